// Real files with single bytes changed all over: every read either succeeds
// or raises jet::Error; nothing crashes, hangs or reads out of bounds (the
// test build runs under the address and undefined-behaviour sanitizers).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "jet/core/error.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads the catalog and every table it names, trusting nothing it decodes.
void ReadEverythingTolerantly(Database& db) {
    const TableDef catalog = db.ReadTableDef(db.Header().systemTablePages[0], u"MSysObjects");
    const int id = catalog.FindColumn(u"Id");
    const int type = catalog.FindColumn(u"Type");
    std::vector<PageNumber> tables;
    for (RowCursor c = db.Rows(catalog); c.Next();) {
        const auto& v = c.Values();
        if (id < 0 || type < 0) continue;
        const auto* t = std::get_if<int16_t>(&v[type]);
        const auto* i = std::get_if<int32_t>(&v[id]);
        if (t != nullptr && i != nullptr && *t == 1) tables.push_back(static_cast<PageNumber>(*i & 0xFFFFFF));
    }
    for (PageNumber page : tables) {
        try {
            const TableDef def = db.ReadTableDef(page);
            for (RowCursor c = db.Rows(def); c.Next();) c.Values();
        } catch (const Error&) {
            // A damaged table must not stop the others from being tried.
        }
    }
}

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

TEST(DamagedFile, SingleByteChangesNeverCrash) {
    const char* files[] = {
        "jackcess/V1997/delColTestV1997.mdb",          // Jet 3 with deleted columns
        "cn/oudream+wwwroot/dvbbs5__skin__skin.mdb",  // Jet 4 with memo values
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const Bytes original = ReadFile(CorpusDir() + "/" + file);
        ASSERT_FALSE(original.empty());
        const size_t pageSize = original[0x14] == 0 ? kJet3PageSize : kJet4PageSize;
        const size_t pages = original.size() / pageSize;
        for (size_t page = 0; page < pages; ++page) {
            for (uint32_t k = 0; k < 6; ++k) {
                const uint32_t h = Mix(static_cast<uint32_t>(page * 131 + k));
                // Most structure sits in a page's first bytes; aim half the changes there.
                const size_t at = page * pageSize + (k % 2 == 0 ? h % 64 : h % pageSize);
                Bytes damaged = original;
                damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1 + (h >> 24) % 255));
                try {
                    auto db = Database::OpenMemory(std::move(damaged), "damaged.mdb");
                    ReadEverythingTolerantly(*db);
                } catch (const Error&) {
                    // Refusing damage is the expected outcome for most changes.
                }
            }
        }
        // The undamaged file itself reads cleanly.
        auto db = Database::OpenMemory(original, "original.mdb");
        EXPECT_NO_THROW(ReadEverythingTolerantly(*db));
    }
}

}  // namespace
}  // namespace jet::testing
