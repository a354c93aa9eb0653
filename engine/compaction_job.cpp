#include "engine/compaction_job.h"

#include <cerrno>
#include <future>
#include <map>
#include <optional>

#include "compaction/JRO_TLB.h"
#include "engine/compaction_monitor.h"
#include "engine/engine_failure.h"
#include "engine/failure_text.h"
#include "engine/monitored_rows.h"
#include "engine/repair_step.h"
#include "engine/result_check.h"
#include "engine/source_guard.h"
#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/core/phase_timing.h"
#include "jet/database/database.h"
#include "jet/io/file_calls.h"
#include "jet/io/page_sink.h"
#include "jet/rebuild/database_rebuilder.h"
#include "jet/writer/database_writer.h"
#include "jet/repair/repair_rebuild.h"
#include "platform/text/utf16.h"

namespace engine {
namespace {

using platform::com::STG_E_INVALIDNAME;

std::string FileSystemPath(const std::u16string& path) {
    auto utf8 = platform::text::ToUtf8Strict(path);
    if (!utf8 || utf8->empty() || utf8->find('\0') != std::string::npos)
        throw EngineFailure(STG_E_INVALIDNAME, u"路径“" + path + u"”无效");
    return *utf8;
}

void RequireSourceFile(const std::string& path, const std::u16string& shown) {
    const jet::os::Status status = jet::os::StatusOf(path, true);
    if (status.error != 0) throw DescribeSystemFailure(status.error, shown, u"打开");
    if (!status.regular) throw DescribeSystemFailure(EISDIR, shown, u"打开");
}

void RequireNoDestination(const std::string& path, const std::u16string& shown) {
    if (jet::os::StatusOf(path, false).error == 0) throw DescribeFailure(jet::Error(jet::ErrorKind::Exists, ""), shown);
}

// Sorting memory grows with the database, slower than it: a fixed floor
// plus a twentieth of the file; what does not fit goes to an unnamed file
// beside the destination.
jet::RebuildOptions OptionsFor(const CompactRequest& request, const std::string& source,
                               const std::string& destination) {
    jet::RebuildOptions options;
    options.sortLangId = request.sortOrder.lcid;
    const jet::os::Status status = jet::os::StatusOf(source, true);
    const uint64_t size = status.error == 0 ? status.size : 0;
    options.space.memoryBudget = (size_t{16} << 20) + static_cast<size_t>(size / 20);
    const size_t slash = destination.find_last_of(jet::os::kPathSeparators);
    options.space.folder = slash == std::string::npos ? "."
                           : slash == 0                   ? "/"
                           : destination[slash] == ':'    ? destination.substr(0, slash + 1)  // "D:", a drive's own folder
                                                          : destination.substr(0, slash);
    return options;
}

// What the source's table definitions say their row counts are (Jet
// updates them lazily, so they are an estimate), by table name.
std::map<std::u16string, uint64_t> StoredRowCounts(jet::Database& database) {
    std::map<std::u16string, uint64_t> counts;
    const jet::Catalog catalog = jet::Catalog::Read(database);
    for (const jet::CatalogObject* table : catalog.Tables(true))
        counts[table->name] = database.ReadTableDef(table->TdefPage(), table->name).rowCount;
    return counts;
}

// A character without a known Chinese PRC key stops the Chinese PRC sort
// order only; the General one can still be written.
EngineFailure Described(const jet::Error& error, const CompactRequest& request, const std::u16string& file) {
    EngineFailure failure = DescribeFailure(error, file);
    if (error.Kind() == jet::ErrorKind::UnknownSortKey && request.sortOrder.lcid == kChinesePrc.lcid) {
        failure.description += u"。如需压缩，可以用 mdb-compact 的 --general-sort 选项改用“常规”排序次序";
        // A caller that can ask its user learns the facts as data.
        const jet::SortKeyFacts& facts = error.SortKey();
        if (facts.character != 0) {
            failure.code = jro::JET_E_UNKNOWNPRCKEY;
            failure.character = facts.character;
            failure.table = platform::text::FromUtf8(facts.table);
            failure.index = platform::text::FromUtf8(facts.index);
        }
    }
    return failure;
}

}  // namespace

void RunCompaction(const CompactRequest& request) {
    const std::string source = FileSystemPath(request.sourcePath);
    const std::string destination = FileSystemPath(request.destinationPath);
    RequireSourceFile(source, request.sourcePath);
    RequireNoDestination(destination, request.destinationPath);

    Checkpoint(CompactionPhase::Reading, 0, 0);
    std::optional<SourceGuard> guard;
    std::unique_ptr<jet::Database> database;
    try {
        const jet::timing::PhaseScope timed(jet::timing::Phase::Open);
        guard.emplace(source);
        database = jet::Database::Open(source);
    } catch (const jet::Error& e) {
        throw Described(e, request, request.sourcePath);
    }

    // The rebuild creates the destination exclusively and removes it again
    // if it fails; a written file that does not pass the check goes here.
    bool written = false;
    try {
        jet::RebuildOptions options = OptionsFor(request, source, destination);
        // A damaged source is compacted and repaired, as Jet does: when it
        // is known to be damaged before the rebuild (rows a plain rebuild
        // would not see) or the rebuild finds damage while reading it.
        const jet::repair::RepairNeed need = [&] {
            const jet::timing::PhaseScope timed(jet::timing::Phase::PreCheck);
            return jet::repair::JudgeRepairNeed(*database);
        }();
        bool repair = need.needed;
        // A sound source's keys have just been checked against its rows.
        options.keysChecked = !repair;
        if (!repair) {
            try {
                std::optional<jet::timing::PhaseScope> opening(jet::timing::Phase::Open);
                jet::RebuiltModel rebuilt = jet::RebuildModel(*database, options);
                opening.reset();
                const auto rows = std::make_shared<RowProgress>();
                const uint64_t totalRows = MonitorRows(rebuilt.model, rows, StoredRowCounts(*database));
                Checkpoint(CompactionPhase::Writing, 0, totalRows);
                const jet::timing::PhaseScope timed(jet::timing::Phase::Finishing);
                jet::WriteDatabaseFile(rebuilt.model, destination, options.space, jet::Durability::CallerSyncs);
            } catch (const jet::Error& e) {
                // The writer refuses rows that break their own definition
                // (duplicate keys in a unique index): damage too.
                if (e.Kind() != jet::ErrorKind::Damaged && e.Kind() != jet::ErrorKind::InvalidArgument) throw;
                repair = true;
                options.keysChecked = false;
            }
        }
        if (repair) {
            const jet::timing::PhaseScope timed(jet::timing::Phase::Repair);
            WriteRepairedCopy(*database, options, destination, need.report ? &*need.report : nullptr);
        }
        written = true;
        // The file reaches the disk while it is read back from the cache;
        // success waits for both.
        std::future<void> syncing = std::async(std::launch::async, [&] { jet::SyncFinishedFile(destination); });
        // A repaired copy was checked against the rows the repair wrote.
        std::optional<jet::timing::PhaseScope> verifying(jet::timing::Phase::Verification);
        const size_t checked = repair ? 0 : CheckCompactedFile(*database, destination);
        verifying.emplace(jet::timing::Phase::Sync);
        syncing.get();
        verifying.reset();
        // The last chance to stop: after this the copy takes the database's place.
        Checkpoint(CompactionPhase::Checking, checked, checked);
    } catch (const jet::Error& e) {
        if (written) jet::os::Remove(destination);
        const bool writing = e.Kind() == jet::ErrorKind::DiskFull || e.Kind() == jet::ErrorKind::Exists;
        throw Described(e, request, writing || written ? request.destinationPath : request.sourcePath);
    } catch (...) {
        if (written) jet::os::Remove(destination);
        throw;
    }
}

}  // namespace engine
