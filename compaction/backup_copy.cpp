/*
 * Gives the original of a repaired database a second name beside it. KeepBackup tries numbered
 * candidates in turn, skips taken ones and settles on the first that a hard link, or failing that
 * a copy, can fill. A copy error other than a taken name ends the search.
 */
#include "compaction/backup_copy.h"

#include <filesystem>
#include <system_error>

#include "compaction/temporary_path.h"
#include "platform/exception.h"
#include "platform/files/errno_text.h"

namespace compaction {
namespace {

constexpr int kMaxAttempts = 1000;

}  // namespace

std::u16string BackupNameCandidate(const std::u16string& database, int attempt) {
    const std::u16string_view name = FileNamePart(database);
    const std::u16string folder(database.substr(0, database.size() - name.size()));
    const size_t dot = name.find_last_of(u'.');
    // A dot in first place starts no extension: ".data" becomes ".data_Backup.mdb", while
    // "a.b.accdb" on attempt 2 becomes "a.b_Backup2.accdb".
    const bool hasExtension = dot != std::u16string_view::npos && dot > 0;
    const std::u16string stem(hasExtension ? name.substr(0, dot) : name);
    const std::u16string extension(hasExtension ? name.substr(dot) : std::u16string_view(u".mdb"));
    std::u16string suffix = u"_Backup";
    if (attempt > 0) {
        const std::string n = std::to_string(attempt);
        suffix += std::u16string(n.begin(), n.end());
    }
    return folder + stem + suffix + extension;
}

std::u16string KeepBackup(const std::u16string& database) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::u16string backup = BackupNameCandidate(database, attempt);
        const fs::path target(backup);
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (fs::exists(fs::symlink_status(target, error))) continue;
        // A second name costs nothing and cannot fail half-way; a copy is
        // made only where the file system has no such names.
        fs::create_hard_link(fs::path(database), target, error);
        // The link shares the file's contents, so it keeps the original only if the database is
        // then replaced by name and not written in place.
        if (!error) return backup;
        if (error == std::errc::file_exists) continue;
        error.clear();
        fs::copy_file(fs::path(database), target, fs::copy_options::none, error);
        if (!error) return backup;
        if (error == std::errc::file_exists) continue;
        // A separate code keeps the copy's own error for the message.
        std::error_code ignored;
        fs::remove(target, ignored);  // a copy cut short is no backup
        std::u16string message = u"数据库已修复，但无法保存原数据库的备份“";
        message += backup;
        message += u"”：";
        message += platform::files::ErrnoText(error.value());
        message += u"。数据库没有改变";
        throw platform::Exception(std::move(message));
    }
    throw platform::Exception(u"数据库已修复，但无法为原数据库找到可用的备份文件名。数据库没有改变");
}

}  // namespace compaction
