// Real databases from the corpus rebuilt into fresh Jet 4 files: the
// independent readers find the same tables, rows and long values
// (mdbdiff), the engine's reader finds every index entry for every row, the
// output is no larger than the source, and rebuilding it again changes
// nothing. Refused sources leave no output behind.
#include <gtest/gtest.h>

#include "tests/support/missing_resource.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "external_tools.h"
#include "sample_models.h"
#include "jet/catalog/catalog.h"
#include "jet/catalog/catalog_writer.h"
#include "jet/core/error.h"
#include "jet/index/index_reader.h"
#include "jet/rebuild/database_rebuilder.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/table/tdef_writer.h"
#include "jet/repair/repair_rebuild.h"
#include "jet/writer/database_writer.h"
#include "jet/coding/text_codec.h"

namespace jet::test {
namespace {

namespace fs = std::filesystem;

struct CorpusCase {
    const char* name;
    const char* path;  // under the corpus folder
    uint16_t sortLangId;
    friend void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.path; }
};

const CorpusCase kRebuilt[] = {
    {"ForumManyIndexes", "cn/SoraKasvgano+dvbbs/DVBBS8.3_AC__程序源文件__Data__Dvbbs83.mdb", 2052},
    {"ShopQueriesMemoOle", "cn/1eez+clothingSale/data__shopdata.asp", 2052},
    {"OfficeMail", "cn/butlerwang+asp_sites/农业银行丽江分行OA系统__db__Mails1.mdb", 2052},
    {"ManyChineseRows", "cn/YaoHuoOpenProject+KelinkWAPCMS/Utility__id__idcard.mdb", 2052},
    {"GeneralSourceToPrc", "cn/StreamAI+RT-Thread_Projects/tools__MyWebServer__web__asply__db__sywl.asp", 2052},
    {"DeletedColumns", "jackcess/V2000/delColTestV2000.mdb", 1033},
    {"FixedNumeric", "jackcess/V2003/fixedNumericTestV2003.mdb", 1033},
    {"FixedText", "jackcess/V2000/fixedTextTestV2000.mdb", 2052},
    {"BigIndex", "jackcess/V2000/bigIndexTestV2000.mdb", 1033},
    {"ForeignKeys", "jackcess/V2000/indexTestV2000.mdb", 1033},
    {"Queries", "jackcess/V2003/queryTestV2003.mdb", 2052},
    {"ReferenceGlobalMap", "jackcess/V2000/testRefGlobalV2000.mdb", 1033},
    {"EmptyJetMade", "jackcess/emptyJet4.mdb", 2052},
    {"MemoIndexOverChains", "cn/cmivan+asp_code_generator/Fanren_DB__8fbdc9ab21bf4a61.MDB", 2052},
    {"Jet3Relationships", "cn/15teenager+15teenager.github.io/test__db__alumni.mdb", 2052},
    {"Jet3ChineseCodePage", "cn/butlerwang+asp_sites/农业银行丽江分行OA系统__YBQH.MDB", 2052},
    {"Jet3DeletedColumns", "jackcess/V1997/delColTestV1997.mdb", 1033},
    {"Jet3ForeignKeys", "jackcess/V1997/indexTestV1997.mdb", 2052},
    {"Jet3Queries", "jackcess/V1997/queryTestV1997.mdb", 1033},
    {"Jet3Types", "jackcess/V1997/testV1997.mdb", 2052},
};

fs::path Corpus(const char* path) { return fs::path(SharedDir()) / "corpus" / path; }

// The compaction's own path: open the source, rebuild its model, write the
// model to a new file (created exclusively, removed again on failure).
void Rebuild(const fs::path& source, const fs::path& destination, const RebuildOptions& options = {}) {
    const auto database = Database::Open(source.string());
    const RebuiltModel rebuilt = RebuildModel(*database, options);
    WriteDatabaseFile(rebuilt.model, destination.string(), options.space);
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// What a file holds per table: its live rows, and per real index (in
// definition order) the keys of the entries that name live rows, sorted.
struct TableCensus {
    size_t rows = 0;
    std::vector<std::vector<Bytes>> indexKeys;
    std::vector<bool> keyedByTableId;  // such keys change with the renumbering
};

// Columns that hold table identifiers, which a rebuild renumbers.
bool HoldsTableIds(const std::string& table, const std::u16string& column) {
    return (table == "MSysObjects" && column == u"Id") || (table == "MSysACEs" && column == u"ObjectId") ||
           (table == "MSysNavPaneGroupToObjects" && column == u"ObjectID");
}

std::map<std::string, TableCensus> Census(const fs::path& file, bool checkEntries) {
    auto db = Database::Open(file.string());
    const Catalog catalog = Catalog::Read(*db);
    std::map<std::string, TableCensus> out;
    for (const CatalogObject* object : catalog.Tables(true)) {
        const std::string name = ToUtf8(object->name);
        const TableDef def = db->ReadTableDef(static_cast<PageNumber>(object->id), object->name);
        std::set<RowPointer> rows;
        for (RowCursor c = db->Rows(def); c.Next();) rows.insert(c.Pointer());
        TableCensus& census = out[name];
        census.rows = rows.size();
        for (const RealIndexDef& index : def.realIndexes) {
            std::set<RowPointer> named;
            std::vector<Bytes> keys;
            IndexReader reader = OpenIndex(db->Pages(), db->GetFormat(), db->FileName(), def, index);
            while (reader.Next()) {
                const bool live = rows.count(reader.Row()) != 0;
                if (checkEntries) {
                    EXPECT_TRUE(live) << name << ": entry names no live row";
                    EXPECT_TRUE(named.insert(reader.Row()).second) << name << ": row indexed twice";
                }
                if (live) keys.push_back(reader.Key());
            }
            std::sort(keys.begin(), keys.end());
            census.indexKeys.push_back(std::move(keys));
            bool byId = false;
            for (const IndexColumn& ic : index.columns) {
                const int at = def.FindColumnByNumber(ic.columnNumber);
                byId = byId || (at >= 0 && HoldsTableIds(name, def.columns[static_cast<size_t>(at)].name));
            }
            census.keyedByTableId.push_back(byId);
        }
    }
    return out;
}

class CorpusRebuild : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusRebuild, MatchesTheSourceAndIsStable) {
    const CorpusCase& c = GetParam();
    const fs::path source = Corpus(c.path);
    if (!fs::exists(source)) AC_MISSING_RESOURCE() << "corpus file missing: " << source;
    TempDir dir;
    const fs::path once = dir.File("once.mdb");
    const fs::path twice = dir.File("twice.mdb");
    RebuildOptions options;
    options.sortLangId = c.sortLangId;
    Rebuild(source, once, options);

    auto rebuilt = Database::Open(once.string());
    // Jet 3 pages are half the size, so only a Jet 4 source bounds the output's bytes.
    if (Database::Open(source.string())->Version() == JetVersion::Jet4) {
        EXPECT_LE(fs::file_size(once), fs::file_size(source));
    }
    EXPECT_EQ(rebuilt->Version(), JetVersion::Jet4);
    EXPECT_EQ(rebuilt->Header().sortLangId, c.sortLangId);
    EXPECT_EQ(rebuilt->Header().codePage, c.sortLangId == 2052 ? 936 : 1252);

    // Same live rows per table; in the output every index names each of its
    // rows once. With the source's own sort order the rebuilt keys are the
    // very keys Jet wrote (source entries for deleted rows aside).
    const auto sourceDb = Database::Open(source.string());
    const bool sameKeys = sourceDb->Version() == JetVersion::Jet4 && sourceDb->Header().sortLangId == c.sortLangId;
    const auto before = Census(source, false);
    const auto after = Census(once, true);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, census] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_EQ(after.at(name).rows, census.rows) << name;
        ASSERT_EQ(after.at(name).indexKeys.size(), census.indexKeys.size()) << name;
        for (size_t i = 0; i < census.indexKeys.size(); ++i) {
            EXPECT_EQ(after.at(name).indexKeys[i].size(), census.indexKeys[i].size()) << name << " index " << i;
            if (sameKeys && !census.keyedByTableId[i]) {
                EXPECT_TRUE(after.at(name).indexKeys[i] == census.indexKeys[i]) << name << " index " << i;
            }
        }
    }

    // The four catalog tables have the definitions Jet 4 gives them in every
    // file it writes, whatever the source's version.
    const Catalog written = Catalog::Read(*rebuilt);
    for (catalog::SystemTable which : catalog::kSystemTables) {
        const TableDef jet4 = catalog::SystemTableDefinition(which);
        const CatalogObject* object = written.FindTable(jet4.name);
        ASSERT_NE(object, nullptr) << ToUtf8(jet4.name);
        const TableDef def = rebuilt->ReadTableDef(static_cast<PageNumber>(object->id), jet4.name);
        ASSERT_EQ(def.columns.size(), jet4.columns.size()) << ToUtf8(jet4.name);
        for (size_t i = 0; i < jet4.columns.size(); ++i) {
            const ColumnDef& w = def.columns[i];
            const ColumnDef& j = jet4.columns[i];
            EXPECT_TRUE(w.name == j.name && w.type == j.type && w.flags == j.flags && w.extFlags == j.extFlags &&
                        w.length == j.length && w.order == j.order)
                << ToUtf8(jet4.name) << " column " << ToUtf8(j.name);
        }
    }

    Rebuild(once, twice, options);
    EXPECT_EQ(ReadFile(once), ReadFile(twice)) << "rebuilding a rebuilt file changed it";

    // A sort budget far below any table's keys spills every index, the
    // primary-key order and the learned keys to disk: same bytes, and
    // nothing is left in the spill folder.
    const fs::path spillFolder = dir.File("spill");
    fs::create_directory(spillFolder);
    RebuildOptions tight = options;
    tight.space = {512, spillFolder.string()};
    const fs::path spilled = dir.File("spilled.mdb");
    Rebuild(source, spilled, tight);
    EXPECT_EQ(ReadFile(once), ReadFile(spilled)) << "spilling changed the output";
    EXPECT_TRUE(fs::is_empty(spillFolder));

    if (!HaveMdbReader() || !HaveMdbtools() || JackcessClassPath().empty())
        AC_MISSING_RESOURCE() << "an independent reader is missing (run scripts/setup.sh)";
    const std::string prc = c.sortLangId == 2052 ? " --expect-jet4-prc" : "";
    // Judged by all three readers: mdb-reader, mdbtools and Jackcess.
    const std::string oracles = " --oracles mdb-reader,mdbtools,jackcess";
    const CommandResult diff = RunCommand("MDB_READER_DIR=" + Quote(MdbReaderDir()) + " " +
                                          Quote(SharedDir() + "/tools/mdbdiff") + oracles + prc + " " + Quote(source.string()) +
                                          " " + Quote(once.string()));
    EXPECT_EQ(diff.status, 0) << diff.out;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRebuild, testing::ValuesIn(kRebuilt),
                         [](const auto& p) { return std::string(p.param.name); });

// A source the integrity check found sound learns ideograph codes only when
// an index holds an ideograph without a built-in code; the file written is
// the same either way, and files that need learned codes still learn them.
TEST(KeysCheckedRebuild, WritesWhatAFullLearningWrites) {
    TempDir dir;
    size_t learnedAny = 0;
    for (const CorpusCase& c : kRebuilt) {
        SCOPED_TRACE(c.path);
        const fs::path source = Corpus(c.path);
        if (!fs::exists(source)) AC_MISSING_RESOURCE() << source;
        const auto database = Database::Open(source.string());
        if (repair::NeedsRepair(*database)) continue;
        RebuildOptions options;
        options.sortLangId = c.sortLangId;
        const fs::path full = dir.File(std::string(c.name) + "-full.mdb");
        const fs::path checked = dir.File(std::string(c.name) + "-checked.mdb");
        Rebuild(source, full, options);
        options.keysChecked = true;
        {
            const RebuiltModel rebuilt = RebuildModel(*database, options);
            if (rebuilt.ideographs->Size() > keys::IdeographCodes::BuiltIn().Size()) ++learnedAny;
            WriteDatabaseFile(rebuilt.model, checked.string(), options.space);
        }
        EXPECT_TRUE(ReadFile(full) == ReadFile(checked)) << "learning only when needed changed the output";
    }
    EXPECT_EQ(learnedAny, 0u) << "the corpus's ideographs all have built-in codes";

    // A file whose index holds an ideograph the engine has no code for (its
    // code as the writer was told it) still learns it from that index.
    char16_t rare = 0;
    for (char32_t ch = 0x4E00; ch <= 0x9FFF && !rare; ++ch)
        if (!keys::BuiltinPrcCode(static_cast<char16_t>(ch))) rare = static_cast<char16_t>(ch);
    ASSERT_NE(rare, 0);
    keys::IdeographCodes told;
    for (uint32_t rank = 0; rank < 40000; ++rank) {
        const auto code = static_cast<uint16_t>((0x81 + rank / 254) << 8 | (0x02 + rank % 254));
        if (told.Add(rare, code)) break;  // the first code no character holds
    }
    ASSERT_TRUE(told.Find(rare));
    TableModel names;
    names.definition.name = u"Names";
    names.definition.columns = {MakeColumn(u"Name", ColumnType::Text, 20)};
    AddIndex(names.definition, u"Name", {{0, true}}, 0);
    for (const std::u16string& n : {std::u16string(u"张三"), std::u16string(1, rare) + u"四", std::u16string(u"Li")})
        names.rows.push_back({n});
    DatabaseModel model = MakeNewDatabase(DatabaseSettings{}, {names});
    model.ideographs = &told;
    const fs::path source = dir.File("rare.mdb");
    WriteDatabaseFile(model, source.string());
    const auto database = Database::Open(source.string());
    ASSERT_FALSE(repair::NeedsRepair(*database));
    RebuildOptions options;
    options.keysChecked = true;
    const RebuiltModel rebuilt = RebuildModel(*database, options);
    EXPECT_EQ(rebuilt.ideographs->Find(rare), told.Find(rare));
    const fs::path checked = dir.File("rare-checked.mdb");
    WriteDatabaseFile(rebuilt.model, checked.string(), options.space);
    const fs::path full = dir.File("rare-full.mdb");
    Rebuild(source, full);
    EXPECT_TRUE(ReadFile(full) == ReadFile(checked));
}

// A source whose rows are not stored in primary-key order (a key changed, a
// row inserted into a gap): the rebuild writes them in key order, whether
// the order fits in memory or spills.
TEST(StreamedRebuild, WritesRowsInPrimaryKeyOrder) {
    TableModel t;
    t.definition.name = u"Unordered";
    t.definition.columns = {Column(0, u"Code", ColumnType::Text, 20), Column(1, u"Seq", ColumnType::Long),
                            Column(2, u"Note", ColumnType::Memo)};
    AddIndex(t.definition, u"PrimaryKey", {{0, true}, {1, false}}, tdef::kIndexUnique | tdef::kIndexRequired,
             LogicalIndexKind::PrimaryKey);
    AddIndex(t.definition, u"BySeq", {{1, true}}, 0, LogicalIndexKind::Normal);
    // Codes in a scrambled order, several rows per code; the memo makes
    // some rows long enough to need their own pages.
    const std::u16string codes[] = {u"北京", u"alpha", u"Zeta", u"上海", u"beta", u"广州"};
    for (int32_t i = 0; i < 600; ++i) {
        const std::u16string& code = codes[static_cast<size_t>(i * 7 % 6)];
        t.rows.push_back({code, i, std::u16string(static_cast<size_t>(i % 3 == 0 ? 900 : 5), u'记')});
    }
    TempDir dir;
    const fs::path source = dir.File("source.mdb");
    WriteDatabaseFile(MakeNewDatabase(DatabaseSettings{}, {t}), source.string());

    RebuildOptions roomy, tight;
    fs::create_directory(dir.File("spill"));
    tight.space = {256, dir.File("spill").string()};
    const fs::path inMemory = dir.File("memory.mdb"), onDisk = dir.File("disk.mdb");
    Rebuild(source, inMemory, roomy);
    Rebuild(source, onDisk, tight);
    EXPECT_EQ(ReadFile(inMemory), ReadFile(onDisk));
    EXPECT_TRUE(fs::is_empty(dir.File("spill")));

    auto db = Database::Open(inMemory.string());
    const Catalog catalog = Catalog::Read(*db);
    const CatalogObject* object = nullptr;
    for (const CatalogObject* o : catalog.Tables(false))
        if (o->name == u"Unordered") object = o;
    ASSERT_NE(object, nullptr);
    const TableDef def = db->ReadTableDef(static_cast<PageNumber>(object->id), object->name);
    const RealIndexDef& pk = def.realIndexes[def.logicalIndexes[0].realIndex];
    IndexReader byKey = OpenIndex(db->Pages(), db->GetFormat(), db->FileName(), def, pk);
    std::vector<RowPointer> scanned, keyed;
    std::vector<std::vector<Value>> rows;
    for (RowCursor c = db->Rows(def); c.Next();) {
        scanned.push_back(c.Pointer());
        rows.push_back(c.Values());
    }
    while (byKey.Next()) keyed.push_back(byKey.Row());
    ASSERT_EQ(rows.size(), t.rows.size());
    EXPECT_EQ(scanned, keyed) << "rows are not stored in primary-key order";
    // Every row arrived, once.
    std::multiset<std::pair<std::u16string, int32_t>> before, after;
    for (const auto& r : t.rows) before.insert({std::get<std::u16string>(r[0]), std::get<int32_t>(r[1])});
    for (const auto& r : rows) after.insert({std::get<std::u16string>(r[0]), std::get<int32_t>(r[1])});
    EXPECT_EQ(before, after);
}

struct RefusedCase {
    const char* name;
    const char* path;
    ErrorKind kind;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.path; }
};

const RefusedCase kRefused[] = {
    {"Damaged", "cn/butlerwang+asp_sites/农业银行丽江分行OA系统__system.asa", ErrorKind::Damaged},
    {"Password", "mdbreader/password/data/V2000_with-password.mdb", ErrorKind::Password},
};

class CorpusRefusal : public testing::TestWithParam<RefusedCase> {};

TEST_P(CorpusRefusal, FailsWithItsCauseAndLeavesNoOutput) {
    const RefusedCase& c = GetParam();
    const fs::path source = Corpus(c.path);
    if (!fs::exists(source)) AC_MISSING_RESOURCE() << "corpus file missing: " << source;
    TempDir dir;
    const fs::path out = dir.File("out.mdb");
    try {
        Rebuild(source, out);
        ADD_FAILURE() << "rebuilt";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), c.kind) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRefusal, testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CorpusRefusal, NeverReplacesAnExistingDestination) {
    const fs::path source = Corpus("jackcess/emptyJet4.mdb");
    if (!fs::exists(source)) AC_MISSING_RESOURCE() << "corpus file missing";
    TempDir dir;
    const fs::path out = dir.File("taken.mdb");
    std::ofstream(out) << "someone else's";
    try {
        Rebuild(source, out);
        ADD_FAILURE() << "rebuilt";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Exists);
    }
    std::ifstream in(out);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "someone else's");
}

}  // namespace
}  // namespace jet::test
