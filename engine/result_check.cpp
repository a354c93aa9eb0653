#include "engine/result_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <map>
#include <vector>

#include "engine/compaction_monitor.h"
#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/core/helper_wait.h"
#include "jet/database/database.h"
#include "jet/index/index_reader.h"
#include "platform/text/utf16.h"

namespace engine {
namespace {

// The table's live rows as one bit per slot of each data page it holds
// rows on (256 slots, one cache line a page): an index entry is looked up
// and marked seen in that one line, wherever in the table the index's
// order leads.
class TableCounts {
public:
    size_t rows = 0;

    void AddLive(jet::RowPointer row) {
        if (pages_.empty()) firstPage_ = row.page;
        if (row.page < firstPage_) {  // rows come in page order; anything else still counts
            pages_.insert(pages_.begin(), firstPage_ - row.page, Slots{});
            firstPage_ = row.page;
        }
        if (row.page - firstPage_ >= pages_.size()) pages_.resize(size_t{row.page - firstPage_} + 1);
        Set(pages_[row.page - firstPage_].live, row.row);
        ++rows;
    }
    // Marks `row` as named by the index being walked: whether it is a live
    // row named for the first time.
    enum class Mark { Fresh, NoRow, Again };
    Mark Name(jet::RowPointer row) {
        if (row.page < firstPage_ || row.page - firstPage_ >= pages_.size()) return Mark::NoRow;
        Slots& slots = pages_[row.page - firstPage_];
        if (!Test(slots.live, row.row)) return Mark::NoRow;
        if (Test(slots.seen, row.row)) return Mark::Again;
        Set(slots.seen, row.row);
        return Mark::Fresh;
    }
    // Forgets what the last index named.
    void ClearSeen() {
        for (Slots& s : pages_) s.seen = {};
    }

private:
    using Bits = std::array<uint64_t, 4>;
    struct Slots {
        Bits live{};
        Bits seen{};
    };
    static bool Test(const Bits& b, uint8_t slot) { return (b[slot >> 6] >> (slot & 63)) & 1; }
    static void Set(Bits& b, uint8_t slot) { b[slot >> 6] |= uint64_t{1} << (slot & 63); }

    uint32_t firstPage_ = 0;
    std::vector<Slots> pages_;  // by page - firstPage_
};

TableCounts CountRows(jet::Database& db, const jet::TableDef& table) {
    TableCounts counts;
    for (jet::RowCursor cursor = db.Rows(table); cursor.Next();) counts.AddLive(cursor.Pointer());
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
                  TableCounts& counts) {
    for (const jet::RealIndexDef& index : table.realIndexes) {
        jet::IndexReader reader = jet::OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), table, index);
        counts.ClearSeen();
        size_t entries = 0;
        while (reader.Next()) {
            switch (counts.Name(reader.Row())) {
                case TableCounts::Mark::NoRow: Mismatch(name, "的索引指向不存在的行");
                case TableCounts::Mark::Again: Mismatch(name, "的索引对同一行有两个条目");
                case TableCounts::Mark::Fresh: break;
            }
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
        TableCounts counts = CountRows(*compacted, table);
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
    const jet::WaitForHelper wait(counting);
    const auto found = ReadBack(compactedPath);
    return Compare(found, counting.get());
}

size_t CheckCompactedFile(const std::map<std::u16string, size_t>& expected, const std::string& compactedPath) {
    return Compare(ReadBack(compactedPath), expected);
}

}  // namespace engine
