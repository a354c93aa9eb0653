#pragma once
// A fresh folder under the Windows temporary folder, removed with its
// contents at the end; paths in the tool's UTF-16 with backslashes, files
// written and read through the wide API.
#include <string>
#include <string_view>

namespace windows_tests {

class ScratchFolder {
public:
    // `name` becomes part of the folder's own name, so a test can put
    // Chinese, blanks or ";" into every path it makes.
    explicit ScratchFolder(std::u16string_view name = u"ac-test");
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::u16string& Path() const { return path_; }  // ends without a separator
    std::u16string Child(std::u16string_view name) const { return path_ + u"\\" + std::u16string(name); }

private:
    std::u16string path_;
};

void WriteFile(const std::u16string& path, std::string_view content);
// The file's bytes; "<missing>" when it cannot be opened.
std::string ReadFile(const std::u16string& path);
bool IsFolder(const std::u16string& path);
void MakeFolder(const std::u16string& path);

}  // namespace windows_tests
