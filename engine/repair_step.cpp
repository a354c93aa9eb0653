#include "engine/repair_step.h"

#include "engine/result_check.h"
#include "jet/check/integrity_check.h"
#include "jet/core/error.h"
#include "jet/core/phase_timing.h"
#include "jet/io/file_calls.h"
#include "jet/writer/database_writer.h"
#include "jet/repair/repair_rebuild.h"

namespace engine {

void CheckRepairedCopy(const std::map<std::u16string, size_t>& rowCounts, const std::string& destination) {
    const jet::timing::PhaseScope timed(jet::timing::Phase::OutputCheck);
    try {
        CheckCompactedFile(rowCounts, destination);
        const jet::check::CheckReport report = jet::check::CheckDatabaseFile(destination);
        if (const jet::check::Finding* fault = report.FirstNotAsWritten())
            throw jet::Error(jet::ErrorKind::Damaged,
                             "压缩结果校验失败：修复后的数据库未通过完整性检查：" + jet::check::Describe(*fault));
    } catch (...) {
        // Through the engine's own file calls: on Windows they take the
        // UTF-8 name to the wide API, so a copy in a Chinese folder goes too.
        jet::os::Remove(destination);
        throw;
    }
}

void WriteRepairedCopy(jet::Database& source, const jet::RebuildOptions& options, const std::string& destination,
                       const jet::check::CheckReport* checked) {
    const jet::repair::RepairOutcome outcome = jet::repair::RebuildWithRepair(source, options, checked);
    jet::WriteDatabaseFile(outcome.rebuilt.model, destination, options.space, jet::Durability::CallerSyncs);
    CheckRepairedCopy(outcome.rowCounts, destination);
}

}  // namespace engine
