#include "compaction/repair_summary.h"

#include <memory>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "platform/text/utf16.h"

namespace compaction {
namespace {

constexpr char16_t kErrorTable[] = u"MSysCompactError";
// ErrorCode values of the engine's losses (jet/repair/repair_log.h).
constexpr int32_t kRowLost = 1001;
constexpr int32_t kLongValueLost = 1002;
constexpr int32_t kMemoTruncated = 1003;

// The ErrorCode of every row of the file's MSysCompactError, in row order.
std::vector<int32_t> ErrorCodes(const std::u16string& path) {
    std::vector<int32_t> codes;
    const auto utf8 = platform::text::ToUtf8Strict(path);
    if (!utf8) return codes;
    try {
        const auto db = jet::Database::Open(*utf8);
        const jet::Catalog catalog = jet::Catalog::Read(*db);
        const jet::CatalogObject* object = catalog.FindTable(kErrorTable);
        if (!object || object->name != kErrorTable) return codes;
        const jet::TableDef def = db->ReadTableDef(object->TdefPage(), object->name);
        const int code = def.FindColumn(u"ErrorCode");
        for (jet::RowCursor c = db->Rows(def); c.Next();) {
            const auto* value = code < 0 ? nullptr : std::get_if<int32_t>(&c.Values()[static_cast<size_t>(code)]);
            codes.push_back(value ? *value : 0);
        }
    } catch (const jet::Error&) {
        // A source too damaged to read had no table of its own to count.
    }
    return codes;
}

}  // namespace

std::optional<RepairSummary> ReadRepairSummary(const std::u16string& source, const std::u16string& compacted) {
    const std::vector<int32_t> before = ErrorCodes(source);
    const std::vector<int32_t> after = ErrorCodes(compacted);
    if (after.size() <= before.size()) return std::nullopt;
    RepairSummary summary;
    // A repair appends its rows after those the source held.
    for (size_t i = before.size(); i < after.size(); ++i) {
        ++summary.entries;
        if (after[i] == kRowLost) ++summary.rowsLost;
        if (after[i] == kLongValueLost || after[i] == kMemoTruncated) ++summary.valuesLost;
    }
    return summary;
}

std::u16string RepairedMessage(const std::u16string& database, const RepairSummary& summary,
                               const std::u16string& backup) {
    const auto number = [](size_t n) { return platform::text::FromUtf8(std::to_string(n)); };
    std::u16string text = u"数据库“" + database + u"”已损坏，压缩时已将其修复。";
    if (summary.rowsLost == 0 && summary.valuesLost == 0)
        text += u"修复没有丢失行或值";
    else
        text += u"修复中丢失了 " + number(summary.rowsLost) + u" 行、" + number(summary.valuesLost) + u" 个值";
    text += u"（共 " + number(summary.entries) + u" 处丢失或改动），详细情况记录在修复后数据库的 MSysCompactError 表中。原数据库已保存为“" +
            backup + u"”。";
    return text;
}

}  // namespace compaction
