#include "compaction/repair_summary.h"

#include <memory>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/repair/repair_log.h"
#include "platform/text/utf16.h"

namespace compaction {
namespace {

constexpr char16_t kErrorTable[] = u"MSysCompactError";
using jet::repair::RepairCode;
constexpr int32_t Code(RepairCode code) { return static_cast<int32_t>(code); }

struct ErrorRow {
    int32_t code = 0;
    std::u16string description;
};

// The ErrorCode and ErrorDescription of every row of the file's
// MSysCompactError, in row order.
std::vector<ErrorRow> ErrorCodes(const std::u16string& path) {
    std::vector<ErrorRow> codes;
    const auto utf8 = platform::text::ToUtf8Strict(path);
    if (!utf8) return codes;
    try {
        const auto db = jet::Database::Open(*utf8);
        const jet::Catalog catalog = jet::Catalog::Read(*db);
        const jet::CatalogObject* object = catalog.FindTable(kErrorTable);
        if (!object || object->name != kErrorTable) return codes;
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        const int code = def.FindColumn(u"ErrorCode");
        const int description = def.FindColumn(u"ErrorDescription");
        for (jet::RowCursor c = db->Rows(def); c.Next();) {
            const auto* value = code < 0 ? nullptr : std::get_if<int32_t>(&c.Values()[static_cast<size_t>(code)]);
            const auto* text =
                description < 0 ? nullptr : std::get_if<std::u16string>(&c.Values()[static_cast<size_t>(description)]);
            codes.push_back({value ? *value : 0, text ? *text : std::u16string{}});
        }
    } catch (const jet::Error&) {
        // A source too damaged to read had no table of its own to count.
    }
    return codes;
}

}  // namespace

std::optional<RepairSummary> ReadRepairSummary(const std::u16string& source, const std::u16string& compacted) {
    const std::vector<ErrorRow> before = ErrorCodes(source);
    const std::vector<ErrorRow> after = ErrorCodes(compacted);
    if (after.size() <= before.size()) return std::nullopt;
    RepairSummary summary;
    // A repair appends its rows after those the source held.
    for (size_t i = before.size(); i < after.size(); ++i) {
        const ErrorRow& row = after[i];
        ++summary.entries;
        summary.rowsLost += jet::repair::RowsLostBy(row.code, row.description);
        if (row.code == Code(RepairCode::RowsLostUncounted))
            summary.rowsEstimated += jet::repair::RowsLostBy(row.code, row.description);
        if (row.code == Code(RepairCode::LongValueLost) || row.code == Code(RepairCode::MemoTruncated) ||
            row.code == Code(RepairCode::ValueTooLong))
            ++summary.valuesLost;
        if (row.code == Code(RepairCode::CatalogEntryDropped)) ++summary.tablesLost;
        if (row.code == Code(RepairCode::PageLost)) ++summary.pagesLost;
    }
    return summary;
}

std::u16string RepairedMessage(const std::u16string& database, const RepairSummary& summary,
                               const std::u16string& backup) {
    const auto number = [](size_t n) { return platform::text::FromUtf8(std::to_string(n)); };
    std::u16string text = u"数据库“" + database + u"”已损坏，压缩时已将其修复。";
    const bool rowsOrValues = summary.rowsLost != 0 || summary.valuesLost != 0;
    if (rowsOrValues) {
        // Rows of lost pages that no index names are counted from the
        // stored row count: the figure is then an estimate.
        text += u"修复中丢失了" + std::u16string(summary.rowsEstimated != 0 ? u"约 " : u" ") + number(summary.rowsLost) +
                u" 行、" + number(summary.valuesLost) + u" 个值";
        if (summary.rowsEstimated != 0)
            text += u"（其中 " + number(summary.rowsEstimated) + u" 行是按表中保存的行数估计的）";
    }
    // A table lost whole left no count of its rows: it is named apart.
    if (summary.tablesLost != 0)
        text += std::u16string(rowsOrValues ? u"，另有 " : u"修复中有 ") + number(summary.tablesLost) +
                (rowsOrValues ? u" 个表整个丢失（其中的行数无法得知，不在上述行数之内）" : u" 个表整个丢失（其中的行数无法得知）");
    if (!rowsOrValues && summary.tablesLost == 0) {
        if (summary.pagesLost != 0)
            text += u"修复中有 " + number(summary.pagesLost) + u" 页无法读取，没有发现因此丢失的行或值";
        else
            text += u"修复没有丢失行或值";
    }
    text += u"（共 " + number(summary.entries) + u" 处丢失或改动），详细情况记录在修复后数据库的 MSysCompactError 表中。原数据库已保存为“" +
            backup + u"”。";
    return text;
}

}  // namespace compaction
