#pragma once
// The last step of a compaction: the file just written is read back with
// the engine's own reader before anyone is told it succeeded.
#include <cstddef>
#include <map>
#include <string>

namespace jet {
class Database;
}

namespace engine {

// Checks that the file at `compactedPath` opens, holds the same tables as
// `source` (by name) with the same numbers of rows, and that each of its
// indexes has one entry for every row it covers. Raises jet::Error(Damaged)
// saying what differs. Return the number of tables checked.
size_t CheckCompactedFile(jet::Database& source, const std::string& compactedPath);
// The same against the rows a repair wrote, by table name: a repaired file
// holds what could be read, not what the damaged source claims.
size_t CheckCompactedFile(const std::map<std::u16string, size_t>& expected, const std::string& compactedPath);

}  // namespace engine
