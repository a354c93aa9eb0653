#include "compaction/CompactAccessDatabase.h"

#include <cerrno>
#include <optional>

#include "compaction/JRO_TLB.h"
#include "compaction/backup_copy.h"
#include "compaction/connection_template.h"
#include "compaction/cursor_scope.h"
#include "compaction/engine_error.h"
#include "compaction/repair_summary.h"
#include "compaction/temporary_path.h"
#include "jet/core/phase_timing.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/exception.h"
#include "platform/files/errno_text.h"
#include "platform/files/file_functions.h"
#include "platform/files/folder_lock.h"

namespace compaction {
namespace {

namespace com = platform::com;
namespace files = platform::files;

// The stale-copy cleanup below deletes the temporary file, so a database that
// is that file (by its name, or as the file a link named like the database
// points to) would be destroyed by it. A temporary name that is itself a link
// loses only the link, which is harmless.
bool DatabaseIsTheTemporaryFile(const std::u16string& path, const std::u16string& temporary) {
    if (IsTemporaryFileName(FileNamePart(path))) return true;
    return !files::IsSymbolicLink(temporary) && files::SameFile(path, temporary);
}

void RefuseTemporaryFileAsDatabase(const std::u16string& path, const std::u16string& temporary) {
    if (!DatabaseIsTheTemporaryFile(path, temporary)) return;
    std::u16string message = u"无法压缩“";
    message += path;
    message += u"”：压缩时要在同一文件夹中使用临时文件名“";
    message += kTemporaryFileName;
    message += u"”，而这个数据库正是该文件。请先给数据库文件改名，再进行压缩";
    throw platform::Exception(std::move(message));
}

// Checked before anything in the folder changes: the replacement would
// succeed in some of these cases (a rename needs only the folder), but would
// overrule what the file's owner decided.
void RefuseUnwritableDatabase(const std::u16string& path) {
    const files::ReplaceBlock block = files::WhyNotReplaceable(path);
    if (block == files::ReplaceBlock::None) return;
    std::u16string message = u"无法压缩“";
    message += path;
    switch (block) {
        case files::ReplaceBlock::ReadOnlyFile:
#ifdef _WIN32
            message += u"”：这个数据库文件是只读的。请先取消它的只读属性，再进行压缩";
#else
            message += u"”：这个数据库文件是只读的。请先给文件所有者加上写权限（例如 chmod u+w 数据库文件），再进行压缩";
#endif
            break;
        case files::ReplaceBlock::ReadOnlyFolder:
            message += u"”：不能写入数据库所在的文件夹，无法在其中保存压缩后的副本";
            break;
        case files::ReplaceBlock::OtherGroup:
            message += u"”：这个数据库文件属于当前用户不在其中的用户组，压缩后的文件无法保留该用户组。"
                       u"请以该组成员或 root 的身份进行压缩";
            break;
        case files::ReplaceBlock::OtherOwner:
        case files::ReplaceBlock::None:
            message += u"”：这个数据库文件属于其他用户，压缩后的文件无法保留它的所有者。"
                       u"请以文件所有者或 root 的身份进行压缩";
            break;
    }
    throw platform::Exception(std::move(message));
}

std::u16string FolderOf(const std::u16string& path) {
    const std::u16string_view folder = DirectoryPart(path);
    return folder.empty() ? std::u16string(u".") : std::u16string(folder);
}

// Another compaction in the same folder would share the temporary name.
files::FolderLock LockFolderOf(const std::u16string& path) {
    try {
        return files::FolderLock(FolderOf(path));
    } catch (const files::FileError& error) {
        // A folder that is not there holds no database: the file is missing.
        if (error.Errno() == ENOENT || error.Errno() == ENOTDIR) {
            std::u16string message = u"无法打开文件“";
            message += path;
            message += u"”：";
            message += files::ErrnoText(error.Errno());
            throw platform::Exception(std::move(message));
        }
        if (error.Errno() != EWOULDBLOCK) throw;
        std::u16string message = u"无法压缩“";
        message += path;
        message += u"”：同一文件夹中正在进行另一次压缩。请等它完成后再试";
        throw platform::Exception(std::move(message));
    }
}

[[noreturn]] void ReplacementFailed(const std::u16string& path, const std::u16string& temporary,
                                    const files::FileError& error) {
    std::u16string message = u"数据库已压缩，但无法用压缩后的副本替换原文件：";
    message += files::ErrnoText(error.Errno());
    message += u"。数据库“";
    message += path;
    message += u"”没有改变；压缩后的副本保存在“";
    message += temporary;
    message += u"”。下次在这个文件夹中压缩时会删除该副本，如需保留请先将其移走或改名";
    throw platform::Exception(std::move(message));
}

}  // namespace

CompactionResult CompactAccessDatabase(const std::u16string& path, SortOrder sortOrder) {
    const std::u16string temporary = TemporaryPathFor(path);
    RefuseTemporaryFileAsDatabase(path, temporary);
    RefuseUnwritableDatabase(path);
    const files::FolderLock folderLock = LockFolderOf(path);

    // A copy left by an earlier failed run; a folder of that name is not ours to remove.
    if (files::FileExists(temporary)) files::DeleteFile(temporary);

    const com::ComPtr<jro::IJetEngine> engine = jro::CoJetEngine::Create();
    const std::u16string source = JetConnectionString(path);
    const std::u16string destination =
        sortOrder == SortOrder::General ? JetConnectionString(temporary, u"0x0409") : JetConnectionString(temporary);

    HourglassScope hourglass;
    const com::Bstr sourceArgument(source);
    const com::Bstr destinationArgument(destination);
    // Error information left over from an unrelated call must not be taken
    // for the engine's description.
    com::SetErrorInfo(0, nullptr);
    const com::HRESULT hr = engine->CompactDatabase(sourceArgument.Get(), destinationArgument.Get());
    if (com::FAILED(hr)) ThrowEngineError(hr);

    // An engine that repaired says so in the copy's MSysCompactError, as Jet
    // does; the damaged original is then kept, not thrown away.
    const jet::timing::PhaseScope timed(jet::timing::Phase::Replace);
    CompactionResult result;
    if (const std::optional<RepairSummary> repair = ReadRepairSummary(path, temporary)) {
        result.repaired = true;
        result.backupPath = KeepBackup(path);
        result.repair = *repair;
    }
    // The old database stays in place until the compacted copy takes its
    // name in one step, so no moment exists in which only the copy is left.
    try {
        files::ReplaceFile(temporary, path);
    } catch (const files::FileError& error) {
        ReplacementFailed(path, temporary, error);
    }
    return result;
}

}  // namespace compaction
