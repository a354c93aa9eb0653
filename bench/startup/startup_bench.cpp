// startup-bench [--repeat N] -- PROGRAM [ARG...]
// Time from starting PROGRAM to its first top-level window being mapped on
// the X display in $DISPLAY (an Xvfb server with no window manager, so the
// window is a direct child of the root). It watches the root window's
// structure events from outside, so the program carries no timing code.
// Runs once to warm the cache, then N times (default 3), ending the program
// after each map; prints each time and the median in milliseconds.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the child's window maps, or a negative number when it
// exits or takes longer than the limit.
// The size of the last window seen mapped, printed so that a reader can tell
// it is the program's main window and not some helper window.
int mappedWidth = 0, mappedHeight = 0;

double TimeToMap(Display* display, char** command) {
    XSync(display, True);  // drop events left from an earlier run
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(command[0], command);
        ::_exit(127);
    }
    double ms = -1;
    const int fd = ConnectionNumber(display);
    while (ms < 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, event.xmap.window, &attributes)) {
                    mappedWidth = attributes.width;
                    mappedHeight = attributes.height;
                }
                break;
            }
        }
        if (ms >= 0) break;
        if (::waitpid(child, nullptr, WNOHANG) == child) return -2;
        if (Clock::now() - start > std::chrono::seconds(20)) break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 20000};
        ::select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--repeat") == 0) {
        repeat = std::max(1, std::atoi(argv[first + 1]));
        first += 2;
    }
    if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        std::fputs("usage: startup-bench [--repeat N] -- PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("startup-bench: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<double> times;
    for (int run = 0; run <= repeat; ++run) {
        const double ms = TimeToMap(display, argv + first);
        if (ms < 0) {
            std::fprintf(stderr, "startup-bench: %s %s\n", argv[first],
                         ms == -2 ? "exited before showing a window" : "showed no window within 20 s");
            XCloseDisplay(display);
            return 1;
        }
        if (run > 0) times.push_back(ms);  // run 0 warms the cache
    }
    XCloseDisplay(display);
    std::printf("runs (ms):");
    for (double t : times) std::printf(" %.1f", t);
    std::sort(times.begin(), times.end());
    std::printf("\nmedian: %.1f ms (window %dx%d)\n", times[times.size() / 2], mappedWidth, mappedHeight);
    return 0;
}
