#pragma once
// Running the independent readers and tools from tests, and temporary folders.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include "tests/support/scratch_folder.h"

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

// Jackcess through the shared JackDump program: the class path of the jar and
// its two Apache Commons libraries (Debian's), or empty when one is missing.
inline std::string JackcessClassPath() {
    const std::string jar = SharedDir() + "/tools/lib/jackcess.jar";
    const std::string lang = "/usr/share/java/commons-lang3.jar";
    const std::string logging = "/usr/share/java/commons-logging.jar";
    for (const std::string& f : {jar, lang, logging})
        if (!fs::exists(f)) return {};
    return jar + ":" + lang + ":" + logging;
}

// Compiles JackDump.java once per test process into `classes`; the command
// that runs it on a file, or empty when Java or Jackcess is missing.
inline std::string JackDumpCommand(const fs::path& classes) {
    const std::string cp = JackcessClassPath();
    if (cp.empty() || RunCommand("command -v javac && command -v java").status != 0) return {};
    if (!fs::exists(classes / "JackDump.class")) {
        fs::create_directories(classes);
        const CommandResult built = RunCommand("javac -nowarn -cp " + Quote(cp) + " -d " + Quote(classes.string()) +
                                               " " + Quote(SharedDir() + "/tools/JackDump.java"));
        if (built.status != 0) return {};
    }
    return "java -Xss16m -Dorg.apache.commons.logging.Log=org.apache.commons.logging.impl.NoOpLog -cp " +
           Quote(cp + ":" + classes.string()) + " JackDump";
}

using TempDir = test_support::ScratchFolder;

}  // namespace jet::test
