#include "engine/source_guard.h"

#include <fcntl.h>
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

    test_support::ScratchFolder scratch_{"source-guard"};
    const fs::path folder_ = scratch_.Path();
    std::string database_;
};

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

TEST_F(SourceGuardTest, ALockFileHeldByAnotherProgramRefusesTheDatabase) {
    const std::string lockFile = (folder_ / "shop.ldb").string();
    std::ofstream(lockFile) << "user slot";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other program: holds a byte-range lock on its slot until killed.
        const int fd = ::open(lockFile.c_str(), O_RDWR);
        struct flock slot {};
        slot.l_type = F_WRLCK;
        slot.l_whence = SEEK_SET;
        slot.l_start = 0;
        slot.l_len = 1;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &slot) != 0) ::_exit(1);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(RefusedAsInUse(database_));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(RefusedAsInUse(database_));
}

}  // namespace
