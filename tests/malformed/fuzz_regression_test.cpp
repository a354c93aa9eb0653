// Inputs the whole-compaction fuzzer once found (fuzz/regressions/): each is
// a mutated corpus database whose repaired copy failed the engine's own
// check, so the user was refused a file whose other tables read. Each must
// now come back repaired: the copy passes the check, reads back whole (in
// the three independent readers too), and keeps every row the damaged file
// still holds in the tables it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/check/page_census.h"
#include "jet/check/table_salvage.h"
#include "jet/coding/text_codec.h"
#include "jet/repair/repair_rebuild.h"
#include "tests/malformed/readers_accept.h"
#include "tests/malformed/repair_compaction.h"

namespace {

namespace fs = std::filesystem;

// The fuzzer names an input by what it found: "crash-…" (a repaired copy
// failing the check, or any crash), "timeout-…" (a compaction that ran
// past the fuzzer's minute) and "oom-…" (a read that asked for more memory
// than the fuzzer allows).
std::vector<std::string> RegressionInputs(const std::string& prefix) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(AC_SOURCE_DIR) / "fuzz" / "regressions"))
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The user tables the damaged file still names with a readable definition
// (name and definition page), and the rows a salvaging read finds on their
// pages.
std::map<std::pair<std::u16string, jet::PageNumber>, size_t> ReadableUserRows(const std::vector<uint8_t>& bytes) {
    const auto db = jet::Database::OpenMemory(bytes, "input");
    std::map<std::pair<std::u16string, jet::PageNumber>, size_t> rows;
    const jet::Catalog catalog = jet::Catalog::Read(*db, jet::RowCursor::Tolerance::SkipDamage);
    std::vector<std::unique_ptr<jet::TableDef>> defs;
    for (const jet::CatalogObject* o : catalog.Tables(false)) {
        try {
            defs.push_back(std::make_unique<jet::TableDef>(db->ReadTableDef(o->TdefPage(), o->name)));
        } catch (const jet::Error&) {
        }
    }
    std::vector<const jet::TableDef*> tables;
    for (const auto& d : defs) tables.push_back(d.get());
    const jet::check::PageCensus census = jet::check::TakePageCensus(*db, tables);
    for (const jet::TableDef* def : tables)
        rows[{def->name, def->tdefPage}] = jet::check::SalvageTable(*db, *def, census.tables.at(def->tdefPage).mapped).rows.size();
    return rows;
}

class FuzzRegression : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, IsRepairedIntoACopyThatPassesTheCheck) {
    const std::vector<uint8_t> bytes = ReadBytes(GetParam());
    ASSERT_FALSE(bytes.empty());
    const auto readable = ReadableUserRows(bytes);
    // Throws BadCopy when the copy fails the check or does not hold the rows
    // repair says it wrote.
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    ASSERT_FALSE(out.refusal) << out.refusal->what();
    EXPECT_TRUE(out.repaired);
    EXPECT_FALSE(out.log.entries.empty());
    // A table keeps its name, or (a name the new file cannot hold) takes
    // the recovery name of its definition page.
    for (const auto& [table, rows] : readable) {
        const auto& [name, page] = table;
        auto kept = out.rowCounts.find(name);
        if (kept == out.rowCounts.end()) kept = out.rowCounts.find(jet::repair::RecoveredTableName(page));
        ASSERT_NE(kept, out.rowCounts.end()) << "“" << jet::ToUtf8(name) << "” (page " << page << ") is gone";
        EXPECT_GE(kept->second, rows) << jet::ToUtf8(name);
    }
    malformed::ExpectReadersAccept(out.copy);
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzRegression, testing::ValuesIn(RegressionInputs("crash-")), [](const auto& p) {
    return fs::path(p.param).filename().string().substr(6, 8);
});

// An input that once kept the compaction busy past the fuzzer's minute now
// ends (ctest's limit catches one that does not) in a repair or, when
// nothing in it is usable, in a refusal that says the file is damaged.
class SlowFuzzInput : public testing::TestWithParam<std::string> {};

TEST_P(SlowFuzzInput, EndsInARepairOrADamageRefusal) {
    const std::vector<uint8_t> bytes = ReadBytes(GetParam());
    ASSERT_FALSE(bytes.empty());
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    if (out.refusal) {
        EXPECT_EQ(out.refusal->Kind(), jet::ErrorKind::Damaged) << out.refusal->what();
    } else {
        EXPECT_TRUE(out.repaired);
    }
}

INSTANTIATE_TEST_SUITE_P(Found, SlowFuzzInput, testing::ValuesIn(RegressionInputs("timeout-")), [](const auto& p) {
    return fs::path(p.param).filename().string().substr(8, 8);
});

// An input that once made the check ask for gigabytes (a usage map naming
// a page number far past the end of a 230 KB file sized its per-page sums)
// is checked and repaired within the memory ctest allows this binary
// (ASAN_OPTIONS max_allocation_size_mb, in CMakeLists.txt).
class LargeAllocationFuzzInput : public testing::TestWithParam<std::string> {};

TEST_P(LargeAllocationFuzzInput, IsCheckedAndRepairedWithinTheFilesMeasure) {
    const std::vector<uint8_t> bytes = ReadBytes(GetParam());
    ASSERT_FALSE(bytes.empty());
    const auto db = jet::Database::OpenMemory(bytes, "input");
    EXPECT_FALSE(jet::check::CheckDatabase(*db).Clean());
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(bytes);
    if (out.refusal) {
        EXPECT_EQ(out.refusal->Kind(), jet::ErrorKind::Damaged) << out.refusal->what();
    } else {
        EXPECT_TRUE(out.repaired);
    }
}

INSTANTIATE_TEST_SUITE_P(Found, LargeAllocationFuzzInput, testing::ValuesIn(RegressionInputs("oom-")),
                         [](const auto& p) { return fs::path(p.param).filename().string().substr(4, 8); });

}  // namespace
