#pragma once
#include <cstddef>
#include <string>

namespace compaction {

// What a compaction that succeeded did beyond compacting.
struct CompactionResult {
    // The engine found the database damaged and repaired it: the original
    // is kept at backupPath, and `message` says so for the user.
    bool repaired = false;
    std::u16string backupPath;
    std::u16string message;
    size_t rowsLost = 0;
    size_t valuesLost = 0;
};

// Compacts the Jet database at `path` in place. Returns normally when the
// database has been replaced by its compacted copy; raises
// platform::Exception (or platform::EOleException) otherwise.
CompactionResult CompactAccessDatabase(const std::u16string& path);

}  // namespace compaction
