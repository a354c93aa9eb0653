#include "engine/monitored_rows.h"

#include <algorithm>
#include <utility>

#include "engine/compaction_monitor.h"

namespace engine {
namespace {

// A checkpoint every this many rows: often enough for a prompt stop and a
// smooth percentage, rare enough to cost nothing measurable.
constexpr uint64_t kRowsPerCheckpoint = 2048;

class MonitoredRowStream final : public jet::RowStream {
public:
    MonitoredRowStream(std::shared_ptr<jet::RowStream> inner, std::shared_ptr<RowProgress> progress)
        : inner_(std::move(inner)), progress_(std::move(progress)) {}

    size_t RowCount() override { return inner_->RowCount(); }

    void ForEachRow(const std::function<void(const std::vector<jet::Value>&)>& visit) override {
        inner_->ForEachRow([&](const std::vector<jet::Value>& row) {
            visit(row);
            const uint64_t done = progress_->done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (done % kRowsPerCheckpoint == 0)
                Checkpoint(CompactionPhase::Writing, done, std::max(done, progress_->total));
        });
    }

private:
    std::shared_ptr<jet::RowStream> inner_;
    std::shared_ptr<RowProgress> progress_;
};

}  // namespace

uint64_t MonitorRows(jet::DatabaseModel& model, const std::shared_ptr<RowProgress>& progress,
                     const std::map<std::u16string, uint64_t>& storedRows) {
    uint64_t total = 0;
    for (jet::TableModel& table : model.tables) {
        if (!table.stream) {
            total += table.rows.size();
            continue;
        }
        const auto stored = storedRows.find(table.definition.name);
        total += stored == storedRows.end() ? 0 : stored->second;
        table.stream = std::make_shared<MonitoredRowStream>(std::move(table.stream), progress);
    }
    progress->total = total;
    return total;
}

}  // namespace engine
