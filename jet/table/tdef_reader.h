#pragma once
// Parsing table definitions from TDEF pages.
#include <string>

#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet {

// Reads the TDEF starting at `page` (following continuation pages with cycle
// detection) and parses columns, names and index blocks. Throws
// Error(Damaged) naming the table and page on any inconsistency.
TableDef ReadTableDef(PageSource& pages, const Format& format, PageNumber page, std::u16string name = {});

}  // namespace jet
