#include <gtest/gtest.h>

#include "tests/support/missing_resource.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/generate/database_generator.h"
#include "jet/catalog/catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/repair/repair_rebuild.h"
#include "jet/rows/row_cursor.h"
#include "jet/coding/text_codec.h"
#include "tests/support/scratch_folder.h"

namespace jet::bench {
namespace {

namespace fs = std::filesystem;

using TempDir = test_support::ScratchFolder;

struct CommandResult {
    int status = -1;
    std::string out;
};

// Output is read to its end before pclose, so the command is not cut off while still writing.
// Status stays -1 if the pipe cannot be opened, and is -1 too when the shell dies by a signal. For
// a pipeline, the redirect and the exit status belong to its last command.
CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return r;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Utf8(const std::u16string& s) { return jet::ToUtf8(s); }

size_t LongestRun(const std::vector<bool>& deleted) {
    size_t best = 0, run = 0;
    // The run grows on a deleted row and drops to 0 on a kept one: 1,1,0,1 gives runs 1,2,0,1 and
    // a best of 2.
    for (bool d : deleted) best = std::max(best, run = d ? run + 1 : 0);
    return best;
}

TEST(ChooseDeletedRows, DeletesTheShareAskedForWithRunsOfNeighbours) {
    struct Case {
        size_t rows;
        double share;
        size_t minLongestRun;  // purged ranges must show once there is room for them
    };
    for (const Case& c : {Case{0, 0.2, 0}, Case{1, 0.5, 0}, Case{7, 0.3, 0}, Case{1000, 0.0, 0}, Case{1000, 0.2, 20},
                          Case{5000, 0.5, 20}, Case{100000, 0.9, 20}, Case{100000, 0.05, 20}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, share " << c.share);
        const std::vector<bool> deleted = ChooseDeletedRows(c.rows, c.share, 11);
        ASSERT_EQ(deleted.size(), c.rows);
        // llround rounds halves away from zero: 1 row at 0.5 must lose 1, 7 rows at 0.3 (2.1) must
        // lose 2, and 1000 at 0.2 exactly 200.
        EXPECT_EQ(static_cast<size_t>(std::count(deleted.begin(), deleted.end(), true)),
                  static_cast<size_t>(std::llround(c.share * static_cast<double>(c.rows))));
        EXPECT_GE(LongestRun(deleted), c.minLongestRun);
        EXPECT_EQ(deleted, ChooseDeletedRows(c.rows, c.share, 11));
    }
    // Without this, a generator that ignored its seed would pass the checks above.
    EXPECT_NE(ChooseDeletedRows(1000, 0.2, 1), ChooseDeletedRows(1000, 0.2, 2));
}

// Sizes in bytes of a long-value column's non-null values.
std::vector<size_t> StoredSizes(const std::vector<std::vector<Value>>& rows, size_t column) {
    std::vector<size_t> sizes;
    for (const auto& row : rows) {
        // A null matches neither alternative and adds no size. Text counts two bytes per UTF-16
        // unit, so 30 units give 60.
        if (const auto* b = std::get_if<Bytes>(&row[column])) sizes.push_back(b->size());
        if (const auto* s = std::get_if<std::u16string>(&row[column])) sizes.push_back(2 * s->size());
    }
    return sizes;
}

class GeneratedDatabaseTest : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(GeneratedDatabaseTest, ReadsBackWithExactlyThePlannedLiveRows) {
    GeneratorOptions options;
    options.targetBytes = 3u << 20;
    options.deletedShare = 0.25;
    options.seed = 7;
    const std::string path = dir.File("aged.mdb");
    const GeneratedDatabase generated = GenerateDatabase(options, path);
    const std::vector<TableModel> planned = MakeUserTables(generated.scale, options.seed);
    ASSERT_EQ(generated.tables.size(), planned.size());

    const auto db = Database::Open(path);
    const Catalog catalog = Catalog::Read(*db);
    std::map<std::u16string, const CatalogObject*> byName;
    for (const CatalogObject* t : catalog.Tables(false)) byName[t->name] = t;
    ASSERT_EQ(byName.size(), planned.size());

    std::map<PageNumber, size_t> liveOnPage;  // data pages of user tables -> live rows
    for (size_t t = 0; t < planned.size(); ++t) {
        const GeneratedTable& g = generated.tables[t];
        SCOPED_TRACE(Utf8(g.name));
        ASSERT_TRUE(byName.count(g.name));
        const TableDef def = db->ReadTableDef(byName[g.name]->TdefPage(), g.name);
        ASSERT_EQ(g.deleted.size(), planned[t].rows.size());
        EXPECT_EQ(def.rowCount, g.live);
        EXPECT_LT(g.live, g.rows);

        std::vector<std::vector<Value>> expected;
        for (size_t r = 0; r < planned[t].rows.size(); ++r)
            if (!g.deleted[r]) expected.push_back(planned[t].rows[r]);
        std::vector<std::vector<Value>> read;
        for (RowCursor c = db->Rows(def); c.Next();) {
            read.push_back(c.Values());
            liveOnPage[c.Pointer().page]++;
        }
        ASSERT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected) << "live rows differ from the planned ones";

        // Every long-value column holds values kept in the row, on one
        // long-value page, and over several pages.
        for (size_t c = 0; c < def.columns.size(); ++c) {
            if (!def.columns[c].IsLongValue()) continue;
            SCOPED_TRACE(Utf8(def.columns[c].name));
            const std::vector<size_t> sizes = StoredSizes(expected, c);
            EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [](size_t s) { return s <= 60; }));
            EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [](size_t s) { return s > 200 && s < 4000; }));
            EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [](size_t s) { return s > 8200; }));
        }
    }

    // Runs of deleted rows leave data pages of a table with nothing live.
    std::map<PageNumber, bool> tdefPages;
    for (const auto& [name, object] : byName) tdefPages[object->TdefPage()] = true;
    size_t emptied = 0;
    for (PageNumber p = 0; p < db->Pages().PageCount(); ++p) {
        const auto page = db->Pages().Page(p);
        if (page[0] != data_page::kPageType || !tdefPages.count(Le32(page, data_page::kOwner))) continue;
        if (Le16(page, data_page::RowCountOffset(JetVersion::Jet4)) > 0 && liveOnPage[p] == 0) ++emptied;
    }
    EXPECT_GT(emptied, 0u);

    // Aged, but sound: the deleted rows are in no index and no count, so the
    // integrity check finds nothing, and a compaction of it is no repair.
    const check::CheckReport report = check::CheckDatabase(*db);
    for (const check::Finding& f : report.findings) ADD_FAILURE() << check::Describe(f);
    if (const check::Finding* fault = report.FirstNotAsWritten()) ADD_FAILURE() << check::Describe(*fault);
    EXPECT_FALSE(repair::NeedsRepair(*db));
}

TEST_F(GeneratedDatabaseTest, ReachesTheRequestedSizeAndRepeatsItselfForOneSeed) {
    for (const uint64_t mb : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << mb << " MB");
        GeneratorOptions options;
        options.targetBytes = mb << 20;
        const std::string first = dir.File(std::to_string(mb) + "a.mdb");
        const std::string second = dir.File(std::to_string(mb) + "b.mdb");
        const GeneratedDatabase g = GenerateDatabase(options, first);
        GenerateDatabase(options, second);
        EXPECT_EQ(g.bytes, fs::file_size(first));
        // The tolerance is a tenth of the target: for 1 MiB (1,048,576 bytes) about 104,858 bytes
        // either way.
        EXPECT_NEAR(static_cast<double>(g.bytes), static_cast<double>(options.targetBytes),
                    0.1 * static_cast<double>(options.targetBytes));
        std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
        std::stringstream bytesA, bytesB;
        bytesA << a.rdbuf();
        bytesB << b.rdbuf();
        // Comparing inside EXPECT_TRUE keeps megabytes of binary out of the failure message.
        EXPECT_TRUE(bytesA.str() == bytesB.str()) << "the same options gave different files";
    }
}

// The benchmark's shapes: each sound, near its size, and with what makes it
// the shape it is named for.
TEST_F(GeneratedDatabaseTest, EachShapeIsSoundAndHasItsCharacter) {
    struct Case {
        const char* name;
        uint64_t mb;  // hundreds of tables take 12 MB when empty
        size_t tables, minIndexesPerTable;
        bool longValues;  // most of the bytes are memo and OLE values
    };
    for (const Case& c : {Case{"big-table", 3, 1, 5, false}, Case{"many-tables", 16, 400, 4, false},
                          Case{"long-values", 3, 2, 3, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(ShapeNamed(c.name), nullptr);
        GeneratorOptions options;
        options.targetBytes = c.mb << 20;
        options.shape = *ShapeNamed(c.name);
        const std::string path = dir.File(std::string(c.name) + ".mdb");
        const GeneratedDatabase g = GenerateDatabase(options, path);
        EXPECT_NEAR(static_cast<double>(g.bytes), static_cast<double>(options.targetBytes),
                    0.15 * static_cast<double>(options.targetBytes));
        ASSERT_EQ(g.tables.size(), c.tables);

        const auto db = Database::Open(path);
        const Catalog catalog = Catalog::Read(*db);
        const std::vector<TableModel> planned = MakeUserTables(g.scale, options.seed, options.shape);
        uint64_t longBytes = 0;
        for (const CatalogObject* t : catalog.Tables(false)) {
            const TableDef def = db->ReadTableDef(t->TdefPage(), t->name);
            EXPECT_GE(def.realIndexes.size(), c.minIndexesPerTable) << Utf8(t->name);
            const bool hasLongValues = std::any_of(def.columns.begin(), def.columns.end(),
                                                   [](const ColumnDef& col) { return col.IsLongValue(); });
            if (!c.longValues && c.tables == 1) {
                EXPECT_FALSE(hasLongValues);
            }
        }
        for (const TableModel& t : planned)
            for (size_t col = 0; col < t.definition.columns.size(); ++col)
                if (t.definition.columns[col].IsLongValue())
                    for (size_t size : StoredSizes(t.rows, col)) longBytes += size;
        if (c.longValues) {
            EXPECT_GT(longBytes, g.bytes / 2);
        }
        for (const GeneratedTable& t : g.tables) EXPECT_GT(t.live, 0u) << Utf8(t.name);

        const check::CheckReport report = check::CheckDatabase(*db);
        for (const check::Finding& f : report.findings) ADD_FAILURE() << check::Describe(f);
        EXPECT_FALSE(repair::NeedsRepair(*db));
    }
    EXPECT_EQ(ShapeNamed("bigtable"), nullptr);
}

TEST_F(GeneratedDatabaseTest, RefusesBadOptionsAndExistingFiles) {
    struct Case {
        const char* what;
        uint64_t bytes;
        double share;
    };
    // NaN needs its own case because it compares false with both bounds, so a check for below 0 or
    // at least 1 would let it through.
    for (const Case& c : {Case{"share of one", 1u << 20, 1.0}, Case{"negative share", 1u << 20, -0.1},
                          Case{"share not a number", 1u << 20, std::nan("")}, Case{"no size", 0, 0.2}}) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("refused.mdb");
        try {
            GenerateDatabase(GeneratorOptions{c.bytes, c.share, 1}, path);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::InvalidArgument);
        }
        // A refusal must leave no file behind; the next case reuses this path and would otherwise
        // meet an existing file.
        EXPECT_FALSE(fs::exists(path));
    }
    const std::string existing = dir.File("existing.mdb");
    std::ofstream(existing) << "keep me";
    try {
        GenerateDatabase(GeneratorOptions{1u << 20, 0.2, 1}, existing);
        ADD_FAILURE() << "overwrote an existing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Exists);
    }
    std::ifstream kept(existing);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

std::string MdbReaderDir() {
    if (const char* env = std::getenv("MDB_READER_DIR")) return env;
    return (fs::path(AC_SOURCE_DIR) / ".deps/oracle-js/node_modules/mdb-reader").string();
}

// name -> (row count, rows listed or -1, error) as mdb-reader reports them.
std::map<std::string, std::tuple<long, long, std::string>> MdbReaderTables(const std::string& file, bool rows) {
    // The script sits inside double quotes on the shell command line, so it uses single quotes
    // throughout. Document errors become rows named !error, which lets one map carry both.
    const std::string summarize =
        "let s='';process.stdin.on('data',d=>s+=d).on('end',()=>{const j=JSON.parse(s);"
        "for(const t of j.tables)console.log([t.name,t.rowCount,t.rows?t.rows.length:-1,t.error||''].join('\\t'));"
        "for(const e of j.errors||[])console.log(['!error',0,0,String(e)].join('\\t'))})";
    // The exit status is not examined: a dump that fails before giving JSON yields no rows, and
    // the caller's table count check catches that.
    const CommandResult r = RunCommand("MDB_READER_DIR='" + MdbReaderDir() + "' node '" + AC_SHARED_DIR +
                                "/tools/mdbdump.mjs' '" + file + "'" + (rows ? "" : " --no-rows") +
                                " | node -e \"" + summarize + "\"");
    std::map<std::string, std::tuple<long, long, std::string>> tables;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, count, listed, error;
        std::getline(fields, name, '\t');
        std::getline(fields, count, '\t');
        std::getline(fields, listed, '\t');
        // The error takes the rest of the line and is empty when the table was read without one.
        std::getline(fields, error);
        tables[name] = {std::atol(count.c_str()), std::atol(listed.c_str()), error};
    }
    return tables;
}

TEST_F(GeneratedDatabaseTest, IndependentReadersCountTheLiveRows) {
    if (RunCommand("command -v node").status != 0 || !fs::exists(fs::path(MdbReaderDir()) / "package.json") ||
        RunCommand("command -v mdb-count").status != 0)
        AC_MISSING_RESOURCE() << "mdb-reader or mdbtools not installed (scripts/setup.sh installs them)";
    struct Case {
        uint64_t mb;
        bool rows;  // mdb-reader lists every row, not only the stored count
    };
    // The larger file is checked by stored counts alone; the listed column is then -1 and is not
    // compared.
    for (const Case& c : {Case{1, true}, Case{10, false}}) {
        SCOPED_TRACE(testing::Message() << c.mb << " MB");
        GeneratorOptions options;
        options.targetBytes = c.mb << 20;
        options.seed = 3;
        const std::string path = dir.File(std::to_string(c.mb) + ".mdb");
        const GeneratedDatabase g = GenerateDatabase(options, path);
        const auto tables = MdbReaderTables(path, c.rows);
        EXPECT_EQ(tables.count("!error"), 0u);
        // Equal sizes, with each generated name found below, mean the two sets of tables are the
        // same.
        EXPECT_EQ(tables.size(), g.tables.size());
        for (const GeneratedTable& t : g.tables) {
            const std::string name = Utf8(t.name);
            SCOPED_TRACE(name);
            ASSERT_TRUE(tables.count(name)) << "mdb-reader does not list the table";
            const auto& [count, listed, error] = tables.at(name);
            EXPECT_EQ(error, "");
            EXPECT_EQ(count, static_cast<long>(t.live));
            if (c.rows) {
                EXPECT_EQ(listed, static_cast<long>(t.live));
            }
            const CommandResult mdbCount = RunCommand("mdb-count '" + path + "' '" + name + "'");
            // atol turns empty output into 0, which would match a table with no live rows, so the
            // status is checked as well.
            EXPECT_EQ(mdbCount.status, 0);
            EXPECT_EQ(std::atol(mdbCount.out.c_str()), static_cast<long>(t.live));
        }
    }
}

}  // namespace
}  // namespace jet::bench
