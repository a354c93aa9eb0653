#include "engine/compaction_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <optional>

#include "engine/engine_failure.h"
#include "engine/failure_text.h"
#include "engine/repair_step.h"
#include "engine/result_check.h"
#include "engine/source_guard.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/io/page_sink.h"
#include "jet/rebuild/database_rebuilder.h"
#include "jet/rebuild/database_writer.h"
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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw DescribeSystemFailure(errno, shown, u"打开");
    if (!S_ISREG(info.st_mode)) throw DescribeSystemFailure(EISDIR, shown, u"打开");
}

void RequireNoDestination(const std::string& path, const std::u16string& shown) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) throw DescribeFailure(jet::Error(jet::ErrorKind::Exists, ""), shown);
}

// Sorting memory grows with the database, slower than it: a fixed floor
// plus a twentieth of the file; what does not fit goes to an unnamed file
// beside the destination.
jet::RebuildOptions OptionsFor(const CompactRequest& request, const std::string& source,
                               const std::string& destination) {
    jet::RebuildOptions options;
    options.sortLangId = request.sortOrder.lcid;
    struct stat info {};
    const uint64_t size = ::stat(source.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    options.space.memoryBudget = (size_t{16} << 20) + static_cast<size_t>(size / 20);
    const size_t slash = destination.find_last_of('/');
    options.space.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
    return options;
}

}  // namespace

void RunCompaction(const CompactRequest& request) {
    const std::string source = FileSystemPath(request.sourcePath);
    const std::string destination = FileSystemPath(request.destinationPath);
    RequireSourceFile(source, request.sourcePath);
    RequireNoDestination(destination, request.destinationPath);

    std::optional<SourceGuard> guard;
    std::unique_ptr<jet::Database> database;
    try {
        guard.emplace(source);
        database = jet::Database::Open(source);
    } catch (const jet::Error& e) {
        throw DescribeFailure(e, request.sourcePath);
    }

    // The rebuild creates the destination exclusively and removes it again
    // if it fails; a written file that does not pass the check goes here.
    bool written = false;
    try {
        const jet::RebuildOptions options = OptionsFor(request, source, destination);
        // A damaged source is compacted and repaired, as Jet does: when it
        // is known to be damaged before the rebuild (rows a plain rebuild
        // would not see) or the rebuild finds damage while reading it.
        bool repair = jet::repair::NeedsRepair(*database);
        if (!repair) {
            try {
                const jet::RebuiltModel rebuilt = jet::RebuildModel(*database, options);
                jet::WriteDatabaseFile(rebuilt.model, destination, options.space, jet::Durability::CallerSyncs);
            } catch (const jet::Error& e) {
                // The writer refuses rows that break their own definition
                // (duplicate keys in a unique index): damage too.
                if (e.Kind() != jet::ErrorKind::Damaged && e.Kind() != jet::ErrorKind::InvalidArgument) throw;
                repair = true;
            }
        }
        if (repair) WriteRepairedCopy(*database, options, destination);
        written = true;
        // The file reaches the disk while it is read back from the cache;
        // success waits for both.
        std::future<void> syncing = std::async(std::launch::async, [&] { jet::SyncFinishedFile(destination); });
        if (!repair) CheckCompactedFile(*database, destination);
        syncing.get();
    } catch (const jet::Error& e) {
        if (written) ::unlink(destination.c_str());
        const bool writing = e.Kind() == jet::ErrorKind::DiskFull || e.Kind() == jet::ErrorKind::Exists;
        throw DescribeFailure(e, writing || written ? request.destinationPath : request.sourcePath);
    } catch (...) {
        if (written) ::unlink(destination.c_str());
        throw;
    }
}

}  // namespace engine
