#pragma once
// The shape of one index tree beyond what the index reader needs to stream
// its entries: each node entry bounds its child's entries (a child that
// holds entries outside its slot belongs to another tree), level bytes say
// how high a page stands above the leaves, sibling links at node levels
// point to pages of the same level and back, and every page of the tree is
// one the index's own usage map holds.
#include <string>
#include <vector>

#include "jet/check/finding.h"
#include "jet/database/database.h"
#include "jet/table/table_def.h"

namespace jet::check {

struct IndexTreeAudit {
    std::vector<PageNumber> pages;  // every page of the tree, in walk order
    std::vector<Finding> findings;  // IndexUnreadable, naming the page and what is wrong
};

// Walks the tree of `index` (of table `def`, named `name` in findings) once
// more, each page decoded whole. Meant for a tree the index reader has read
// without error; still bounded by depth and by pages seen, and never throws
// Error(Damaged): a page it cannot decode ends the walk below it.
IndexTreeAudit AuditIndexTree(Database& db, const TableDef& def, const RealIndexDef& index, const std::u16string& name);

}  // namespace jet::check
