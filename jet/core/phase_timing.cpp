#include "jet/core/phase_timing.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace jet::timing {
namespace {

constexpr size_t kPhases = static_cast<size_t>(Phase::Count);

int64_t WallNow() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// std::clock is the process's CPU time where the benchmark runs (glibc).
int64_t CpuNow() noexcept {
    return static_cast<int64_t>(static_cast<double>(std::clock()) * (1e9 / CLOCKS_PER_SEC));
}

// The tally lives as long as the process and reports from its destructor,
// after everything timed has ended.
class Tally {
public:
    Tally() {
        const char* path = std::getenv("AC_PHASE_TIMES");
        if (path != nullptr && *path != '\0') {
            path_ = path;
            enabled_ = true;
        }
    }
    ~Tally() {
        if (!enabled_) return;
        std::FILE* out = std::fopen(path_.c_str(), "a");
        if (out == nullptr) return;
        for (size_t p = 0; p < kPhases; ++p) {
            const uint64_t times = times_[p].load();
            if (times == 0) continue;
            std::fprintf(out, "%s\t%.6f\t%.6f\t%llu\n", PhaseName(static_cast<Phase>(p)), static_cast<double>(wall_[p].load()) / 1e9,
                         static_cast<double>(cpu_[p].load()) / 1e9, static_cast<unsigned long long>(times));
        }
        std::fclose(out);
    }
    bool Enabled() const noexcept { return enabled_; }
    void Add(Phase phase, int64_t wall, int64_t cpu) noexcept {
        wall_[static_cast<size_t>(phase)] += wall;
        cpu_[static_cast<size_t>(phase)] += cpu;
    }
    void Count(Phase phase) noexcept { ++times_[static_cast<size_t>(phase)]; }

private:
    bool enabled_ = false;
    std::string path_;
    std::array<std::atomic<int64_t>, kPhases> wall_{};
    std::array<std::atomic<int64_t>, kPhases> cpu_{};
    std::array<std::atomic<uint64_t>, kPhases> times_{};
};

Tally& TheTally() {
    static Tally tally;
    return tally;
}

thread_local PhaseScope* innermost = nullptr;

}  // namespace

const char* PhaseName(Phase phase) noexcept {
    switch (phase) {
        case Phase::Open: return "open";
        case Phase::PreCheck: return "pre-check";
        case Phase::Learning: return "learning";
        case Phase::Repair: return "repair-read";
        case Phase::SetAside: return "set-aside";
        case Phase::OutputCheck: return "output-check";
        case Phase::Ordering: return "ordering";
        case Phase::Rows: return "rows";
        case Phase::Indexes: return "indexes";
        case Phase::Finishing: return "finishing";
        case Phase::Verification: return "verification";
        case Phase::Sync: return "sync";
        case Phase::Replace: return "replace";
        case Phase::Count: break;
    }
    return "?";
}

bool Enabled() noexcept { return TheTally().Enabled(); }

PhaseScope::PhaseScope(Phase phase) noexcept : phase_(phase), on_(Enabled()) {
    if (!on_) return;
    outer_ = innermost;
    if (outer_ != nullptr) outer_->Charge();
    innermost = this;
    TheTally().Count(phase_);
    wallMark_ = WallNow();
    cpuMark_ = CpuNow();
}

PhaseScope::~PhaseScope() {
    if (!on_) return;
    Charge();
    innermost = outer_;
    if (outer_ != nullptr) {
        // The outer phase goes on from here.
        outer_->wallMark_ = WallNow();
        outer_->cpuMark_ = CpuNow();
    }
}

void PhaseScope::Charge() noexcept {
    const int64_t wall = WallNow(), cpu = CpuNow();
    TheTally().Add(phase_, wall - wallMark_, cpu - cpuMark_);
    wallMark_ = wall;
    cpuMark_ = cpu;
}

}  // namespace jet::timing
