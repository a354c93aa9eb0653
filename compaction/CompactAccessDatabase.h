#pragma once
#include <string>

namespace compaction {

// Compacts the Jet database at `path` in place. Returns normally when the
// database has been replaced by its compacted copy; raises
// platform::Exception (or platform::EOleException) otherwise.
void CompactAccessDatabase(const std::u16string& path);

}  // namespace compaction
