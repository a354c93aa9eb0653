#pragma once
// Where a compaction's time goes. When the environment variable
// AC_PHASE_TIMES names a file, every timed phase adds its wall-clock and
// process CPU seconds to a tally that is appended to that file, one line a
// phase ("phase<TAB>wall<TAB>cpu<TAB>times"), when the process ends. Without
// it a scope costs one test of a flag. Timing only watches: nothing written
// depends on it.
//
// Scopes nest on a thread: an inner phase's time is its own, not its
// outer phase's as well, so the tally adds up to the time of the timed work.
// CPU is the whole process's while the phase runs, its helper threads
// included.
#include <cstdint>

namespace jet::timing {

enum class Phase : uint8_t {
    Open,          // opening the source and reading its catalog
    PreCheck,      // the integrity check that decides between compaction and repair
    Learning,      // reading ideograph codes off the source's indexes
    Repair,        // repair's own reading of a damaged source
    SetAside,      // repair reading a table's rows again for those it cannot hold
    OutputCheck,   // the integrity check of a repaired copy
    Ordering,      // finding or making a table's primary-key order
    Rows,          // rows and long values onto pages
    Indexes,       // sorting index entries and writing the trees
    Finishing,     // usage maps, definitions, the header and the last page writes
    Verification,  // reading the output back against the source
    Sync,          // waiting for the output to reach the disk
    Replace,       // putting the output in the database's place
    Count
};

const char* PhaseName(Phase phase) noexcept;

// True when the tally is kept (AC_PHASE_TIMES is set).
bool Enabled() noexcept;

class PhaseScope {
public:
    explicit PhaseScope(Phase phase) noexcept;
    ~PhaseScope();
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

private:
    void Charge() noexcept;  // the time since the last mark goes to this phase

    Phase phase_;
    bool on_;
    PhaseScope* outer_ = nullptr;
    int64_t wallMark_ = 0;  // nanoseconds
    int64_t cpuMark_ = 0;
};

}  // namespace jet::timing
