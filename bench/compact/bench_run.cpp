// bench-run [--log FILE] -- COMMAND [ARG...]
// Runs COMMAND once and prints "SECONDS PEAK_KIB STATUS CPU_SECONDS": its
// wall-clock time from fork to exit, the peak resident memory of the child
// (from wait4's resource usage, so the measuring process is not counted),
// its exit status (128 + signal when killed) and the CPU time (user and
// system) of the child and the children it waited for. The child's output goes to FILE
// (default /dev/null), so that the figures are the only thing printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string log = "/dev/null";
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--log") == 0) {
        log = argv[first + 1];
        first += 2;
    }
    if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        std::fputs("usage: bench-run [--log FILE] -- COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        std::perror(log.c_str());
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execvp(argv[first], argv + first);
        std::perror(argv[first]);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    std::printf("%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, code, cpu(usage.ru_utime) + cpu(usage.ru_stime));
    return 0;
}
