/*
 * Checks that constructing a SourceGuard fails with InUse while the database or its .ldb file is
 * locked elsewhere, and succeeds once the lock is gone. RefusedAsInUse probes a small scratch file
 * by taking a guard and dropping it at once. Conflicting locks come from a forked child, because
 * the kernel does not treat a process's own POSIX record locks as conflicts. The parameterised
 * test requires Holding() before it probes, or a failed setup would look like a guard that missed
 * the lock.
 */
#include "engine/source_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "jet/core/error.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class SourceGuardTest : public testing::Test {
protected:
    void SetUp() override {
        database_ = (folder_ / "shop.mdb").string();
        std::ofstream(database_) << "data";
    }

    // folder_ is initialised from scratch_, so scratch_ has to be declared first.
    test_support::ScratchFolder scratch_{"source-guard"};
    const fs::path folder_ = scratch_.Path();
    std::string database_;
};

// A granted guard is destroyed on return, so a probe leaves nothing held for the next one.
// Exceptions other than jet::Error pass through and fail the test.
bool RefusedAsInUse(const std::string& path) {
    try {
        engine::SourceGuard guard(path);
        return false;
    } catch (const jet::Error& e) {
        return e.Kind() == jet::ErrorKind::InUse;
    }
}

TEST(LockFilePath, ReplacesTheExtension) {
    EXPECT_EQ(engine::LockFilePath("/d/shop.mdb"), "/d/shop.ldb");
    // The dot belongs to the folder, so .ldb is appended instead of cutting the path at data.v2.
    EXPECT_EQ(engine::LockFilePath("/d/data.v2/shop"), "/d/data.v2/shop.ldb");
    EXPECT_EQ(engine::LockFilePath("/d/.hidden"), "/d/.hidden.ldb");
    EXPECT_EQ(engine::LockFilePath("shop.asp"), "shop.ldb");
}

TEST_F(SourceGuardTest, ASecondCompactionOfTheSameDatabaseIsRefused) {
    engine::SourceGuard first(database_);
    EXPECT_TRUE(RefusedAsInUse(database_));
}

TEST_F(SourceGuardTest, TheDatabaseIsFreeAgainAfterwards) {
    { engine::SourceGuard first(database_); }
    EXPECT_FALSE(RefusedAsInUse(database_));
}

TEST_F(SourceGuardTest, ALeftoverLockFileDoesNotStandInTheWay) {
    std::ofstream(folder_ / "shop.ldb") << "stale";
    EXPECT_FALSE(RefusedAsInUse(database_));
}

// How another program can hold a file: a classic POSIX record lock (Jet's
// users on their lock-file slots; Samba for a Windows client's byte-range
// locks on the database, often far past its end), an open-file-description
// lock (newer Samba), a read lock, or a whole-file flock.
enum class HoldKind { RecordLock, RecordLockPastTheEnd, ReadLock, OpenFileLock, Flock };

// A child process that holds `path` the given way until it is killed.
class OtherProgram {
public:
    // The child takes the lock first and then reports one byte through the pipe, so the blocking
    // read below returns once the outcome is known.
    OtherProgram(const std::string& path, HoldKind kind) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR);
            // Zeroing matters for F_OFD_SETLK, which requires l_pid to be 0.
            struct flock range {};
            range.l_type = kind == HoldKind::ReadLock ? F_RDLCK : F_WRLCK;
            range.l_whence = SEEK_SET;
            // 0x10000000 is 256 MiB, far beyond the 4-byte test database; POSIX allows locks past
            // the end.
            range.l_start = kind == HoldKind::RecordLockPastTheEnd ? 0x10000000 : 0;
            range.l_len = 1;
            bool held = fd >= 0;
            if (held && kind == HoldKind::Flock) held = ::flock(fd, LOCK_EX) == 0;
            else if (held && kind == HoldKind::OpenFileLock) held = ::fcntl(fd, F_OFD_SETLK, &range) == 0;
            else if (held) held = ::fcntl(fd, F_SETLK, &range) == 0;
            const char byte = held ? 1 : 0;
            // _exit keeps the forked copy of the test program from running exit handlers or
            // flushing inherited buffers.
            if (::write(ready[1], &byte, 1) != 1 || !held) ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // With the parent's write end closed, a child that dies early gives end of file here
        // instead of a hang.
        holding_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    ~OtherProgram() { End(); }
    bool Holding() const { return holding_; }
    // Waiting for the killed child ensures its locks are gone before the caller probes again.
    // Resetting pid_ makes the destructor's second call do nothing; kill with -1 would signal
    // every process it may reach.
    void End() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

struct HeldCase {
    const char* name;
    bool onLockFile;  // else on the database itself
    HoldKind kind;
};

class HeldByAnotherProgram : public SourceGuardTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldByAnotherProgram, RefusesTheDatabaseUntilItLetsGo) {
    const HeldCase& c = GetParam();
    const std::string held = c.onLockFile ? (folder_ / "shop.ldb").string() : database_;
    // The child opens without O_CREAT, so the file must exist first; the temporary stream closes
    // it at the end of this statement.
    if (c.onLockFile) std::ofstream(held) << "user slot";
    OtherProgram other(held, c.kind);
    ASSERT_TRUE(other.Holding());
    EXPECT_TRUE(RefusedAsInUse(database_));
    other.End();
    EXPECT_FALSE(RefusedAsInUse(database_));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, HeldByAnotherProgram,
    testing::Values(HeldCase{"LockFileSlot", true, HoldKind::RecordLock},
                    HeldCase{"LockFileFlock", true, HoldKind::Flock},
                    HeldCase{"DatabaseRecordLock", false, HoldKind::RecordLock},
                    HeldCase{"DatabaseRecordLockPastTheEnd", false, HoldKind::RecordLockPastTheEnd},
                    HeldCase{"DatabaseReadLock", false, HoldKind::ReadLock},
                    HeldCase{"DatabaseOpenFileLock", false, HoldKind::OpenFileLock},
                    HeldCase{"DatabaseFlock", false, HoldKind::Flock}),
    [](const testing::TestParamInfo<HeldCase>& param) { return std::string(param.param.name); });

// Our own record locks on the database (this process's) are no reason to refuse.
TEST_F(SourceGuardTest, ThisProcesssOwnRecordLockDoesNotRefuse) {
    const int fd = ::open(database_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 0;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &range), 0);
    EXPECT_FALSE(RefusedAsInUse(database_));
    ::close(fd);
}

}  // namespace
