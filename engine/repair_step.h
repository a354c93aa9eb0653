#pragma once
// The compaction of a damaged source: the rebuild with repair, its output
// written and checked harder than a plain compaction's (the integrity check
// on top of the read-back), since the source could not be trusted.
#include <cstddef>
#include <map>
#include <string>

#include "jet/check/finding.h"
#include "jet/database/database.h"
#include "jet/rebuild/database_rebuilder.h"

namespace engine {

// Writes the repaired copy of `source` to `destination` (created
// exclusively) and checks it; the caller syncs it. Throws jet::Error: the
// reader's when nothing usable remains, Damaged when the written copy does
// not pass its check. `checked`: the integrity check's report on `source`,
// when the caller has it.
void WriteRepairedCopy(jet::Database& source, const jet::RebuildOptions& options, const std::string& destination,
                       const jet::check::CheckReport* checked = nullptr);

// The checks of a written repaired copy: it holds `rowCounts` rows per table
// (by name) and passes the integrity check. A copy that fails either is
// removed before the Damaged error (or the reader's) goes on.
void CheckRepairedCopy(const std::map<std::u16string, size_t>& rowCounts, const std::string& destination);

}  // namespace engine
