#include "engine/result_check.h"

#include <algorithm>
#include <map>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/index/index_reader.h"
#include "platform/text/utf16.h"

namespace engine {
namespace {

// The table's live rows by their stored row pointers, ascending.
struct TableCounts {
    size_t rows = 0;
    std::vector<uint32_t> pointers;
};

TableCounts CountRows(jet::Database& db, const jet::TableDef& table) {
    TableCounts counts;
    for (jet::RowCursor cursor = db.Rows(table); cursor.Next();) {
        counts.pointers.push_back(cursor.Pointer().Stored());
        ++counts.rows;
    }
    std::sort(counts.pointers.begin(), counts.pointers.end());
    return counts;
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
            const uint32_t row = reader.Row().Stored();
            const auto at = std::lower_bound(counts.pointers.begin(), counts.pointers.end(), row);
            if (at == counts.pointers.end() || *at != row) Mismatch(name, "的索引指向不存在的行");
            const size_t slot = static_cast<size_t>(at - counts.pointers.begin());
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
        counts[object->name] = CountRows(db, table).rows;
    }
    return counts;
}

}  // namespace

void CheckCompactedFile(jet::Database& source, const std::string& compactedPath) {
    const std::unique_ptr<jet::Database> compacted = jet::Database::Open(compactedPath);
    const jet::Catalog catalog = jet::Catalog::Read(*compacted);
    const std::map<std::u16string, size_t> expected = RowCountsByTable(source, jet::Catalog::Read(source));

    size_t tables = 0;
    for (const jet::CatalogObject* object : catalog.Tables(true)) {
        const jet::TableDef table = compacted->ReadTableDef(object->TdefPage(), object->name);
        const TableCounts counts = CountRows(*compacted, table);
        const auto wanted = expected.find(object->name);
        if (wanted == expected.end()) Mismatch(object->name, "在原数据库中不存在");
        if (wanted->second != counts.rows) Mismatch(object->name, "的行数与原数据库不符");
        CheckIndexes(*compacted, table, object->name, counts);
        ++tables;
    }
    if (tables != expected.size())
        throw jet::Error(jet::ErrorKind::Damaged, "压缩结果校验失败：表的数目与原数据库不符");
}

}  // namespace engine
