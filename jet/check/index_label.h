#pragma once
// The name the check gives an index in its findings.
#include <string>

#include "jet/table/table_def.h"

namespace jet::check {

// The name of the first logical index built on `index`, or "#N" with the
// index's whole ordinal when no logical index uses it (N = 12 gives "#12").
std::u16string IndexLabel(const TableDef& def, const RealIndexDef& index);

}  // namespace jet::check
