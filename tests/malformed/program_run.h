#pragma once
// One run of the compaction program on a file, as a user runs it, with what
// it cost: its exit status, wall-clock time and peak resident memory (of
// that process alone, from the kernel's accounting). A run still going
// after the limit is killed and reported as a hang.
//
// The peak is the program's own high-water mark (VmHWM), read while it
// runs: the kernel's figure for a finished child (ru_maxrss) also counts
// what the child held between fork and exec, a copy of this process, which
// would make the measurement's own memory the program's.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace malformed {

struct ProgramRun {
    int exit = -1;       // the exit status; -1 for a signal or a hang
    bool hung = false;
    double seconds = 0;
    long peakKilobytes = 0;
};

// The high-water mark of resident memory of `pid` in kilobytes once it runs
// `name` (its command name, as the kernel cuts it); 0 before or after.
inline long ResidentHighWater(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool running = false;
    while (std::getline(status, line)) {
        if (line.rfind("Name:", 0) == 0) {
            std::string shown = line.substr(5);
            shown.erase(0, shown.find_first_not_of(" \t"));
            running = shown == name;
        } else if (running && line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

inline ProgramRun RunProgram(const std::string& program, const std::string& file, std::chrono::seconds limit) {
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            ::dup2(quiet, 0);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
        }
        ::execl(program.c_str(), program.c_str(), "--", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    const std::string name = program.substr(program.find_last_of('/') + 1).substr(0, 15);
    long highWater = 0;
    for (;;) {
        highWater = std::max(highWater, ResidentHighWater(child, name));
        if (::wait4(child, &status, WNOHANG, &usage) != 0) break;
        if (std::chrono::steady_clock::now() - start > limit) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            run.hung = true;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A program gone before it was first seen running: the kernel's figure.
    run.peakKilobytes = highWater > 0 ? highWater : usage.ru_maxrss;
    if (WIFEXITED(status)) run.exit = WEXITSTATUS(status);
    return run;
}

}  // namespace malformed
