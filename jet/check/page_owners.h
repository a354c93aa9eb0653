#pragma once
// Every page of a file set against what holds it: the file's own pages (0
// and 1, the global map's bitmap pages), the global free map, each table's
// definition chain and data pages, the pages that host usage maps and their
// bitmap pages, index trees and long-value chunks. A page two of them hold is
// claimed twice; a page none of them accounts for is owned by nobody.
#include <map>
#include <string>
#include <vector>

#include "jet/check/page_census.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

enum class OwnerKind : uint8_t { None, File, Free, Definition, TableData, MapHost, IndexTree, LongValue };

struct PageOwner {
    OwnerKind kind = OwnerKind::None;
    PageNumber table = 0;  // definition page (Definition, TableData, IndexTree)
    uint32_t index = 0;    // real index number (IndexTree)
    bool operator==(const PageOwner&) const = default;
};

class PageOwners {
public:
    explicit PageOwners(PageNumber pageCount);

    // A page `owner` holds alone (pages past the file's end are ignored).
    void Claim(PageNumber page, PageOwner owner);
    // A page something accounts for without holding it alone: a map of pages
    // with free space, an index's or a long-value column's map, a page the
    // census reported already.
    void Account(PageNumber page);

    // Pages held by more than one owner, with every owner that claimed them.
    const std::map<PageNumber, std::vector<PageOwner>>& Conflicts() const { return conflicts_; }
    // Pages from 2 on that nothing claims or accounts for, ascending.
    std::vector<PageNumber> Unaccounted() const;

private:
    std::vector<PageOwner> first_;
    std::vector<bool> accounted_;
    std::map<PageNumber, std::vector<PageOwner>> conflicts_;
};

// Claims what the file's maps and definitions say: pages 0 and 1, the global
// free map's pages and its bitmap pages, each table's definition chain and
// mapped data pages, the host and bitmap pages of every usage map the
// definitions name, and accounts for the pages of the tables' free-space,
// index and long-value maps and for what the census reported (forgotten
// pages, stray owners, unnamed definitions). Never throws Error(Damaged).
void ClaimMappedPages(Database& db, const PageCensus& census, const std::vector<const TableDef*>& tables,
                      PageOwners& owners);

// "表“name”的数据页" and the like, for findings.
std::string OwnerText(const PageOwner& owner, const std::vector<const TableDef*>& tables);

}  // namespace jet::check
