#pragma once
// One run of the compaction program on a file, as a user runs it, with what
// it cost: its exit status, wall-clock time and peak resident memory (of
// that process alone, from the kernel's accounting). A run still going
// after the limit is killed and reported as a hang.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace malformed {

struct ProgramRun {
    int exit = -1;       // the exit status; -1 for a signal or a hang
    bool hung = false;
    double seconds = 0;
    long peakKilobytes = 0;
};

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
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > limit) {
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            run.hung = true;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) run.exit = WEXITSTATUS(status);
    return run;
}

}  // namespace malformed
