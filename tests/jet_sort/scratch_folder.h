#pragma once
// A fresh, empty folder for one test, removed with its contents afterwards,
// and a listing of what a test left in it.
#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include <filesystem>
#include <string>
#include <vector>

namespace jet::test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "jet-sort-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) 
            throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string Path() const { return path_.string(); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace jet::test
