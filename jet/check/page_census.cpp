#include "jet/check/page_census.h"

#include <algorithm>
#include <set>

#include "jet/core/error.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/format/tdef.h"
#include "jet/io/damage.h"
#include "jet/table/usage_map.h"

namespace jet::check {

std::vector<PageNumber> TablePages::RowPages() const {
    std::vector<PageNumber> all = mapped;
    all.insert(all.end(), forgotten.begin(), forgotten.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

bool PageCensus::IsFree(PageNumber p) const { return std::binary_search(freePages.begin(), freePages.end(), p); }

PageCensus TakePageCensus(Database& db, const std::vector<const TableDef*>& tables) {
    PageCensus census;
    PageSource& pages = db.Pages();
    const Format& format = db.GetFormat();
    try {
        census.freePages = ReadGlobalFreeMap(pages, format).pages;
        census.freeMapReadable = true;
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
    }
    std::map<PageNumber, std::vector<PageNumber>> claims;
    std::set<PageNumber> definitionPages;
    for (const TableDef* def : tables) {
        TablePages& t = census.tables[def->tdefPage];
        t.tdef = def->tdefPage;
        definitionPages.insert(def->tdefPages.begin(), def->tdefPages.end());
        definitionPages.insert(def->tdefPage);
        try {
            UsageMap map = ReadUsageMap(pages, format, def->ownedPagesMap, TableObjectName(def->name, def->tdefPage));
            t.mapped = std::move(map.pages);
            if (map.firstPastEnd != 0) t.mapped.push_back(map.firstPastEnd);
            t.mapReadable = true;
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            t.mapError = e.what();
        }
        for (PageNumber p : t.mapped) claims[p].push_back(def->tdefPage);
    }
    for (auto& [page, owners] : claims)
        if (owners.size() > 1) census.claimedTwice[page] = owners;

    for (PageNumber p = 1; p < pages.PageCount(); ++p) {
        const auto page = pages.Page(p);
        if (page[0] == tdef::kPageType) {
            // A definition page is the first of its chain unless another
            // definition continues onto it; only first pages name a table.
            if (!definitionPages.count(p) && !census.IsFree(p)) census.unnamedDefinitions.push_back(p);
            continue;
        }
        if (page[0] != data_page::kPageType) continue;
        const PageNumber owner = Le32(page, data_page::kOwner);
        // Page 1 (the global maps), usage-map hosts and long-value pages
        // name no table.
        if (p == 1 || owner == 0 || std::equal(long_value::kOwnerTag.begin(), long_value::kOwnerTag.end(), page.begin() + 4))
            continue;
        const auto table = census.tables.find(owner);
        if (table == census.tables.end()) {
            // A dropped table's pages go back to the free map.
            if (!census.IsFree(p)) census.strayOwners[owner].push_back(p);
            continue;
        }
        const auto claim = claims.find(p);
        if (claim != claims.end()) continue;  // mapped (by this table, or claimed by another)
        if (census.IsFree(p)) continue;       // released: its rows were deleted with it
        table->second.forgotten.push_back(p);
    }
    // A definition chain continues onto pages that look like first pages;
    // those named by an unnamed first page's chain are not tables either.
    std::set<PageNumber> continuations;
    for (PageNumber first : census.unnamedDefinitions) {
        PageNumber next = Le32(pages.Page(first), tdef::kNextPage);
        for (size_t hops = 0; next != 0 && next < pages.PageCount() && hops < 64; ++hops) {
            continuations.insert(next);
            next = Le32(pages.Page(next), tdef::kNextPage);
        }
    }
    std::erase_if(census.unnamedDefinitions, [&](PageNumber p) { return continuations.count(p) != 0; });
    return census;
}

}  // namespace jet::check
