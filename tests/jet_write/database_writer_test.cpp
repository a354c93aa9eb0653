// Databases written from logical models, read back through the engine's own
// reader: catalog, definitions, rows, long values, indexes and page ownership.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "jet/index/index_reader.h"
#include "jet/keys/index_keyer.h"
#include "jet/keys/key_order.h"
#include "jet/table/usage_map.h"
#include "round_trip.h"
#include "sample_models.h"

namespace jet::test {
namespace {

// Each test taking this fixture's parameter builds the shape's model, writes it to memory and
// opens the bytes with the reader. Values, index entries and page ownership are thus checked on
// what was written, not on the model. The tests share no state, so each can run alone.
class WrittenDatabase : public testing::TestWithParam<Shape> {};

TEST_P(WrittenDatabase, ReadsBackExactly) {
    const Shape& shape = GetParam();
    const DatabaseModel model = MakeNewDatabase(shape.settings, shape.tables());
    ReadBack back = Open(WriteToMemory(model));

    EXPECT_EQ(back.db->Header().sortLangId, shape.settings.sortLangId);
    EXPECT_EQ(back.db->Header().codePage, shape.settings.codePage);
    EXPECT_FALSE(back.db->Header().hasPassword);
    EXPECT_EQ(back.db->Header().creationDateBytes, model.settings.creationDate);

    // The planned pages are in the order of model.tables, so planned[t] belongs to table t. A
    // table's catalog id must be the page where its definition was placed.
    const std::vector<PageNumber> planned = PlanDefinitionPages(model.tables);
    for (size_t t = 0; t < model.tables.size(); ++t) {
        const TableModel& expected = model.tables[t];
        SCOPED_TRACE(ToUtf8(expected.definition.name));
        const CatalogObject* object = back.catalog.FindTable(expected.definition.name);
        // Fatal, because the next line dereferences the object. The column count below is fatal
        // for the same reason: the loop indexes both column lists with one counter.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->id, static_cast<int32_t>(planned[t]));

        const TableDef def = back.Table(expected.definition.name);
        ASSERT_EQ(def.columns.size(), expected.definition.columns.size());
        for (size_t c = 0; c < def.columns.size(); ++c) {
            EXPECT_EQ(def.columns[c].name, expected.definition.columns[c].name);
            EXPECT_EQ(def.columns[c].type, expected.definition.columns[c].type);
            if (def.columns[c].type != ColumnType::Numeric) {  // its sort field holds precision and scale
                EXPECT_EQ(def.columns[c].sortLangId, shape.settings.sortLangId);
            }
        }
        // rowCount is the number kept in the definition, while Rows walks the data pages, so the
        // two are checked separately. The comparison of rows also demands the order in which the
        // model holds them.
        EXPECT_EQ(def.rowCount, expected.rows.size());
        EXPECT_EQ(back.Rows(def), expected.rows);
    }
}

// Every index holds exactly one entry per row it covers, in key order, with
// the key the encoder gives for that row, and its statistics say so.
TEST_P(WrittenDatabase, IndexesMapOneToOneOntoRows) {
    const Shape& shape = GetParam();
    const DatabaseModel model = MakeNewDatabase(shape.settings, shape.tables());
    ReadBack back = Open(WriteToMemory(model));
    for (const TableModel& expected : model.tables) {
        SCOPED_TRACE(ToUtf8(expected.definition.name));
        const TableDef def = back.Table(expected.definition.name);
        std::vector<RowPointer> pointers;
        const auto rows = back.Rows(def, &pointers);
        // Index entries name rows by pointer; this map turns a pointer back into the position of
        // the decoded row, from which the expected key is computed.
        std::map<RowPointer, size_t> rowAt;
        for (size_t r = 0; r < pointers.size(); ++r) rowAt[pointers[r]] = r;

        for (const RealIndexDef& index : def.realIndexes) {
            const keys::IndexKeyer keyer(def, index, keys::SortOrder{shape.settings.sortLangId, shape.settings.sortVersion},
                                         ErrorKind::Damaged);
            std::set<RowPointer> seen;
            Bytes previous;
            size_t entries = 0;
            std::set<Bytes> distinct;
            IndexReader reader = OpenIndex(back.db->Pages(), back.db->GetFormat(), "written.mdb", def, index);
            while (reader.Next()) {
                ++entries;
                const auto it = rowAt.find(reader.Row());
                ASSERT_NE(it, rowAt.end()) << "entry names no row";
                // No row may appear twice. Together with the count of covered rows below, this
                // makes the match one to one: as many entries as covered rows, and none repeated.
                EXPECT_TRUE(seen.insert(reader.Row()).second) << "row indexed twice";
                Bytes key;
                keyer.RowKey(rows[it->second], keys::IdeographCodes::BuiltIn(), key);
                EXPECT_EQ(reader.Key(), key);
                // Equal neighbours are accepted, as an index that is not unique may repeat a key.
                // previous starts empty, which must not sort after the first key.
                EXPECT_LE(keys::CompareKeys(previous, key), 0);
                previous = key;
                distinct.insert(key);
            }
            size_t covered = 0;
            for (const auto& row : rows) {
                bool allNull = true;
                for (size_t p : keyer.Positions()) allNull = allNull && IsNull(row[p]);
                // A row is left out only if all its key columns are null and the index ignores
                // nulls. With a two-column key, (null, 5) still needs an entry.
                covered += (allNull && index.IgnoresNulls()) ? 0 : 1;
            }
            EXPECT_EQ(entries, covered);
            EXPECT_EQ(index.entryCount, entries);
            // uniqueCount counts different keys, not entries: the keys A, A, B give an entryCount
            // of 3 and a uniqueCount of 2.
            EXPECT_EQ(index.uniqueCount, distinct.size());
        }
    }
}

// Every page has exactly one owner: the header, the global maps, a
// definition, a map host, or the usage map of one table, index or
// long-value column; none is left over and none is marked free.
TEST_P(WrittenDatabase, EveryPageHasExactlyOneOwner) {
    const Shape& shape = GetParam();
    const DatabaseModel model = MakeNewDatabase(shape.settings, shape.tables());
    ReadBack back = Open(WriteToMemory(model));
    PageSource& pages = back.db->Pages();
    const Format& format = back.db->GetFormat();
    std::map<PageNumber, std::string> owner;
    // emplace keeps the first owner when a page is claimed again, so the message can name both
    // claimants. The check is not fatal, and the walk goes on to find further clashes.
    const auto claim = [&](PageNumber p, const std::string& who) {
        const auto [it, fresh] = owner.emplace(p, who);
        EXPECT_TRUE(fresh) << "page " << p << " claimed by " << it->second << " and " << who;
    };
    claim(0, "header");
    claim(1, "global maps");
    // Several maps can share a host page, so hosts are gathered in a set and claimed once, after
    // the tables are done. Claiming them at each map would report a shared host as a clash.
    std::set<PageNumber> hosts;
    for (const TableModel& expected : model.tables) {
        const std::string name = ToUtf8(expected.definition.name);
        const TableDef def = back.Table(expected.definition.name);
        for (PageNumber p : def.tdefPages) claim(p, name + " definition");
        hosts.insert({def.ownedPagesMap.page, def.freePagesMap.page});
        const UsageMap data = ReadUsageMap(pages, format, def.ownedPagesMap, name);
        for (PageNumber p : data.pages) claim(p, name + " data");
        // The free map lists owned pages that have room, so its pages are checked against the
        // owned map and not claimed a second time.
        for (PageNumber p : ReadUsageMap(pages, format, def.freePagesMap, name).pages)
            EXPECT_TRUE(data.Contains(p)) << "free-space page " << p << " not owned by " << name;
        for (const RealIndexDef& index : def.realIndexes) {
            hosts.insert(index.usedPagesMap.page);
            const UsageMap used = ReadUsageMap(pages, format, index.usedPagesMap, name);
            EXPECT_TRUE(used.Contains(index.firstPage));
            const IndexTree tree =
                ReadIndexTree(pages, format, index.firstPage, LocateIndex("w", def, index), def.tdefPage);
            // The pages reached from the index's first page must be as many as its usage map
            // lists. A page left in the map but cut off from the tree would otherwise pass as
            // owned.
            EXPECT_EQ(tree.PageCount(), used.pages.size());
            for (PageNumber p : used.pages) claim(p, name + " index");
        }
        for (const ColumnDef& c : def.columns) {
            if (!c.IsLongValue()) continue;
            hosts.insert({c.longValueOwnedMap.page, c.longValueFreeMap.page});
            const UsageMap lv = ReadUsageMap(pages, format, c.longValueOwnedMap, name);
            for (PageNumber p : lv.pages) claim(p, name + " long values");
            for (PageNumber p : ReadUsageMap(pages, format, c.longValueFreeMap, name).pages)
                EXPECT_TRUE(lv.Contains(p)) << "long-value free page " << p << " not owned by " << name;
        }
    }
    for (PageNumber p : hosts) claim(p, "map host");
    // claim catches pages with two owners; this loop catches pages with none.
    for (PageNumber p = 0; p < pages.PageCount(); ++p) EXPECT_TRUE(owner.count(p)) << "page " << p << " has no owner";
    EXPECT_TRUE(ReadGlobalFreeMap(pages, format).pages.empty());
}

// The second model is built afresh, so both MakeNewDatabase and the writer must be repeatable. A
// clock reading or random value in either would make the bytes differ.
TEST_P(WrittenDatabase, SameModelGivesIdenticalBytes) {
    const Shape& shape = GetParam();
    const DatabaseModel model = MakeNewDatabase(shape.settings, shape.tables());
    EXPECT_EQ(WriteToMemory(model), WriteToMemory(MakeNewDatabase(shape.settings, shape.tables())));
}

// The shape's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Shapes, WrittenDatabase, testing::ValuesIn(Shapes()),
                         [](const auto& p) { return std::string(p.param.name); });

// The same 6000 rows give two levels in one index and three in the other, so the writer must also
// build a level between the root and the leaves.
TEST(WrittenDatabase, LargeIndexesGrowNodeLevels) {
    const DatabaseModel model = MakeNewDatabase({}, {ManyRowsTable(6000)});
    ReadBack back = Open(WriteToMemory(model));
    const TableDef def = back.Table(u"ManyRows");
    std::map<std::u16string, size_t> depth;
    for (const LogicalIndexDef& logical : def.logicalIndexes) {
        const RealIndexDef& index = def.realIndexes.at(logical.realIndex);
        // A logical index refers to its real index by number, and the tree belongs to the real
        // one. An index missing from the definition reads as depth 0 below and fails there.
        depth[logical.name] = ReadIndexTree(back.db->Pages(), back.db->GetFormat(), index.firstPage,
                                            LocateIndex("w", def, index), def.tdefPage).levels.size();
    }
    EXPECT_EQ(depth[u"PrimaryKey"], 2u);
    EXPECT_EQ(depth[u"Label"], 3u);
}

// spoil is a plain function pointer, so the lambdas in the table must not capture anything.
// PrintTo makes GoogleTest show the name instead of the raw bytes of the struct.
struct BadModel {
    const char* name;
    void (*spoil)(TableModel&);
    friend void PrintTo(const BadModel& m, std::ostream* os) { *os << m.name; }
};

const BadModel kBadModels[] = {
    {"DuplicateUniqueKey", [](TableModel& t) { t.rows[1][0] = int32_t{1}; }},
    {"WrongValueKind", [](TableModel& t) { t.rows[0][3] = int32_t{5}; }},
    {"TextTooLong", [](TableModel& t) { t.rows[0][10] = std::u16string(41, u'x'); }},
    {"MissingValue", [](TableModel& t) { t.rows[0].pop_back(); }},
    {"RowTooLong", [](TableModel& t) {
         // Twelve columns of 255 characters at two bytes each come to 6120 bytes, more than a
         // 4096-byte page holds. The character lies outside the range that text compression
         // shortens. Each value fits its own column and every row gets one for each new column, so
         // only the row length is wrong.
         for (uint16_t c = 0; c < 12; ++c) {
             t.definition.columns.push_back(Column(static_cast<uint16_t>(20 + c), Utf16("T" + std::to_string(c)), ColumnType::Text, 255));
             for (auto& row : t.rows) row.push_back(std::u16string(255, u'中'));
         }
     }},
};

class RefusedModel : public testing::TestWithParam<BadModel> {};

TEST_P(RefusedModel, NamesTheTableAndWritesNothing) {
    TableModel table = AllTypesTable();
    GetParam().spoil(table);
    // Built outside the try block: the broken model must pass through here without an error, and
    // the refusal has to come from WriteDatabase.
    const DatabaseModel model = MakeNewDatabase({}, {table});
    MemoryPageSink sink(kJet4PageSize);
    try {
        WriteDatabase(model, sink);
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidArgument);
        EXPECT_NE(std::string(e.what()).find("AllTypes"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RefusedModel, testing::ValuesIn(kBadModels),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace jet::test

namespace jet::test {
namespace {

// Rows made on demand, as the rebuild streams them: a file far larger than
// anything the test holds.
class GeneratedRows final : public RowStream {
public:
    GeneratedRows(size_t count, size_t blobSize) : count_(count), blobSize_(blobSize) {}
    size_t RowCount() override { return count_; }
    // One vector serves all rows and is overwritten on the next turn, so a visitor must copy
    // whatever it wants to keep. The rows depend only on i, so a second pass yields the same ones.
    void ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) override {
        std::vector<Value> row(2);
        for (size_t i = 0; i < count_; ++i) {
            row[0] = static_cast<int32_t>(i);
            // The seed is i cut to 8 bits, so row 256 carries the same bytes as row 0; only the ID
            // tells them apart.
            row[1] = Pattern(blobSize_, static_cast<uint8_t>(i));
            visit(row);
        }
    }

private:
    size_t count_, blobSize_;
};

// Past about 32,000 pages the global free map no longer fits its page
// inline and must take the reference form, or the file cannot be written.
TEST(LargeDatabase, GlobalFreeMapTakesTheReferenceForm) {
    constexpr size_t kRows = 34000;  // one long-value page each: ~140 MB
    TableModel t;
    t.definition.name = u"Blobs";
    t.definition.columns = {Column(0, u"ID", ColumnType::Long), Column(1, u"Data", ColumnType::Ole)};
    AddIndex(t.definition, u"PrimaryKey", {{0, true}}, tdef::kIndexUnique | tdef::kIndexRequired,
             LogicalIndexKind::PrimaryKey);
    // The rows come from the stream, not from t.rows, so the test never holds all the values as a
    // model.
    t.stream = std::make_shared<GeneratedRows>(kRows, 4000);
    ReadBack back = Open(WriteToMemory(MakeNewDatabase(DatabaseSettings{}, {t})));
    PageSource& pages = back.db->Pages();
    // Makes sure the file really is past the inline limit. The 34000 values of 4000 bytes need a
    // page each, as two do not fit in 4096 bytes.
    ASSERT_GT(pages.PageCount(), PageNumber{33000});
    // Every page in use (none below the end is marked free), and the rows
    // are all there.
    EXPECT_TRUE(ReadGlobalFreeMap(pages, back.db->GetFormat()).pages.empty());
    const TableDef def = back.Table(u"Blobs");
    EXPECT_EQ(def.rowCount, kRows);
    size_t rows = 0;
    for (RowCursor c = back.db->Rows(def); c.Next(); ++rows) {
        // Compares rows 0, 9973, 19946 and 29919 in full and only counts the rest. Their seeds are
        // 0, 245, 234 and 223, so a value attached to the wrong one of them is noticed.
        if (rows % 9973 != 0) continue;
        EXPECT_EQ(std::get<Bytes>(c.Values()[1]), Pattern(4000, static_cast<uint8_t>(rows)));
    }
    EXPECT_EQ(rows, kRows);
}

}  // namespace
}  // namespace jet::test

namespace jet::test {
namespace {

// MSysObjects' first rows (the containers and the catalog tables, which
// readers need first) are on page 6, right after the four catalog
// definitions and before the other tables' definitions, however many tables
// there are: a file cut short keeps them, as in files Access writes.
TEST(WrittenDatabase, CatalogRowsComeBeforeTheTablesDefinitions) {
    std::vector<TableModel> tables;
    for (int i = 0; i < 40; ++i) {
        TableModel t = ManyRowsTable(3);
        t.definition.name = u"T" + Utf16(std::to_string(i));
        tables.push_back(std::move(t));
    }
    const DatabaseModel model = MakeNewDatabase(DatabaseSettings{}, std::move(tables));
    ReadBack back = Open(WriteToMemory(model));
    const TableDef& objects = back.catalog.ObjectsTable();
    const std::vector<PageNumber> pages =
        ReadUsageMap(back.db->Pages(), back.db->GetFormat(), objects.ownedPagesMap, "MSysObjects").pages;
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), 6u);
    for (const CatalogObject* c : back.catalog.Containers()) EXPECT_EQ(c->row.page, 6u) << ToUtf8(c->name);
    for (const CatalogObject* t : back.catalog.Tables(true)) {
        if (t->IsSystem()) {
            EXPECT_EQ(t->row.page, 6u) << ToUtf8(t->name);
            EXPECT_LT(t->TdefPage(), 6u) << ToUtf8(t->name);
        } else {
            EXPECT_GT(t->TdefPage(), 6u) << ToUtf8(t->name);
        }
    }
}

}  // namespace
}  // namespace jet::test
