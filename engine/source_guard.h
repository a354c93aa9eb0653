#pragma once
// Keeps other programs, and other compactions, away from a source database
// while it is being read.
#include <string>

namespace engine {

// The lock file Jet keeps beside an open database: the database's name with
// its extension replaced by ".ldb" (or ".ldb" appended when it has none).
std::string LockFilePath(const std::string& databasePath);

class SourceGuard {
public:
    // Refuses (jet::Error InUse) when another program holds the database
    // open through its lock file or a record lock on the database itself,
    // or another compaction holds it. A lock
    // file that nobody holds is a leftover of a program that ended without
    // cleaning up, and does not stand in the way, as with Jet itself.
    explicit SourceGuard(const std::string& databasePath);
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;
    ~SourceGuard();

private:
    int fd_ = -1;
};

}  // namespace engine
