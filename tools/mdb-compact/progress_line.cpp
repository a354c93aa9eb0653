/*
 * Turns the engine's progress callbacks into one throttled terminal line and hands a pending stop
 * signal back to it. Begin restarts the clock that Progress measures against, so it must precede
 * each file's compaction; End erases what Progress drew. One mutex guards the file name, times and
 * shown flag across these three.
 */
#include "tools/mdb-compact/progress_line.h"

#include <algorithm>

#include "tools/mdb-compact/stop_signals.h"

namespace mdbcompact {
namespace {

using engine::CompactionPhase;

// Quick compactions finish without a line; slow ones redraw a few times a second.
constexpr auto kQuietStart = std::chrono::milliseconds(1000);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

const char* PhaseName(CompactionPhase phase) {
    switch (phase) {
        case CompactionPhase::Reading: return "读取";
        case CompactionPhase::Writing: return "写入";
        case CompactionPhase::Checking: return "校验";
    }
    return "";
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal) : terminal_(terminal) {}

void ProgressLine::Begin(const std::string& file) {
    const std::lock_guard lock(mutex_);
    file_ = file;
    started_ = Clock::now();
    shown_ = false;
}

void ProgressLine::End() {
    const std::lock_guard lock(mutex_);
    if (!shown_ || terminal_ == nullptr) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

int ProgressLine::Percent(CompactionPhase phase, uint64_t done, uint64_t total) {
    // A zero total counts as no progress, which avoids dividing by zero; done beyond total is
    // capped at 1.
    const double share = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    double percent = 0;
    switch (phase) {
        case CompactionPhase::Reading: percent = 5 * share; break;
        // With 50 of 200 rows, share is 0.25 and the result 5 + 21.25, cut to 26.
        case CompactionPhase::Writing: percent = 5 + 85 * share; break;
        case CompactionPhase::Checking: percent = 90 + 10 * share; break;
    }
    return std::min(99, static_cast<int>(percent));
}

void ProgressLine::Progress(CompactionPhase phase, uint64_t done, uint64_t total) noexcept {
    // Needs no lock: terminal_ is set only in the constructor.
    if (terminal_ == nullptr) return;
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // drawn_ may still hold the previous file's time, so it counts only once shown_ is true.
    if (now - started_ < kQuietStart || (shown_ && now - drawn_ < kRedrawEvery)) return;
    // Erasing after the text removes the tail of a longer earlier line.
    std::fprintf(terminal_, "\r%s: %s %d%%\033[K", file_.c_str(), PhaseName(phase), Percent(phase, done, total));
    std::fflush(terminal_);
    drawn_ = now;
    shown_ = true;
}

bool ProgressLine::StopRequested() const noexcept { return StopSignal() != 0; }

}  // namespace mdbcompact
