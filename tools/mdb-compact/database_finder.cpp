#include "tools/mdb-compact/database_finder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "compaction/temporary_path.h"
#include "jet/database/header_info.h"
#include "platform/text/utf16.h"
#include "system/errno_reason.h"

namespace mdbcompact {
namespace {

namespace fs = std::filesystem;

std::string ShownOf(const fs::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

bool StartsLikeADatabase(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<char, jet::kAccessHeaderBytes> bytes{};
    if (!in.read(bytes.data(), bytes.size())) return false;
    return jet::HasAccessHeader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool IsOwnTemporaryFile(const fs::path& file) {
    return compaction::IsTemporaryFileName(platform::text::FromUtf8(ShownOf(file.filename())));
}

}  // namespace

fs::path OperandPath(const std::string& shown) {
#ifdef _WIN32
    return fs::path(std::u8string(shown.begin(), shown.end()));
#else
    return fs::path(shown);
#endif
}

bool IsFolder(const std::string& operand) {
    std::error_code error;
    return fs::is_directory(OperandPath(operand), error);
}

FoundDatabases FindDatabases(const std::string& folder) {
    FoundDatabases found;
    std::error_code error;
    // Links are neither followed into folders nor taken as files: a link
    // could lead out of the tree or to a database met twice.
    fs::recursive_directory_iterator walk(OperandPath(folder), fs::directory_options::none, error);
    const fs::recursive_directory_iterator end;
    if (error) {
        found.unreadable.push_back("“" + folder + "”：" + sys::ErrnoReason(error.default_error_condition().value()));
        return found;
    }
    while (walk != end) {
        const fs::directory_entry& entry = *walk;
        std::error_code status;
        if (!entry.is_symlink(status) && entry.is_regular_file(status) && !IsOwnTemporaryFile(entry.path()) &&
            StartsLikeADatabase(entry.path()))
            found.files.push_back(ShownOf(entry.path()));
        walk.increment(error);
        if (error) {
            // An unreadable folder is named; the walk goes on past it.
            found.unreadable.push_back("“" + ShownOf(entry.path()) + "”：" + sys::ErrnoReason(error.default_error_condition().value()));
            error.clear();
        }
    }
    std::sort(found.files.begin(), found.files.end());
    return found;
}

}  // namespace mdbcompact
