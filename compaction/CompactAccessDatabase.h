#pragma once
#include <cstddef>
#include <string>

namespace compaction {

// The sort order the compacted database is written with: Chinese PRC
// (0x0804), what the window always writes, or General (0x0409), which
// mdb-compact --general-sort asks for when a text key has no known Chinese
// PRC code.
enum class SortOrder { ChinesePrc, General };

// What a compaction that succeeded did beyond compacting.
struct CompactionResult {
    // The engine found the database damaged and repaired it: the original
    // is kept at backupPath, and `message` says so for the user.
    bool repaired = false;
    std::u16string backupPath;
    std::u16string message;
    size_t rowsLost = 0;       // with the estimated ones
    size_t rowsEstimated = 0;  // of rowsLost: counted from stored row counts
    size_t valuesLost = 0;
    size_t tablesLost = 0;     // tables lost whole, in no row count
};

// Compacts the Jet database at `path` in place. Returns normally when the
// database has been replaced by its compacted copy; raises
// platform::Exception (or platform::EOleException) otherwise.
CompactionResult CompactAccessDatabase(const std::u16string& path, SortOrder sortOrder = SortOrder::ChinesePrc);

}  // namespace compaction
