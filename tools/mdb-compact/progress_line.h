#pragma once
// The progress line on a terminal: for a compaction that has run longer than
// about a second, "FILE: 写入 42%" on standard error, redrawn in place and
// wiped before the file's result is printed. Nothing is drawn when standard
// error is not a terminal. It is also the engine's monitor, through which a
// stop signal reaches the compaction.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/compaction_monitor.h"

namespace mdbcompact {

class ProgressLine final : public engine::CompactionMonitor {
public:
    // `terminal` receives the line; null draws nothing.
    explicit ProgressLine(std::FILE* terminal);

    // A new file's compaction starts now.
    void Begin(const std::string& file);
    // Wipes the line, if one is shown, before the result is printed.
    void End();

    void Progress(engine::CompactionPhase phase, uint64_t done, uint64_t total) noexcept override;
    bool StopRequested() const noexcept override;

    // The whole run as a share in percent: reading 0-5, writing 5-90
    // (by rows), checking 90-100 (by tables); never 100 before the end.
    static int Percent(engine::CompactionPhase phase, uint64_t done, uint64_t total);

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* terminal_;
    std::mutex mutex_;
    std::string file_;
    Clock::time_point started_{};
    Clock::time_point drawn_{};
    bool shown_ = false;
};

}  // namespace mdbcompact
