#pragma once
// Which indexes hold keys this engine computes exactly, so that a stored
// key can be set against the key recomputed from its row.
#include <optional>
#include <vector>

#include "jet/database/database.h"
#include "jet/keys/index_key.h"
#include "jet/table/table_def.h"

namespace jet::check {

// The key columns of `index`, when its keys are ones this engine computes
// exactly (Jet 4, General legacy or Chinese PRC text, no memo), with the
// positions of their columns in the definition; else none.
std::optional<std::vector<keys::KeyColumn>> RecomputableKey(const Database& db, const TableDef& def,
                                                            const RealIndexDef& index, std::vector<size_t>& positions);

// The name the user knows an index by: its first logical index's.
std::u16string IndexName(const TableDef& def, const RealIndexDef& index);

}  // namespace jet::check
