#pragma once
// Running the independent readers and tools from tests, and temporary folders.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace jet::test {

namespace fs = std::filesystem;

struct CommandResult {
    int status = -1;
    std::string out;
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return r;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string SharedDir() { return AC_SHARED_DIR; }

inline std::string MdbReaderDir() {
    if (const char* env = std::getenv("MDB_READER_DIR")) return env;
    return (fs::path(AC_SOURCE_DIR) / ".deps/oracle-js/node_modules/mdb-reader").string();
}

inline bool HaveMdbReader() {
    return RunCommand("command -v node").status == 0 && fs::exists(fs::path(MdbReaderDir()) / "package.json");
}
inline bool HaveMdbtools() { return RunCommand("command -v mdb-export").status == 0; }

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "jet_write_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path File(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

}  // namespace jet::test
