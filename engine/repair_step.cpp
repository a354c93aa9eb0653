#include "engine/repair_step.h"

#include <unistd.h>

#include "engine/result_check.h"
#include "jet/check/integrity_check.h"
#include "jet/core/error.h"
#include "jet/writer/database_writer.h"
#include "jet/repair/repair_rebuild.h"

namespace engine {

void WriteRepairedCopy(jet::Database& source, const jet::RebuildOptions& options, const std::string& destination) {
    const jet::repair::RepairOutcome outcome = jet::repair::RebuildWithRepair(source, options);
    jet::WriteDatabaseFile(outcome.rebuilt.model, destination, options.space, jet::Durability::CallerSyncs);
    try {
        CheckCompactedFile(outcome.rowCounts, destination);
        const jet::check::CheckReport report = jet::check::CheckDatabaseFile(destination);
        if (const jet::check::Finding* fault = report.FirstNotAsWritten())
            throw jet::Error(jet::ErrorKind::Damaged,
                             "压缩结果校验失败：修复后的数据库未通过完整性检查：" + jet::check::Describe(*fault));
    } catch (...) {
        ::unlink(destination.c_str());
        throw;
    }
}

}  // namespace engine
