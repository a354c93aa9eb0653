#pragma once
// What a program that runs compactions may watch and stop. One monitor for
// the whole process, set by the program (mdb-compact sets one for its
// progress line and its Ctrl-C; the window sets none and so sees no change).
// The engine calls it at checkpoints between units of work: it never stops
// in the middle of a write, and a stopped compaction removes its destination
// like any other failed one.
#include <cstdint>
#include <exception>

namespace engine {

enum class CompactionPhase {
    Reading,   // the source's catalog, definitions and sort keys
    Writing,   // the compacted copy, rows then indexes
    Checking,  // the copy read back and compared with the source
};

class CompactionMonitor {
public:
    // `done` of about `total` units of `phase` (rows when writing, tables
    // when checking; total may be 0 when unknown). Called often and from
    // the engine's threads: it must be quick, thread-safe and not throw.
    virtual void Progress(CompactionPhase phase, uint64_t done, uint64_t total) noexcept = 0;
    // True once the compaction should stop; it then fails with E_ABORT.
    virtual bool StopRequested() const noexcept = 0;

protected:
    ~CompactionMonitor() = default;
};

// The monitor the following compactions report to; null for none. The
// caller keeps it alive until it sets another or null.
void SetCompactionMonitor(CompactionMonitor* monitor) noexcept;

// Raised at a checkpoint when the monitor asked to stop.
struct CompactionStopped : std::exception {
    const char* what() const noexcept override { return "compaction stopped"; }
};

// The engine's checkpoint: tells the monitor, then raises CompactionStopped
// when it asks to stop. Without a monitor it does nothing.
void Checkpoint(CompactionPhase phase, uint64_t done, uint64_t total);

}  // namespace engine
