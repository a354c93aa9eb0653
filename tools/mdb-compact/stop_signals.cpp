#include "tools/mdb-compact/stop_signals.h"

#include <signal.h>

#include <csignal>

#include <atomic>

namespace mdbcompact {
namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Remember(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

}  // namespace

void CatchStopSignals() {
#ifdef _WIN32
    // Ctrl-C and Ctrl-Break reach the C run time as SIGINT; a handler stays
    // until it is replaced there only for this signal, so set it again.
    std::signal(SIGINT, [](int s) {
        Remember(s);
        std::signal(SIGINT, SIG_DFL);
    });
    std::signal(SIGTERM, Remember);
#else
    struct sigaction action {};
    action.sa_handler = Remember;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes resume: the stop happens at a checkpoint,
    // never as a failed system call in the middle of the work.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopSignal() noexcept { return received.load(); }

}  // namespace mdbcompact
