#include "jet/check/page_owners.h"

#include <algorithm>

#include "jet/coding/text_codec.h"
#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/tdef.h"
#include "jet/format/usage_map.h"
#include "jet/table/data_page_rows.h"
#include "jet/table/usage_map.h"

namespace jet::check {
namespace {

// Ends the walk along an unnamed definition's next-page links; no visited set is kept there, so a
// looping chain stops only through this limit.
constexpr size_t kMaxDefinitionHops = 64;

// The page hosting a usage map and, for a reference map, its bitmap pages
// are the map's own; with `account`, the pages the map names are accounted
// for too.
void ClaimMap(Database& db, RowPointer where, bool account, PageOwners& owners) {
    if (where.IsZero()) return;
    PageSource& pages = db.Pages();
    if (where.page >= pages.PageCount()) return;
    try {
        // The record is copied out and the view of the host page dropped, so nothing below depends
        // on that view while other pages are read.
        Bytes record;
        {
            const auto host = pages.Page(where.page);
            if (host[0] != data_page::kPageType) return;
            const RowSlot slot = ReadRowSlotForContent(host, db.GetFormat(), where.row, {}, {}, where.page);
            record.assign(host.begin() + slot.start, host.begin() + slot.end);
        }
        // Page 1 hosts the global maps and is the file's own.
        if (where.page != 1) owners.Claim(where.page, {OwnerKind::MapHost});
        // A zero pointer names no bitmap page. The bound keeps each four-byte read inside the
        // record: with 10 bytes from the first pointer on, two pointers are read and the last 2
        // bytes ignored.
        if (!record.empty() && record[0] == usage_map::kReference)
            for (size_t at = usage_map::kReferenceFirstPointer; at + 4 <= record.size(); at += 4)
                if (const PageNumber bitmap = Le32(record, at); bitmap != 0 && bitmap < pages.PageCount())
                    owners.Claim(bitmap, {OwnerKind::MapHost});
        // Comes after the claims above, so the host and bitmap pages stay claimed even if reading
        // the map throws.
        if (account)
            for (PageNumber p : ReadUsageMap(pages, db.GetFormat(), where, {}).pages) owners.Account(p);
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
    }
}

}  // namespace

PageOwners::PageOwners(PageNumber pageCount) : first_(pageCount), accounted_(pageCount) {}

void PageOwners::Claim(PageNumber page, PageOwner owner) {
    if (page >= first_.size()) return;
    // Set ahead of the conflict test, so a page with any claim is left out of Unaccounted.
    accounted_[page] = true;
    PageOwner& first = first_[page];
    if (first.kind == OwnerKind::None) {
        first = owner;
        return;
    }
    // Equality covers kind, table and index. Two maps on one host page are the same owner and no
    // conflict, while the data maps of two tables are different owners.
    if (first == owner) return;
    std::vector<PageOwner>& all = conflicts_[page];
    // The first owner is copied in when the conflict starts. A page claimed as Free and then as
    // data of table 20 lists both, in that order, and a repeat of either adds nothing.
    if (all.empty()) all.push_back(first);
    if (std::find(all.begin(), all.end(), owner) == all.end()) all.push_back(owner);
}

void PageOwners::Account(PageNumber page) {
    if (page < accounted_.size()) accounted_[page] = true;
}

std::vector<PageNumber> PageOwners::Unaccounted() const {
    std::vector<PageNumber> pages;
    for (PageNumber p = 2; p < accounted_.size(); ++p)
        if (!accounted_[p]) pages.push_back(p);
    return pages;
}

void ClaimMappedPages(Database& db, const PageCensus& census, const std::vector<const TableDef*>& tables,
                      PageOwners& owners) {
    PageSource& pages = db.Pages();
    owners.Claim(0, {OwnerKind::File});
    owners.Claim(1, {OwnerKind::File});
    for (PageNumber p : census.freePages) owners.Claim(p, {OwnerKind::Free});
    // Row 0 of page 1 is the global free map. Its pages were claimed just above, so only its
    // bitmap pages are still to be entered.
    ClaimMap(db, RowPointer{1, 0}, false, owners);
    for (const TableDef* def : tables) {
        owners.Claim(def->tdefPage, {OwnerKind::Definition, def->tdefPage});
        for (PageNumber p : def->tdefPages) owners.Claim(p, {OwnerKind::Definition, def->tdefPage});
        if (const auto t = census.tables.find(def->tdefPage); t != census.tables.end())
            for (PageNumber p : t->second.mapped) owners.Claim(p, {OwnerKind::TableData, def->tdefPage});
        // The pages this map names were already claimed as table data from the census, so they are
        // not accounted for again.
        ClaimMap(db, def->ownedPagesMap, false, owners);
        // These pages are normally in the table's owned map too; claiming them here would set each
        // against its own table.
        ClaimMap(db, def->freePagesMap, true, owners);
        for (const RealIndexDef& index : def->realIndexes) ClaimMap(db, index.usedPagesMap, true, owners);
        for (const ColumnDef& c : def->columns) {
            ClaimMap(db, c.longValueOwnedMap, true, owners);
            ClaimMap(db, c.longValueFreeMap, true, owners);
        }
    }
    // What the census reported already is not reported again as owned by nobody.
    for (const auto& [tdef, t] : census.tables)
        for (PageNumber p : t.forgotten) owners.Account(p);
    for (const auto& [owner, strays] : census.strayOwners)
        for (PageNumber p : strays) owners.Account(p);
    // Accounts for the whole chain of each unnamed definition, since the census lists only its
    // first page.
    for (PageNumber first : census.unnamedDefinitions) {
        owners.Account(first);
        PageNumber next = Le32(pages.Page(first), tdef::kNextPage);
        for (size_t hops = 0; next != 0 && next < pages.PageCount() && hops < kMaxDefinitionHops; ++hops) {
            owners.Account(next);
            next = Le32(pages.Page(next), tdef::kNextPage);
        }
    }
}

std::string OwnerText(const PageOwner& owner, const std::vector<const TableDef*>& tables) {
    const TableDef* def = nullptr;
    // Kinds that carry no table leave this at page 0, and their texts below do not use the table
    // name.
    for (const TableDef* d : tables)
        if (d->tdefPage == owner.table) def = d;
    const std::string table = def ? "表“" + ToUtf8(def->name) + "”" : "第 " + std::to_string(owner.table) + " 页的表";
    switch (owner.kind) {
        case OwnerKind::None: break;
        case OwnerKind::File: return "文件头与全局页面映射";
        case OwnerKind::Free: return "全局空闲页映射";
        case OwnerKind::Definition: return table + "的定义";
        case OwnerKind::TableData: return table + "的数据页映射";
        case OwnerKind::MapHost: return "页面使用表";
        case OwnerKind::IndexTree: {
            std::string index = "#" + std::to_string(owner.index);
            // The number stands in when no logical index uses this real index. Several logical
            // indexes may share one, and the first match gives the name.
            if (def)
                for (const LogicalIndexDef& l : def->logicalIndexes)
                    if (l.realIndex == owner.index) {
                        index = ToUtf8(l.name);
                        break;
                    }
            return table + "的索引“" + index + "”";
        }
        case OwnerKind::LongValue: return "备注/OLE 长值";
    }
    return "未知";
}

}  // namespace jet::check
