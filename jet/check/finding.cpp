#include "jet/check/finding.h"

#include <algorithm>

#include "jet/coding/text_codec.h"

namespace jet::check {

bool IsNotice(const Finding& f) {
    switch (f.kind) {
        case FindingKind::PageUnowned:
        case FindingKind::PageOwnerNotTable:
        case FindingKind::DefinitionUnnamed:
        case FindingKind::RowCountStale:
        case FindingKind::AutoNumberStale: return true;
        case FindingKind::PageForgotten: return f.table.starts_with(u"MSys");
        default: return false;
    }
}

const Finding* CheckReport::FirstNotAsWritten() const {
    if (!findings.empty()) return &findings.front();
    for (const Finding& f : notices)
        if (f.kind != FindingKind::PageUnowned) return &f;
    return nullptr;
}

// An empty list gives true, since none_of holds for no elements. Other kinds do not change the
// answer, however many there are.
bool CheckReport::Usable() const {
    return std::none_of(findings.begin(), findings.end(), [](const Finding& f) {
        return f.kind == FindingKind::FileUnreadable || f.kind == FindingKind::CatalogUnreadable;
    });
}

const char* KindName(FindingKind kind) {
    switch (kind) {
        case FindingKind::FileUnreadable: return "file-unreadable";
        case FindingKind::CatalogUnreadable: return "catalog-unreadable";
        case FindingKind::CatalogRowMissing: return "catalog-row-missing";
        case FindingKind::DefinitionUnreadable: return "definition-unreadable";
        case FindingKind::DefinitionUnnamed: return "definition-unnamed";
        case FindingKind::UsageMapUnreadable: return "usage-map-unreadable";
        case FindingKind::FreeMapUnreadable: return "free-map-unreadable";
        case FindingKind::PageClaimedTwice: return "page-claimed-twice";
        case FindingKind::PageUnowned: return "page-unowned";
        case FindingKind::PageForgotten: return "page-forgotten";
        case FindingKind::PageOwnerNotTable: return "page-owner-not-table";
        case FindingKind::PageNotData: return "page-not-data";
        case FindingKind::RowTableDamaged: return "row-table-damaged";
        case FindingKind::RowsOverlap: return "rows-overlap";
        case FindingKind::RowUnreadable: return "row-unreadable";
        case FindingKind::LongValueBroken: return "long-value-broken";
        case FindingKind::ValueTooLong: return "value-too-long";
        case FindingKind::IndexUnreadable: return "index-unreadable";
        case FindingKind::IndexEntryWithoutRow: return "index-entry-without-row";
        case FindingKind::IndexMissingRow: return "index-missing-row";
        case FindingKind::IndexOutOfOrder: return "index-out-of-order";
        case FindingKind::IndexKeyDiffers: return "index-key-differs";
        case FindingKind::RowCountStale: return "row-count-stale";
        case FindingKind::AutoNumberStale: return "autonumber-stale";
        case FindingKind::PageContradicted: return "page-contradicted";
        case FindingKind::LongValueForeign: return "long-value-foreign";
        case FindingKind::CatalogColumnsChanged: return "catalog-columns-changed";
    }
    return "unknown";
}

namespace {

const char* KindText(FindingKind kind) {
    switch (kind) {
        case FindingKind::FileUnreadable: return "文件无法作为 Jet 数据库读取";
        case FindingKind::CatalogUnreadable: return "系统目录 MSysObjects 无法读取";
        case FindingKind::CatalogRowMissing: return "系统目录 MSysObjects 缺少必需的目录项";
        case FindingKind::DefinitionUnreadable: return "目录中的表定义无法读取";
        case FindingKind::DefinitionUnnamed: return "表定义没有对应的目录项";
        case FindingKind::UsageMapUnreadable: return "表的页使用映射无法读取";
        case FindingKind::FreeMapUnreadable: return "全局空闲页映射无法读取";
        case FindingKind::PageClaimedTwice: return "同一页同时属于两个所有者";
        case FindingKind::PageUnowned: return "页既不空闲也不属于任何对象";
        case FindingKind::PageForgotten: return "表的数据页不在其使用映射中";
        case FindingKind::PageOwnerNotTable: return "数据页的所有者不是表";
        case FindingKind::PageNotData: return "使用映射中的页不是该表的数据页";
        case FindingKind::RowTableDamaged: return "数据页的行偏移表已损坏";
        case FindingKind::RowsOverlap: return "同一页上的两行互相重叠";
        case FindingKind::RowUnreadable: return "行无法解码";
        case FindingKind::LongValueBroken: return "备注/OLE 长值的页链已损坏";
        case FindingKind::ValueTooLong: return "值超过列允许的长度";
        case FindingKind::IndexUnreadable: return "索引树已损坏";
        case FindingKind::IndexEntryWithoutRow: return "索引条目指向不存在的行";
        case FindingKind::IndexMissingRow: return "行在索引中没有条目";
        case FindingKind::IndexOutOfOrder: return "索引条目顺序错误";
        case FindingKind::IndexKeyDiffers: return "索引中保存的键与行计算出的键不同";
        case FindingKind::RowCountStale: return "表定义中保存的行数与实际行数不符";
        case FindingKind::AutoNumberStale: return "下一个自动编号值与已有的行冲突";
        case FindingKind::PageContradicted: return "数据页上的行与表的索引矛盾（旧的页或另一表的页）";
        case FindingKind::LongValueForeign: return "备注/OLE 长值存放在另一表的长值页上";
        case FindingKind::CatalogColumnsChanged: return "系统表定义中的列名或列号与 Jet 的不同";
    }
    return "未知问题";
}

}  // namespace

std::string Describe(const Finding& f) {
    std::string text = KindText(f.kind);
    if (!f.table.empty()) text += "：表“" + ToUtf8(f.table) + "”";
    if (!f.index.empty()) text += " 索引“" + ToUtf8(f.index) + "”";
    // Page 0 stands for no page and is left out, while row 0 is a real slot, so the row test
    // compares with -1's side of zero instead.
    if (f.page != 0) text += " 第 " + std::to_string(f.page) + " 页";
    if (f.row >= 0) text += " 第 " + std::to_string(f.row) + " 行";
    if (!f.expected.empty()) text += "，应为 " + f.expected;
    // With expected "3" and seen "5" the line ends "，应为 3，实为 5"; with seen alone it ends "（5）".
    if (!f.seen.empty()) text += (f.expected.empty() ? "（" : "，实为 ") + f.seen + (f.expected.empty() ? "）" : "");
    return text;
}

}  // namespace jet::check
