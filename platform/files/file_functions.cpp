#include "platform/files/file_functions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/errno_text.h"
#include "platform/text/utf16.h"

namespace platform::files {
namespace {

// The byte name the kernel takes, or nullopt when `path` cannot name a file.
std::optional<std::string> NativePath(const std::u16string& path) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos) return std::nullopt;
    return text::ToUtf8Strict(path);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closing can report a late write error, so it is checked where data were written.
    int Close() {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The folder entry of a renamed file reaches the disk only with the folder.
// This runs after the rename, when the replacement has already happened, so
// a failure here (some file systems cannot sync folders) is not reported.
void SyncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.Get());
}

class Replacement {
public:
    Replacement(const std::u16string& source, const std::u16string& target) : source_(source), target_(target) {}

    void Run() {
        const std::optional<std::string> source = NativePath(source_);
        const std::optional<std::string> target = NativePath(target_);
        if (!source || !target) Fail(0);
        const std::string destination = ResolveLinks(*target);

        struct stat old {};
        const bool targetExists = ::stat(destination.c_str(), &old) == 0;
        if (!targetExists && errno != ENOENT) Fail(errno);
        if (targetExists && S_ISDIR(old.st_mode)) Fail(EISDIR);

        Descriptor data(::open(source->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!data.Valid()) Fail(errno == ELOOP ? EINVAL : errno);
        struct stat copy {};
        if (::fstat(data.Get(), &copy) != 0) Fail(errno);
        if (!S_ISREG(copy.st_mode)) Fail(S_ISDIR(copy.st_mode) ? EISDIR : EINVAL);
        if (targetExists) KeepAttributes(data.Get(), old);
        if (::fsync(data.Get()) != 0) Fail(errno);

        if (::rename(source->c_str(), destination.c_str()) == 0) {
            SyncFolder(FolderOf(destination));
            if (FolderOf(destination) != FolderOf(*source)) SyncFolder(FolderOf(*source));
            return;
        }
        if (errno != EXDEV) Fail(errno);
        // The target is a link into another file system: bring the data over
        // beside the real file first, then rename there.
        ReplaceAcrossFileSystems(data.Get(), targetExists ? &old : nullptr, destination);
        ::unlink(source->c_str());
        SyncFolder(FolderOf(*source));
    }

private:
    [[noreturn]] void Fail(int errnoValue) const {
        std::u16string message = u"无法用文件“";
        message += source_;
        message += u"”替换文件“";
        message += target_;
        message += u"”：";
        message += ErrnoText(errnoValue);
        throw FileError(std::move(message), errnoValue);
    }

    [[noreturn]] void Discard(const std::string& partial, int errnoValue) const {
        ::unlink(partial.c_str());
        Fail(errnoValue);
    }

    // The file the target finally names, so that a link stays a link.
    std::string ResolveLinks(const std::string& target) const {
        struct stat entry {};
        if (::lstat(target.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return target;
        char* resolved = ::realpath(target.c_str(), nullptr);
        if (resolved == nullptr) Fail(errno);
        std::string result(resolved);
        std::free(resolved);
        return result;
    }

    // The new file takes the old one's owner, group and permission bits, or
    // the replacement fails: a web server's database compacted by root must
    // stay the web server's. Only a privileged process can give a file away;
    // for others the owner and group are already right, or the change is
    // refused here (WhyNotReplaceable refuses those cases beforehand).
    void KeepAttributes(int fd, const struct stat& old) const {
        if (const int failure = TakeAttributes(fd, old)) Fail(failure);
    }

    // 0, or the errno value of what could not be kept.
    static int TakeAttributes(int fd, const struct stat& old) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return errno;
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;
        struct stat now {};
        if (::fstat(fd, &now) != 0) return errno;
        const bool kept = now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
                          (now.st_mode & 07777) == (old.st_mode & 07777);
        return kept ? 0 : EPERM;
    }

    void ReplaceAcrossFileSystems(int data, const struct stat* old, const std::string& destination) const {
        std::string pattern = destination + ".XXXXXX";
        Descriptor copy(::mkstemp(pattern.data()));
        if (!copy.Valid()) Fail(errno);
        const auto discard = [&](int errnoValue) { Discard(pattern, errnoValue); };
        char buffer[64 * 1024];
        if (::lseek(data, 0, SEEK_SET) != 0) discard(errno);
        while (true) {
            const ssize_t got = ::read(data, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                discard(errno);
            }
            if (got == 0) break;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(copy.Get(), buffer + done, static_cast<size_t>(got - done));
                if (put < 0) {
                    if (errno == EINTR) continue;
                    discard(errno);
                }
                done += put;
            }
        }
        struct stat sourceInfo {};
        if (old == nullptr && ::fstat(data, &sourceInfo) == 0) ::fchmod(copy.Get(), sourceInfo.st_mode & 07777);
        if (old != nullptr) {
            if (const int failure = TakeAttributes(copy.Get(), *old)) discard(failure);
        }
        if (::fsync(copy.Get()) != 0) discard(errno);
        if (copy.Close() != 0) discard(errno);
        if (::rename(pattern.c_str(), destination.c_str()) != 0) discard(errno);
        SyncFolder(FolderOf(destination));
    }

    const std::u16string& source_;
    const std::u16string& target_;
};

}  // namespace

bool FileExists(const std::u16string& path) noexcept {
    try {
        const std::optional<std::string> native = NativePath(path);
        struct stat info {};
        return native && ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode);
    } catch (...) {
        return false;
    }
}

bool SameFile(const std::u16string& first, const std::u16string& second) noexcept {
    try {
        const std::optional<std::string> a = NativePath(first);
        const std::optional<std::string> b = NativePath(second);
        struct stat infoA {};
        struct stat infoB {};
        return a && b && ::stat(a->c_str(), &infoA) == 0 && ::stat(b->c_str(), &infoB) == 0 &&
               infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    } catch (...) {
        return false;
    }
}

bool IsSymbolicLink(const std::u16string& path) noexcept {
    try {
        const std::optional<std::string> native = NativePath(path);
        struct stat info {};
        return native && ::lstat(native->c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    } catch (...) {
        return false;
    }
}

bool DeleteFile(const std::u16string& path) noexcept {
    try {
        const std::optional<std::string> native = NativePath(path);
        struct stat info {};
        if (!native || ::lstat(native->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
        return ::unlink(native->c_str()) == 0;
    } catch (...) {
        return false;
    }
}

namespace {

// Whether this (unprivileged) process can give a file it owns the group `gid`.
bool MayGiveGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool WritableFolder(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    return (info.st_mode & 0222) != 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

ReplaceBlock WhyNotReplaceable(const std::u16string& path) noexcept {
    try {
        const std::optional<std::string> native = NativePath(path);
        struct stat info {};
        if (!native || ::stat(native->c_str(), &info) != 0) return ReplaceBlock::None;
        char* resolved = ::realpath(native->c_str(), nullptr);
        if (resolved == nullptr) return ReplaceBlock::None;
        const std::string real(resolved);
        std::free(resolved);
        // Mode bits first: a privileged process passes every access() check,
        // but a file its owner marked read-only is not to be rewritten either.
        if ((info.st_mode & 0222) == 0) return ReplaceBlock::ReadOnlyFile;
        // The copy must end up with the database's owner and group: root
        // can give it any, another user only their own name and groups.
        const bool privileged = ::geteuid() == 0;
        if (!privileged && info.st_uid != ::geteuid()) return ReplaceBlock::OtherOwner;
        if (!privileged && !MayGiveGroup(info.st_gid)) return ReplaceBlock::OtherGroup;
        if (::access(real.c_str(), W_OK) != 0) return ReplaceBlock::ReadOnlyFile;
        if (!WritableFolder(FolderOf(real)) || !WritableFolder(FolderOf(*native))) return ReplaceBlock::ReadOnlyFolder;
        return ReplaceBlock::None;
    } catch (...) {
        return ReplaceBlock::None;
    }
}

void ReplaceFile(const std::u16string& source, const std::u16string& target) { Replacement(source, target).Run(); }

}  // namespace platform::files
