#pragma once
#include <cstddef>
#include <string>

#include "compaction/repair_summary.h"

namespace compaction {

// The sort order the compacted database is written with: Chinese PRC
// (0x0804), what the window always writes, or General (0x0409), which
// mdb-compact --general-sort asks for when a text key has no known Chinese
// PRC code.
enum class SortOrder { ChinesePrc, General };

// What a compaction that succeeded did beyond compacting.
struct CompactionResult {
    // The engine found the database damaged and repaired it: the original
    // is kept at backupPath, and `repair` holds what was lost and mended
    // (RepairedMessage says it for the user).
    bool repaired = false;
    std::u16string backupPath;
    RepairSummary repair;
};

// Compacts the Jet database at `path` in place. Returns normally when the
// database has been replaced by its compacted copy; raises
// platform::Exception (or platform::EOleException) otherwise.
CompactionResult CompactAccessDatabase(const std::u16string& path, SortOrder sortOrder = SortOrder::ChinesePrc);

}  // namespace compaction
