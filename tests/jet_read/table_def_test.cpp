// Table definitions: multi-page definitions from real files, and damaged
// definitions made by changing single fields of a real one.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "jet/core/error.h"
#include "jet/format/tdef.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

// Reads table definitions out of whole database files and checks them in three ways: against known
// counts, against the relationships stored in the same database, and after single fields have been
// overwritten. The first two tests find their tables through FindTable, which gives 0 when no name
// matches, so callers assert a nonzero page before reading. The damage test reads an intact copy
// first, because the positions it overwrites are worked out from that good definition.
PageNumber FindTable(Database& db, const std::u16string& name) {
    for (const CatalogTable& t : ListTables(db)) {
        if (t.name == name) return t.tdefPage;
    }
    return 0;
}

TEST(TableDef, MultiPageDefinitionsReadInFull) {
    // Column counts and a column name as mdb-reader reports them.
    struct Case {
        const char* file;
        const char16_t* table;
        size_t columns;
        const char16_t* someColumn;
        size_t indexes;
    };
    const Case cases[] = {
        {"jackcess/V2000/test2V2000.mdb", u"MSP_PROJECTS", 74, u"RESERVED_BINARY_DATA", 2},
        {"jackcess/V1997/testV1997.mdb", u"Table2", 89, u"column89", 5},
        {"cn/SoraKasvgano+dvbbs/DVBBS8.3_AC__程序源文件__Data__Dvbbs83.mdb", u"Dv_User", 59, u"TyMedaled", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto db = Database::Open(CorpusDir() + "/" + c.file);
        const PageNumber page = FindTable(*db, c.table);
        ASSERT_NE(page, 0u);
        const TableDef def = db->ReadTableDef(page, c.table);
        EXPECT_EQ(def.tdefPages.size(), 2u);
        EXPECT_EQ(def.tdefPages.front(), page);
        EXPECT_EQ(def.columns.size(), c.columns);
        EXPECT_GE(def.FindColumn(c.someColumn), 0);
        EXPECT_EQ(def.realIndexes.size(), c.indexes);
        // Strictly rising numbers also rule out duplicates, whatever order the descriptors are
        // stored in.
        for (size_t i = 1; i < def.columns.size(); ++i) EXPECT_LT(def.columns[i - 1].number, def.columns[i].number);
        for (const LogicalIndexDef& x : def.logicalIndexes) EXPECT_LT(x.realIndex, def.realIndexes.size());
    }
}

// Both sides of an enforced relationship name each other, and their cascade
// actions agree with the relationship's grbit in MSysRelationships.
TEST(TableDef, ForeignKeyIndexesPairUpAndMatchRelationships) {
    // Counts the relationships compared, so that a corpus without any foreign keys fails the test
    // instead of passing with nothing checked.
    size_t checked = 0;
    for (const CorpusEntry& e : LoadExpectations()) {
        if (e.expectation == "reject") continue;
        SCOPED_TRACE(e.file);
        auto db = Database::Open(CorpusDir() + "/" + e.file);
        // grbit of each relationship, by name.
        std::map<std::u16string, int32_t> grbits;
        const PageNumber relationships = FindTable(*db, u"MSysRelationships");
        ASSERT_NE(relationships, 0u);
        const TableDef rel = db->ReadTableDef(relationships, u"MSysRelationships");
        const int nameColumn = rel.FindColumn(u"szRelationship");
        const int grbitColumn = rel.FindColumn(u"grbit");
        ASSERT_GE(nameColumn, 0);
        // The cursor starts before the first row, so Next must succeed before Values is read. A
        // null or differently typed cell makes std::get throw, which fails the test.
        for (RowCursor c = db->Rows(rel); c.Next();) {
            grbits[std::get<std::u16string>(c.Values()[nameColumn])] = std::get<int32_t>(c.Values()[grbitColumn]);
        }
        for (const CatalogTable& t : ListTables(*db)) {
            const TableDef def = db->ReadTableDef(t.tdefPage, t.name);
            for (const LogicalIndexDef& x : def.logicalIndexes) {
                if (x.foreignKeyRole == 0) continue;
                const TableDef other = db->ReadTableDef(x.relatedTablePage);
                // relatedIndex refers to the partner's own number, not to its position in the
                // vector, hence the search.
                const auto partner = std::find_if(other.logicalIndexes.begin(), other.logicalIndexes.end(),
                                                  [&](const LogicalIndexDef& y) {
                                                      return static_cast<int32_t>(y.number) == x.relatedIndex;
                                                  });
                ASSERT_NE(partner, other.logicalIndexes.end());
                EXPECT_EQ(partner->relatedTablePage, t.tdefPage);
                EXPECT_EQ(partner->relatedIndex, static_cast<int32_t>(x.number));
                // One side has role 1 and the other role 2. Two sides with the same role would add
                // up to 2 or 4.
                EXPECT_EQ(partner->foreignKeyRole + x.foreignKeyRole, 3);
                EXPECT_EQ(partner->CascadeUpdates(), x.CascadeUpdates());
                EXPECT_EQ(partner->CascadeDeletes(), x.CascadeDeletes());
                // Only the role 2 side is compared with the system table, so each pair is counted
                // once; the checks above already tie the other side to the same cascade settings.
                if (x.foreignKeyRole == 2) {
                    // This has to stop the test before the lookups below, since operator[] would
                    // insert a missing name with a grbit of 0.
                    ASSERT_TRUE(grbits.count(x.name)) << ToUtf8(x.name);
                    EXPECT_EQ(x.CascadeUpdates(), (grbits[x.name] & 0x100) != 0);
                    EXPECT_EQ(x.CascadeDeletes(), (grbits[x.name] & 0x1000) != 0);
                    EXPECT_EQ(x.Kind(), LogicalIndexKind::ForeignKey);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty result, not
// an error.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(TableDef, DamagedDefinitionsAreRefused) {
    const std::string file = "cn/StreamAI+RT-Thread_Projects/tools__MyWebServer__web__ly__include__mydb.mdb";
    const Bytes original = ReadFile(CorpusDir() + "/" + file);
    auto probe = Database::OpenMemory(original, "tdef.mdb");
    const CatalogTable target = [&] {
        for (const CatalogTable& t : ListTables(*probe)) {
            if (!t.system) return t;
        }
        return CatalogTable{};
    }();
    ASSERT_NE(target.tdefPage, 0u);
    const TableDef good = probe->ReadTableDef(target.tdefPage, target.name);
    // The cases below use the first logical index as their search pattern.
    ASSERT_FALSE(good.logicalIndexes.empty());
    const size_t base = size_t{target.tdefPage} * 4096;
    const auto& l = tdef::kJet4;
    // A lower bound, not the exact position: it adds up the fixed-size blocks but leaves out the
    // column names, whose lengths vary, so the search starts at or before the first logical block.
    const size_t firstLogical = l.body + good.realIndexes.size() * (l.indexStatsSize + l.realIndexSize) +
                                good.columns.size() * l.columnSize;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // A definition linked to itself would be followed forever unless the reader notices the
    // repeat, and the huge counts must be held against the definition's real length before blocks
    // are read.
    const Case cases[] = {
        {"continuation pointing at itself", [&](Bytes& b) { PutLe32(b, base + tdef::kNextPage, target.tdefPage); }},
        {"continuation past the file", [&](Bytes& b) { PutLe32(b, base + tdef::kNextPage, 0x00FFFFF0); }},
        {"continuation that is not a definition page", [&](Bytes& b) { PutLe32(b, base + tdef::kNextPage, 1); }},
        {"not a definition page", [&](Bytes& b) { b[base] = 0x01; }},
        {"column count past the definition", [&](Bytes& b) { PutLe16(b, base + l.columnCount, 0xFFFF); }},
        {"real index count past the definition", [&](Bytes& b) { PutLe32(b, base + l.realIndexCount, 0x7FFFFFFF); }},
        {"logical index count past the definition",
         [&](Bytes& b) { PutLe32(b, base + l.logicalIndexCount, 0x00FFFFFF); }},
        {"logical index naming a missing real index",
         [&](Bytes& b) {
             // Column names sit between the descriptors and the real-index blocks; find the logical block by
             // its constant instead of recomputing name lengths.
             for (size_t at = base + firstLogical; at + 8 < base + 4096; ++at) {
                 if (Le32(b, at) == tdef::kMagic659 && Le32(b, at + 4) == good.logicalIndexes[0].number &&
                     Le32(b, at + 8) == good.logicalIndexes[0].realIndex) {
                     // 40 has to stay at or above the table's number of real indexes, or the
                     // reference would be valid and no error would follow.
                     PutLe32(b, at + 8, 40);
                     return;
                 }
             }
             // FAIL returns from this lambda only; the loop below still goes on to read the
             // unchanged copy.
             FAIL() << "logical index block not found";
         }},
        {"duplicate column numbers",
         [&](Bytes& b) { PutLe16(b, base + l.body + good.realIndexes.size() * l.indexStatsSize + l.columnSize + 5, good.columns[0].number); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = original;
        c.damage(damaged);
        // Opening stays outside the try block: the damage is confined to one user table, so the
        // error must come from ReadTableDef and not from here.
        auto db = Database::OpenMemory(damaged, "tdef.mdb");
        try {
            db->ReadTableDef(target.tdefPage, target.name);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
            EXPECT_NE(std::string(e.what()).find("tdef.mdb"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace jet::testing
