/*
 * Splits a path at its last separator and puts the temporary file's name in the database's own
 * folder. The folder and name views point into the caller's path and must not outlive it.
 */
#include "compaction/temporary_path.h"

namespace compaction {

std::u16string_view HostPathSeparators() {
#ifdef _WIN32
    return u"\\/:";
#else
    return u"/";
#endif
}

std::u16string_view DirectoryPart(std::u16string_view path, std::u16string_view separators) {
    const size_t last = path.find_last_of(separators);
    // The separator stays with the folder, so a name can be appended directly: "/a/b.mdb" gives
    // "/a/", and a bare "b.mdb" gives an empty folder.
    return last == std::u16string_view::npos ? std::u16string_view() : path.substr(0, last + 1);
}

std::u16string_view FileNamePart(std::u16string_view path, std::u16string_view separators) {
    return path.substr(DirectoryPart(path, separators).size());
}

std::u16string TemporaryPathFor(std::u16string_view databasePath, std::u16string_view separators) {
    std::u16string temporary(DirectoryPart(databasePath, separators));
    temporary += kTemporaryFileName;
    return temporary;
}

bool IsTemporaryFileName(std::u16string_view fileName) {
#ifdef _WIN32
    if (fileName.size() != kTemporaryFileName.size()) return false;
    // Only ASCII letters are folded, so other characters must match exactly.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < fileName.size(); ++i) {
        if (lower(fileName[i]) != lower(kTemporaryFileName[i])) return false;
    }
    return true;
#else
    return fileName == kTemporaryFileName;
#endif
}

}  // namespace compaction
