#pragma once
// Which tables' long values each long-value page holds, from the usage maps
// every memo and OLE column keeps of its pages (Jet 4). A long-value page
// carries no owner of its own ("LVAL" stands where a data page names its
// table), so these maps are the file's only word on whose text a page
// holds: a value read through a page only other tables' columns hold is
// another table's text. (Identical pages in two tables' maps are no such
// evidence: a table Access copied, memo pages and all, has them.)
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

class LongValueOwners {
public:
    // Reads the long-value maps of `tables`. A table whose maps cannot all
    // be read (or a Jet 3 table, which keeps none) gives no evidence. Never
    // throws Error(Damaged).
    static LongValueOwners Read(Database& db, const std::vector<const TableDef*>& tables);

    // The definition page of a table whose columns hold `page`, when the
    // columns of `table` (known) do not hold it; else none.
    std::optional<PageNumber> ForeignOwner(PageNumber page, PageNumber table) const;

    // The same evidence: the same pages held by the same tables.
    bool operator==(const LongValueOwners&) const = default;

private:
    // (page, table whose columns' maps hold it), ascending and unique: a
    // few bytes a page, where a map of sets costs two nodes (a 1 GB file
    // has hundreds of thousands of long-value pages).
    std::vector<std::pair<PageNumber, PageNumber>> holders_;
    std::set<PageNumber> known_;                          // tables whose maps were all read
};

// The pages a long-value field's chunks lie on, as far as the chain can be
// followed (none for an inline value).
std::vector<PageNumber> LongValuePages(Database& db, std::span<const uint8_t> field);

}  // namespace jet::check
