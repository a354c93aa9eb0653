// The tables the engine and the platform layer share: what the user reads
// for each errno value, and Win32 errors against errno values both ways.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "system/errno_reason.h"
#include "system/win32_errors.h"

namespace sys {
namespace {

// The reasons shown in the window and by mdb-compact after "无法打开文件“…”："
// and the platform's file messages.
TEST(ErrnoReason, TheWordsTheUserReads) {
    const struct {
        int errnoValue;
        const char* reason;
    } cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "拒绝访问"},
        {EPERM, "拒绝访问"},
        {ENOTDIR, "路径中的某一部分不是文件夹"},
        {EISDIR, "这是一个文件夹"},
        {EROFS, "文件系统是只读的"},
        {ENOSPC, "磁盘空间不足"},
        {EDQUOT, "超出磁盘配额"},
        {EEXIST, "文件已存在"},
        {EXDEV, "不能跨文件系统移动文件"},
        {EBUSY, "文件正被使用"},
        {ETXTBSY, "文件正被使用"},
        {ENAMETOOLONG, "文件名太长"},
        {ELOOP, "符号链接层次太多"},
        {EIO, "输入/输出错误"},
        {ENOMEM, "内存不足"},
        {EMFILE, "打开的文件太多"},
        {ENFILE, "打开的文件太多"},
        {EINVAL, "参数无效"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrnoReason(c.errnoValue), c.reason) << c.errnoValue;
}

TEST(ErrnoReason, OtherValuesKeepTheirNumber) {
    for (const int value : {12345, EOVERFLOW}) {
        const std::string reason = ErrnoReason(value);
        const std::string number = "（errno " + std::to_string(value) + "）";
        ASSERT_GT(reason.size(), number.size()) << reason;
        EXPECT_EQ(reason.substr(reason.size() - number.size()), number) << reason;
    }
}

// Each (Win32 error, errno value) pair, and which ways it holds: several
// Win32 errors mean one errno value and the other way round.
TEST(Win32Errors, BothWays) {
    enum Way { Both, ToErrno, FromErrno };
    const struct {
        uint32_t win32;
        int errnoValue;
        Way way;
    } cases[] = {
        {win32::kFileNotFound, ENOENT, Both},
        {win32::kPathNotFound, ENOENT, ToErrno},
        {win32::kInvalidDrive, ENOENT, ToErrno},
        {win32::kBadNetPath, ENOENT, ToErrno},
        {win32::kBadNetName, ENOENT, ToErrno},
        {win32::kPathNotFound, ENOTDIR, FromErrno},
        {win32::kDirectory, ENOTDIR, ToErrno},
        {win32::kAccessDenied, EACCES, Both},
        {win32::kAccessDenied, EPERM, FromErrno},
        {win32::kAccessDenied, EISDIR, FromErrno},
        {win32::kWriteProtect, EROFS, Both},  // a read-only medium, not a permission
        {win32::kSharingViolation, EBUSY, Both},
        {win32::kSharingViolation, ETXTBSY, FromErrno},
        {win32::kLockViolation, EWOULDBLOCK, Both},
        {win32::kLockViolation, EAGAIN, FromErrno},
        {win32::kFileExists, EEXIST, Both},
        {win32::kAlreadyExists, EEXIST, ToErrno},
        {win32::kDiskFull, ENOSPC, Both},
        {win32::kHandleDiskFull, ENOSPC, ToErrno},
        {win32::kDiskFull, EDQUOT, FromErrno},
        {win32::kOutOfMemory, ENOMEM, Both},
        {win32::kNotEnoughMemory, ENOMEM, ToErrno},
        {win32::kTooManyOpenFiles, EMFILE, Both},
        {win32::kTooManyOpenFiles, ENFILE, FromErrno},
        {win32::kInvalidParameter, EINVAL, Both},
        {win32::kInvalidName, EINVAL, ToErrno},
        {win32::kBadPathname, EINVAL, ToErrno},
        {win32::kFilenameExcedRange, ENAMETOOLONG, Both},
        {win32::kNotSameDevice, EXDEV, Both},
        {win32::kIoDevice, EIO, Both},
        {win32::kCantResolveFilename, ELOOP, Both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Win32 " << c.win32 << ", errno " << c.errnoValue);
        if (c.way != FromErrno) {
            EXPECT_EQ(ErrnoForWin32Error(c.win32), c.errnoValue);
        }
        if (c.way != ToErrno) {
            EXPECT_EQ(Win32ErrorForErrno(c.errnoValue), c.win32);
        }
    }
}

TEST(Win32Errors, UnknownValues) {
    // A failed call whose error the table does not know (or that left none)
    // is still a failure.
    for (const uint32_t error : {0u, 21u /* drive not ready */, 0xFFFFu}) {
        EXPECT_EQ(ErrnoForWin32Error(error), EIO) << error;
    }
    for (const int value : {0, 12345}) {
        EXPECT_EQ(Win32ErrorForErrno(value), 0u) << value;
    }
}

}  // namespace
}  // namespace sys
