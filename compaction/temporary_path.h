#pragma once
// Where the engine writes the compacted copy: a fixed name beside the
// database, so the final replacement is a rename within one folder.
#include <string>
#include <string_view>

namespace compaction {

inline constexpr std::u16string_view kTemporaryFileName = u"EFTemp.~mdb";

// The characters that end a folder name in a path on this host: "\", "/"
// and ":" on Windows, "/" elsewhere.
std::u16string_view HostPathSeparators();

// The path up to and including its last separator; empty when it has none.
std::u16string_view DirectoryPart(std::u16string_view path, std::u16string_view separators = HostPathSeparators());

// The part after the directory part: the file's own name.
std::u16string_view FileNamePart(std::u16string_view path, std::u16string_view separators = HostPathSeparators());

// The directory part of `databasePath` followed by kTemporaryFileName.
std::u16string TemporaryPathFor(std::u16string_view databasePath,
                                std::u16string_view separators = HostPathSeparators());

// Whether `fileName` is the temporary name, compared the way the host's
// file system compares names (ignoring ASCII case on Windows).
bool IsTemporaryFileName(std::u16string_view fileName);

}  // namespace compaction
