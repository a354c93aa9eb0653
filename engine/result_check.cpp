#include "engine/result_check.h"

#include <algorithm>
#include <future>
#include <map>
#include <vector>

#include "engine/compaction_monitor.h"
#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/index/index_reader.h"
#include "platform/text/utf16.h"

namespace engine {
namespace {

// The table's live rows by their row pointers, ascending, with where each
// data page's rows begin among them: an index entry is found by its page in
// one step, then among that page's few rows.
struct TableCounts {
    size_t rows = 0;
    std::vector<jet::RowPointer> pointers;
    uint32_t firstPage = 0;
    std::vector<size_t> pageStarts;  // by page - firstPage, one past the end for the last page

    // The slot of `row` in pointers, or pointers.size() when it is no live row.
    size_t Find(jet::RowPointer row) const {
        if (row.page < firstPage || row.page - firstPage + 1 >= pageStarts.size()) return pointers.size();
        const auto begin = pointers.begin() + static_cast<std::ptrdiff_t>(pageStarts[row.page - firstPage]);
        const auto end = pointers.begin() + static_cast<std::ptrdiff_t>(pageStarts[row.page - firstPage + 1]);
        const auto at = std::lower_bound(begin, end, row);
        return at != end && *at == row ? static_cast<size_t>(at - pointers.begin()) : pointers.size();
    }
};

TableCounts CountRows(jet::Database& db, const jet::TableDef& table) {
    TableCounts counts;
    for (jet::RowCursor cursor = db.Rows(table); cursor.Next();) {
        counts.pointers.push_back(cursor.Pointer());
        ++counts.rows;
    }
    std::sort(counts.pointers.begin(), counts.pointers.end());
    if (counts.pointers.empty()) return counts;
    counts.firstPage = counts.pointers.front().page;
    const uint32_t pages = counts.pointers.back().page - counts.firstPage + 1;
    counts.pageStarts.assign(size_t{pages} + 1, 0);
    for (const jet::RowPointer& p : counts.pointers) ++counts.pageStarts[p.page - counts.firstPage + 1];
    for (size_t i = 1; i < counts.pageStarts.size(); ++i) counts.pageStarts[i] += counts.pageStarts[i - 1];
    return counts;
}

size_t LiveRows(jet::Database& db, const jet::TableDef& table) {
    size_t rows = 0;
    for (jet::RowCursor cursor = db.Rows(table); cursor.Next();) ++rows;
    return rows;
}

[[noreturn]] void Mismatch(const std::u16string& table, const std::string& what) {
    throw jet::Error(jet::ErrorKind::Damaged,
                     "压缩结果校验失败：表“" + platform::text::ToUtf8(table) + "”" + what);
}

void CheckIndexes(jet::Database& db, const jet::TableDef& table, const std::u16string& name,
                  const TableCounts& counts) {
    for (const jet::RealIndexDef& index : table.realIndexes) {
        jet::IndexReader reader = jet::OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), table, index);
        std::vector<bool> seen(counts.pointers.size());
        size_t entries = 0;
        while (reader.Next()) {
            const size_t slot = counts.Find(reader.Row());
            if (slot == counts.pointers.size()) Mismatch(name, "的索引指向不存在的行");
            if (seen[slot]) Mismatch(name, "的索引对同一行有两个条目");
            seen[slot] = true;
            ++entries;
        }
        // An index that ignores nulls leaves out rows whose key is all null.
        if (index.IgnoresNulls() ? entries > counts.rows : entries != counts.rows)
            Mismatch(name, "的索引条目数与行数不符");
    }
}

std::map<std::u16string, size_t> RowCountsByTable(jet::Database& db, const jet::Catalog& catalog) {
    std::map<std::u16string, size_t> counts;
    for (const jet::CatalogObject* object : catalog.Tables(true)) {
        const jet::TableDef table = db.ReadTableDef(object->TdefPage(), object->name);
        counts[object->name] = LiveRows(db, table);
    }
    return counts;
}

// Every table of the written file with its live rows, each index walked
// against them.
std::vector<std::pair<std::u16string, size_t>> ReadBack(const std::string& compactedPath) {
    const std::unique_ptr<jet::Database> compacted = jet::Database::Open(compactedPath);
    const jet::Catalog catalog = jet::Catalog::Read(*compacted);
    std::vector<std::pair<std::u16string, size_t>> found;
    const std::vector<const jet::CatalogObject*> copiedTables = catalog.Tables(true);
    for (const jet::CatalogObject* object : copiedTables) {
        Checkpoint(CompactionPhase::Checking, found.size(), copiedTables.size());
        const jet::TableDef table = compacted->ReadTableDef(object->TdefPage(), object->name);
        const TableCounts counts = CountRows(*compacted, table);
        CheckIndexes(*compacted, table, object->name, counts);
        found.emplace_back(object->name, counts.rows);
    }
    return found;
}

size_t Compare(const std::vector<std::pair<std::u16string, size_t>>& found,
               const std::map<std::u16string, size_t>& expected) {
    size_t tables = 0;
    for (const auto& [name, rows] : found) {
        const auto wanted = expected.find(name);
        if (wanted == expected.end()) Mismatch(name, "在原数据库中不存在");
        if (wanted->second != rows) Mismatch(name, "的行数与原数据库不符");
        ++tables;
    }
    if (tables != expected.size())
        throw jet::Error(jet::ErrorKind::Damaged, "压缩结果校验失败：表的数目与原数据库不符");
    return tables;
}

}  // namespace

size_t CheckCompactedFile(jet::Database& source, const std::string& compactedPath) {
    // The source is counted again on a second thread while this one reads
    // the copy: the two files share nothing.
    std::future<std::map<std::u16string, size_t>> counting = std::async(
        std::launch::async, [&source] { return RowCountsByTable(source, jet::Catalog::Read(source)); });
    // The count must have ended before `source` can go, whatever happens here.
    struct Wait {
        std::future<std::map<std::u16string, size_t>>& f;
        ~Wait() {
            if (f.valid()) f.wait();
        }
    } wait{counting};
    const auto found = ReadBack(compactedPath);
    return Compare(found, counting.get());
}

size_t CheckCompactedFile(const std::map<std::u16string, size_t>& expected, const std::string& compactedPath) {
    return Compare(ReadBack(compactedPath), expected);
}

}  // namespace engine
