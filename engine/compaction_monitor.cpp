#include "engine/compaction_monitor.h"

#include <atomic>

namespace engine {
namespace {

std::atomic<CompactionMonitor*> current{nullptr};

}  // namespace

void SetCompactionMonitor(CompactionMonitor* monitor) noexcept { current.store(monitor, std::memory_order_release); }

void Checkpoint(CompactionPhase phase, uint64_t done, uint64_t total) {
    CompactionMonitor* monitor = current.load(std::memory_order_acquire);
    if (monitor == nullptr) return;
    monitor->Progress(phase, done, total);
    if (monitor->StopRequested()) throw CompactionStopped();
}

}  // namespace engine
