// Every index of every readable corpus file decodes into entries that map
// one-to-one onto the table's live rows, in ascending key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/index/index_reader.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

struct IndexedEntry {
    Bytes key;
    RowPointer row;
};

bool AllNull(const std::vector<Value>& values, const TableDef& table, const RealIndexDef& index) {
    return std::all_of(index.columns.begin(), index.columns.end(), [&](const IndexColumn& c) {
        const int at = table.FindColumnByNumber(c.columnNumber);
        return at >= 0 && IsNull(values[static_cast<size_t>(at)]);
    });
}

bool AnyNull(const std::vector<Value>& values, const TableDef& table, const RealIndexDef& index) {
    return std::any_of(index.columns.begin(), index.columns.end(), [&](const IndexColumn& c) {
        const int at = table.FindColumnByNumber(c.columnNumber);
        return at >= 0 && IsNull(values[static_cast<size_t>(at)]);
    });
}

std::string Describe(const std::vector<RowPointer>& rows) {
    if (rows.empty()) return "none";
    return std::to_string(rows.front().page) + ":" + std::to_string(rows.front().row);
}

// The last leaf entry under `page`, following the rightmost child down.
IndexPageEntry LastEntryUnder(Database& db, const IndexLocation& where, PageNumber page) {
    for (size_t depth = 0; depth < kMaxIndexDepth; ++depth) {
        IndexPage p = DecodeIndexPage(db.Pages().Page(page), db.GetFormat(), page, where);
        if (p.IsLeaf()) return p.entries.empty() ? IndexPageEntry{} : p.entries.back();
        page = p.Children().back();
    }
    ADD_FAILURE() << "no leaf under page " << page;
    return {};
}

// The tree view agrees with the walk, and every node entry carries the key
// and row pointer of the last entry in its child's subtree (what the B-tree
// builder must write).
void CheckTreeShape(Database& db, const TableDef& table, const RealIndexDef& index,
                    const std::vector<PageNumber>& leavesWithEntries) {
    const IndexLocation where = LocateIndex(db.FileName(), table, index);
    const IndexTree tree = ReadIndexTree(db.Pages(), db.GetFormat(), index.firstPage, where, table.tdefPage);
    ASSERT_FALSE(tree.levels.empty());
    std::vector<PageNumber> leaves;
    for (const IndexTreePage& leaf : tree.levels.back()) {
        EXPECT_EQ(leaf.kind, IndexPageKind::Leaf) << where.table << "/" << where.index;
        if (leaf.entryCount > 0) leaves.push_back(leaf.number);
    }
    EXPECT_EQ(leaves, leavesWithEntries) << where.table << "/" << where.index;
    for (size_t level = 0; level + 1 < tree.levels.size(); ++level) {
        for (const IndexTreePage& node : tree.levels[level]) {
            const IndexPage page = DecodeIndexPage(db.Pages().Page(node.number), db.GetFormat(), node.number, where);
            for (const IndexPageEntry& e : page.entries) {
                const IndexPageEntry last = LastEntryUnder(db, where, e.child);
                EXPECT_TRUE(last.key == e.key && last.row == e.row)
                    << where.table << "/" << where.index << ": node page " << node.number << " entry for child "
                    << e.child << " is not the child's last entry";
            }
        }
    }
}

// Checks one index against the rows. A file whose stored row counts are
// stale was left with rows written after its indexes were last updated:
// there an index may miss live rows, but every entry must still lead to one.
void CheckIndex(Database& db, const TableDef& table, const RealIndexDef& index, bool indexesMayBeStale) {
    const std::string label = ToUtf8(table.name) + " index #" + std::to_string(index.number);
    // Rows the index must cover: all live rows, except all-null keys in an
    // index that ignores nulls.
    std::set<RowPointer> expected;
    bool someKeyHasNull = false;
    for (RowCursor rows = db.Rows(table); rows.Next();) {
        const auto& values = rows.Values();
        if (AnyNull(values, table, index)) someKeyHasNull = true;
        if (index.IgnoresNulls() && AllNull(values, table, index)) continue;
        expected.insert(rows.Pointer());
    }
    std::vector<IndexedEntry> entries;
    std::vector<PageNumber> leavesWithEntries;
    for (IndexReader reader = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), table, index); reader.Next();) {
        entries.push_back({reader.Key(), reader.Row()});
        if (leavesWithEntries.empty() || leavesWithEntries.back() != reader.LeafPage())
            leavesWithEntries.push_back(reader.LeafPage());
    }
    CheckTreeShape(db, table, index, leavesWithEntries);

    std::set<RowPointer> seen;
    for (const IndexedEntry& e : entries) {
        EXPECT_TRUE(seen.insert(e.row).second) << label << ": row " << e.row.page << ":" << int{e.row.row}
                                               << " indexed twice";
    }
    std::vector<RowPointer> missing, extra;
    std::set_difference(expected.begin(), expected.end(), seen.begin(), seen.end(), std::back_inserter(missing));
    std::set_difference(seen.begin(), seen.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE((missing.empty() || indexesMayBeStale) && extra.empty())
        << label << ": " << missing.size() << " live rows not indexed (first " << Describe(missing)
        << "), " << extra.size() << " entries without a live row (first " << Describe(extra) << ")";
    for (size_t i = 1; i < entries.size(); ++i) {
        const IndexedEntry& a = entries[i - 1];
        const IndexedEntry& b = entries[i];
        EXPECT_TRUE(a.key < b.key || (a.key == b.key && a.row < b.row)) << label << ": entries " << i - 1
                                                                         << " and " << i << " out of order";
        if (index.IsUnique() && !someKeyHasNull) {
            EXPECT_NE(a.key, b.key) << label << ": duplicate key in a unique index at entry " << i;
        }
    }
}

class CorpusIndexes : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusIndexes, EntriesMatchLiveRowsInKeyOrder) {
    const CorpusEntry& e = GetParam();
    if (e.expectation == "reject") GTEST_SKIP() << "refused file";
    try {
        auto db = Database::Open(CorpusDir() + "/" + e.file);
        const Catalog catalog = Catalog::Read(*db);
        size_t indexes = 0;
        size_t userLogicalIndexes = 0;
        for (const CatalogObject* object : catalog.Tables(true)) {
            const TableDef table = db->ReadTableDef(object->TdefPage(), object->name);
            if (!object->IsSystem()) userLogicalIndexes += table.logicalIndexes.size();
            for (const RealIndexDef& index : table.realIndexes) {
                CheckIndex(*db, table, index, e.HasStaleRowCounts());
                ++indexes;
            }
        }
        EXPECT_GT(indexes, 0U) << "the catalog tables alone have indexes";
        // The notes count the named indexes of user tables.
        if (const auto noted = e.NotedCount("indexes")) {
            EXPECT_EQ(userLogicalIndexes, *noted);
        }
    } catch (const Error& error) {
        FAIL() << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusIndexes, ::testing::ValuesIn(LoadExpectations()), CorpusTestName);

}  // namespace
}  // namespace jet::testing
