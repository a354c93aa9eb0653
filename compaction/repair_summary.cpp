#include "compaction/repair_summary.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/repair/repair_log.h"
#include "jet/repair/repair_rebuild.h"
#include "platform/text/utf16.h"

namespace compaction {
namespace {

constexpr char16_t kErrorTable[] = u"MSysCompactError";
using jet::repair::RepairCode;

struct ErrorRow {
    int32_t code = 0;
    std::u16string description;
    std::u16string table;
};

// The ErrorCode, ErrorDescription and ErrorTable of every row of the file's
// MSysCompactError, in row order.
std::vector<ErrorRow> ErrorRows(const std::u16string& path) {
    std::vector<ErrorRow> rows;
    const auto utf8 = platform::text::ToUtf8Strict(path);
    if (!utf8) return rows;
    try {
        const auto db = jet::Database::Open(*utf8);
        const jet::Catalog catalog = jet::Catalog::Read(*db);
        const jet::CatalogObject* object = catalog.FindTable(kErrorTable);
        if (!object || object->name != kErrorTable) return rows;
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        const int code = def.FindColumn(u"ErrorCode");
        const int description = def.FindColumn(u"ErrorDescription");
        const int table = def.FindColumn(u"ErrorTable");
        for (jet::RowCursor c = db->Rows(def); c.Next();) {
            const auto text = [&](int column) {
                const auto* value =
                    column < 0 ? nullptr : std::get_if<std::u16string>(&c.Values()[static_cast<size_t>(column)]);
                return value ? *value : std::u16string{};
            };
            const auto* value = code < 0 ? nullptr : std::get_if<int32_t>(&c.Values()[static_cast<size_t>(code)]);
            rows.push_back({value ? *value : 0, text(description), text(table)});
        }
    } catch (const jet::Error&) {
        // A source too damaged to read had no table of its own to count.
    }
    return rows;
}

// Jet's own tables, whose repairs are the catalog's, not the user's data.
bool IsSystemTable(const std::u16string& table) { return table.starts_with(u"MSys"); }

void AddOnce(std::vector<std::u16string>& names, std::u16string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

void Count(const ErrorRow& row, RepairSummary& summary) {
    const auto code = static_cast<RepairCode>(row.code);
    const size_t rows = jet::repair::RowsLostBy(row.code, row.description);
    const bool userData = !IsSystemTable(row.table);
    switch (code) {
        case RepairCode::RowLost:
        case RepairCode::RowsLostUncounted:
            if (!userData) break;
            summary.rowsLost += rows;
            if (code == RepairCode::RowsLostUncounted) summary.rowsEstimated += rows;
            return;
        case RepairCode::LongValueLost:
        case RepairCode::MemoTruncated:
        case RepairCode::ValueTooLong:
            if (!userData) break;
            ++summary.valuesLost;
            return;
        case RepairCode::CatalogEntryDropped:
            ++summary.tablesLost;
            return;
        case RepairCode::PageLost:
            if (!userData) break;
            ++summary.pagesLost;
            return;
        case RepairCode::TableRecovered:
            AddOnce(summary.recoveryTables, row.table);
            return;
        case RepairCode::RowMoved:
            AddOnce(summary.recoveryTables, jet::repair::MovedRowsTableName(row.table));
            return;
        case RepairCode::RowDoubted:
            AddOnce(summary.recoveryTables, jet::repair::DoubtedRowsTableName(row.table));
            return;
        case RepairCode::RowsRecovered:
            // Back in the table they belong to: nothing for the user to do.
            return;
        default:
            break;
    }
    ++summary.otherRepairs;
}

std::u16string Number(size_t n) { return platform::text::FromUtf8(std::to_string(n)); }

std::u16string QuotedList(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names) list += (list.empty() ? u"“" : u"、“") + name + u"”";
    return list;
}

// What became of the user's rows and values; only the parts that are not zero.
std::u16string LossSentences(const RepairSummary& s) {
    std::u16string text;
    std::u16string lost;
    if (s.rowsLost != 0) lost = (s.rowsEstimated != 0 ? u"约 " : u"") + Number(s.rowsLost) + u" 行";
    if (s.valuesLost != 0) lost += (lost.empty() ? u"" : u"和 ") + Number(s.valuesLost) + u" 个备注或 OLE 值";
    if (!lost.empty()) {
        text += u"用户表中丢失了" + std::u16string(lost.starts_with(u"约") ? u"" : u" ") + lost + u"。";
        if (s.rowsEstimated != 0)
            text += (s.rowsEstimated == s.rowsLost ? std::u16string(u"这些行") : u"其中 " + Number(s.rowsEstimated) + u" 行") +
                    u"无法逐行清点，是按表中保存的行数估计的。";
    }
    if (s.tablesLost != 0)
        text += (lost.empty() ? u"有 " : u"另有 ") + Number(s.tablesLost) + u" 个表整个丢失，其中的行数无法得知。";
    if (lost.empty() && s.tablesLost == 0)
        text += s.pagesLost != 0 ? u"有 " + Number(s.pagesLost) + u" 页无法读取，但没有发现因此丢失的行或值。"
                                 : std::u16string(u"用户表中没有丢失行或值。");
    return text;
}

}  // namespace

std::optional<RepairSummary> ReadRepairSummary(const std::u16string& source, const std::u16string& compacted) {
    const std::vector<ErrorRow> before = ErrorRows(source);
    const std::vector<ErrorRow> after = ErrorRows(compacted);
    if (after.size() <= before.size()) return std::nullopt;
    RepairSummary summary;
    // A repair appends its rows after those the source held.
    for (size_t i = before.size(); i < after.size(); ++i) Count(after[i], summary);
    return summary;
}

std::u16string RepairedMessage(const std::u16string& database, const RepairSummary& summary,
                               const std::u16string& backup) {
    std::u16string text = u"数据库“" + database + u"”已损坏，压缩时已将其修复。" + LossSentences(summary);
    if (!summary.recoveryTables.empty())
        text += u"找回的行放在表" + QuotedList(summary.recoveryTables) + u"中，请核对后把需要的行移回原来的表。";
    if (summary.otherRepairs != 0)
        text += u"此外还修复了 " + Number(summary.otherRepairs) + u" 处索引、计数或数据库目录（系统表）的问题。";
    text += u"详细情况记录在修复后数据库的 MSysCompactError 表中。\n原数据库已保存为：\n" + backup;
    return text;
}

}  // namespace compaction
