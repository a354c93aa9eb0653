#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away. Paths come back in the tool's UTF-16.
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/scratch_folder.h"

namespace test_support {

class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return folder_.Path(); }
    // The folder's path, "/", then `name` (which may itself hold folders).
    std::u16string Child(std::u16string_view name) const;

private:
    ScratchFolder folder_;
};

// Whole-file helpers on UTF-16 names; ReadFile gives "" for a missing file.
void WriteFile(const std::u16string& path, std::string_view content);
std::string ReadFile(const std::u16string& path);
std::filesystem::path NativePath(const std::u16string& path);

}  // namespace test_support
