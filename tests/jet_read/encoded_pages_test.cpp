// A database whose pages are RC4-encoded with its database key reads exactly
// like the same database stored plain.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "jet/format/header_page.h"
#include "jet/io/rc4.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

namespace hp = header_page;

// Takes a plain database file, builds an encoded copy of it in memory, and checks that both give
// the same tables, raw row bytes and decoded values. ReadAll walks the catalog through ListTables
// and collects the rows; Encode rewrites the header key and scrambles the later pages. The plain
// file is read first, because its header supplies the page size Encode needs and its rows are the
// reference. The encoded bytes are then opened both from memory and from a temporary file.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Sets the database key in the masked header and encodes every page after 0.
Bytes Encode(Bytes file, size_t pageSize, uint32_t key) {
    // The version byte is read while the header is still masked, so it has to lie outside the
    // masked region.
    const size_t maskLength = file[hp::kVersion] == 0 ? hp::kMaskLengthJet3 : hp::kMaskLengthJet4;
    auto mask = std::span<uint8_t>(file).subspan(hp::kMaskStart, maskLength);
    // RC4 is its own inverse: this call unmasks, the key is written into plain bytes, and the
    // second call masks again. Writing the key without unmasking first would store a different
    // key.
    Rc4Apply(hp::kMaskKey, mask);
    PutLe32(file, hp::kDatabaseKey, key);
    Rc4Apply(hp::kMaskKey, mask);
    for (size_t n = 1; n < file.size() / pageSize; ++n) {
        // Each page has its own key, the database key XOR the page number, in little-endian order.
        // For page 1, 0x5A3C9E17 becomes 0x5A3C9E16, giving the bytes 16 9E 3C 5A.
        const uint32_t k = key ^ static_cast<uint32_t>(n);
        const std::array<uint8_t, 4> pageKey{static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                                             static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
        Rc4Apply(pageKey, std::span<uint8_t>(file).subspan(n * pageSize, pageSize));
    }
    return file;
}

struct TableRows {
    std::u16string name;
    std::vector<Bytes> raw;
    std::vector<std::vector<Value>> values;
};

std::vector<TableRows> ReadAll(Database& db) {
    std::vector<TableRows> all;
    for (const CatalogTable& t : ListTables(db)) {
        TableRows rows{t.name, {}, {}};
        const TableDef def = db.ReadTableDef(t.tdefPage, t.name);
        for (RowCursor c = db.Rows(def); c.Next();) {
            rows.raw.emplace_back(c.RawRow().begin(), c.RawRow().end());
            rows.values.push_back(c.Values());
        }
        all.push_back(std::move(rows));
    }
    return all;
}

TEST(EncodedPages, ReadLikeThePlainFile) {
    const char* files[] = {
        "cn/StreamAI+RT-Thread_Projects/tools__MyWebServer__web__ly__include__mydb.mdb",  // Jet 4, memo and OLE
        "cn/15teenager+15teenager.github.io/test__db__alumni.mdb",                         // Jet 3
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const Bytes plain = ReadFile(CorpusDir() + "/" + file);
        auto reference = Database::OpenMemory(plain, "plain.mdb");
        const std::vector<TableRows> expected = ReadAll(*reference);
        // With no tables the comparisons below would pass without checking a thing.
        ASSERT_FALSE(expected.empty());

        const Bytes encoded = Encode(plain, reference->Header().pageSize, 0x5A3C9E17);
        ASSERT_NE(encoded, plain);
        const std::string path = ::testing::TempDir() + "/encoded.mdb";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before Database::Open reads them.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(encoded.data()),
                                                    static_cast<std::streamsize>(encoded.size()));
        std::vector<std::unique_ptr<Database>> opened;
        opened.push_back(Database::OpenMemory(encoded, "encoded.mdb"));
        opened.push_back(Database::Open(path));
        for (const auto& db : opened) {
            EXPECT_EQ(db->Header().databaseKey, 0x5A3C9E17u);
            const std::vector<TableRows> actual = ReadAll(*db);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < actual.size(); ++i) {
                EXPECT_EQ(actual[i].name, expected[i].name);
                EXPECT_EQ(actual[i].raw, expected[i].raw);
                EXPECT_TRUE(actual[i].values == expected[i].values);
            }
        }
    }
}

}  // namespace
}  // namespace jet::testing
