/*
 * Turns the scratch folder's paths into UTF-16 and back through UTF-8, and reads and writes whole
 * files in binary mode, so their bytes stay unchanged.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/text/utf16.h"

namespace test_support {

TempFolder::TempFolder() = default;

TempFolder::~TempFolder() = default;

std::u16string TempFolder::Child(std::u16string_view name) const {
    std::u16string result = platform::text::FromUtf8(Path().string());
    result += u'/';
    result += name;
    return result;
}

std::filesystem::path NativePath(const std::u16string& path) { return platform::text::ToUtf8(path); }

// Replaces existing content. The folder must already exist, or the open fails and this throws.
void WriteFile(const std::u16string& path, std::string_view content) {
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + NativePath(path).string());
}

// An empty file and a missing one give the same result.
std::string ReadFile(const std::u16string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
