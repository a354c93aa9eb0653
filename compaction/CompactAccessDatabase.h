#pragma once
#include <string>

namespace compaction {

// The sort order the compacted database is written with: Chinese PRC
// (0x0804), what the window always writes, or General (0x0409), which
// mdb-compact --general-sort asks for when a text key has no known Chinese
// PRC code.
enum class SortOrder { ChinesePrc, General };

// Compacts the Jet database at `path` in place. Returns normally when the
// database has been replaced by its compacted copy; raises
// platform::Exception (or platform::EOleException) otherwise.
void CompactAccessDatabase(const std::u16string& path, SortOrder sortOrder = SortOrder::ChinesePrc);

}  // namespace compaction
