#pragma once
// The original of a repaired database, kept beside it under the name Access
// gives its own copy: <name>_Backup<ext>, then <name>_Backup1<ext>, ... when
// taken.
#include <string>

namespace compaction {

// The first free backup name for `database` (its extension kept; ".mdb"
// when it has none).
std::u16string BackupNameCandidate(const std::u16string& database, int attempt);

// Keeps the file at `database` under the first free backup name (a second
// name for the same file where the file system allows it, else a copy) and
// returns that name. Raises platform::Exception when neither can be made.
std::u16string KeepBackup(const std::u16string& database);

}  // namespace compaction
