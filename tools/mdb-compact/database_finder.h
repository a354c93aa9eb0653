#pragma once
// The databases under a folder for mdb-compact -r: every regular file whose
// header is an Access database's (Jet 3, Jet 4, and ACE so that the
// compaction can refuse it with its reason), whatever its name, since web
// sites rename them (.asp, .asa, .asp1). Symbolic links are not followed,
// and the compaction's own temporary copies are left alone. The list is
// made before anything is compacted, so the backups the run keeps are not
// in it.
#include <filesystem>
#include <string>
#include <vector>

namespace mdbcompact {

struct FoundDatabases {
    std::vector<std::string> files;  // in the operand's spelling, folder by folder, sorted
    std::vector<std::string> unreadable;  // "“folder”：reason" for each folder that could not be listed
};

// `folder` and the names returned are as the program shows them (argv's
// bytes on POSIX, UTF-8 on Windows).
FoundDatabases FindDatabases(const std::string& folder);

// A name as the program shows it, as a path of the file system.
std::filesystem::path OperandPath(const std::string& shown);

// Whether `operand` names a folder (not through a symbolic link's target
// being refused: an operand that is a link to a folder is the user's choice).
bool IsFolder(const std::string& operand);

}  // namespace mdbcompact
