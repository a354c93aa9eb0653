#pragma once
// A table's row stream that passes each row on unchanged and counts it
// towards the compaction's progress, so that the writer's long run over the
// rows has checkpoints without the writer knowing of them.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "jet/writer/database_writer.h"

namespace engine {

// The rows written so far over all tables, of about `total`.
struct RowProgress {
    std::atomic<uint64_t> done{0};
    uint64_t total = 0;
};

// Wraps every streamed table of `model` so that its rows count towards
// `progress`; returns the estimated total: for a streamed table the count
// `storedRows` gives for its name (what the source's definition says), for
// the others the rows held in the model. The progress reported never
// passes its total, even where the stored counts were stale.
uint64_t MonitorRows(jet::DatabaseModel& model, const std::shared_ptr<RowProgress>& progress,
                     const std::map<std::u16string, uint64_t>& storedRows);

}  // namespace engine
