// The engine's file calls on Windows (jet/io/file_calls_windows.cpp) where
// they differ most from POSIX: the source guard's lock, which must keep a
// second compaction out without keeping readers out, and the lock file probe
// that sees a database in use by another program.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/source_guard.h"
#include "jet/core/error.h"
#include "jet/io/file_calls.h"
#include "jet/io/temp_file.h"
#include "platform/text/utf16.h"
#include "platform/win/win32.h"
#include "tests/windows/scratch_folder.h"

namespace {

using windows_tests::ScratchFolder;
using windows_tests::WriteFile;

// The engine's calls take UTF-8 paths, while the scratch folder hands out UTF-16 ones.
std::string Utf8(const std::u16string& path) { return platform::text::ToUtf8(path); }

TEST(EngineFiles, SourceGuardKeepsASecondCompactionOutButNotReaders) {
    const ScratchFolder folder(u"引擎 文件;1");
    const std::u16string database = folder.Child(u"客户 库.mdb");
    WriteFile(database, std::string(8192, 'd'));
    // Held in an optional so that the test can end the guard at a chosen point with reset() and
    // then guard the same file again.
    std::optional<engine::SourceGuard> first;
    first.emplace(Utf8(database));
    try {
        engine::SourceGuard second(Utf8(database));
        ADD_FAILURE() << "the same database was guarded twice";
    } catch (const jet::Error& error) {
        EXPECT_EQ(error.Kind(), jet::ErrorKind::InUse);
    }
    // The lock lies beyond the file's end: reading the pages still works.
    const int reader = jet::os::OpenForReading(Utf8(database), true);
    // A negative number means failure, as with a POSIX descriptor.
    ASSERT_GE(reader, 0);
    char page[4096];
    // The file has 8192 bytes, so offset 4096 is its second half and yields a full 4096 bytes. A
    // read at 8192 starts exactly at the end and must return 0 rather than an error, even with the
    // guard's lock in place.
    EXPECT_EQ(jet::os::ReadAt(reader, page, sizeof page, 4096), 4096);
    EXPECT_EQ(page[0], 'd');
    EXPECT_EQ(jet::os::ReadAt(reader, page, sizeof page, 8192), 0) << "end of file";
    jet::os::Close(reader);
    first.reset();
    EXPECT_NO_THROW(engine::SourceGuard again(Utf8(database))) << "the guard ends with its holder";
}

TEST(EngineFiles, LockFileHeldOpenByAnotherProgramMeansInUse) {
    const ScratchFolder folder(u"引擎 文件;2");
    const std::u16string database = folder.Child(u"库.mdb");
    WriteFile(database, std::string(4096, 'd'));
    WriteFile(folder.Child(u"库.ldb"), "slot");
    // This guard lives only inside the macro's statement, so it is gone before the lock file is
    // opened below.
    EXPECT_NO_THROW(engine::SourceGuard unused(Utf8(database))) << "a lock file nobody holds is a leftover";
    // Jet keeps the lock file open for as long as a program uses the database.
    const HANDLE held = ::CreateFileW(platform::win::Wide(folder.Child(u"库.ldb")), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle shares reading and writing, so a probe that opened the lock file with the same
    // sharing would succeed and notice nothing. The guard has to use a test that such a holder
    // makes fail.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        engine::SourceGuard guard(Utf8(database));
        ADD_FAILURE() << "a database in use was guarded";
    } catch (const jet::Error& error) {
        EXPECT_EQ(error.Kind(), jet::ErrorKind::InUse);
    }
    ::CloseHandle(held);
}

TEST(EngineFiles, ScratchFilesVanishWhenClosed) {
    const ScratchFolder folder(u"引擎 文件;3");
    {
        // The block closes the scratch file before the folder is searched for leftovers.
        jet::TempFile scratch = jet::TempFile::Create(Utf8(folder.Path()));
        const std::string bytes = "sorted run";
        scratch.Append({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        uint8_t back[6] = {};
        // The array's size sets how much is read: 6 bytes from offset 4 of "sorted run", which
        // skips "sort" and gives "ed run".
        scratch.ReadAt(4, back);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 6), "ed run");
    }
    WIN32_FIND_DATAW entry{};
    // Searches by pattern, so the test need not know the generated name. FindFirstFileW returns
    // INVALID_HANDLE_VALUE when nothing matches, which is the outcome wanted here.
    const HANDLE search = ::FindFirstFileW(platform::win::Wide(folder.Child(u".jet-scratch-*")), &entry);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a scratch file outlived its handle";
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

TEST(EngineFiles, CreateExclusiveRefusesAnExistingName) {
    const ScratchFolder folder(u"引擎 文件;4");
    const std::u16string path = folder.Child(u"EFTemp.~mdb");
    WriteFile(path, "old");
    EXPECT_LT(jet::os::CreateExclusive(Utf8(path)), 0);
    // The Windows calls report their cause through errno, as POSIX does. It is read right after
    // the failed call, before another one can change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(windows_tests::ReadFile(path), "old");
    // StatusOf puts a failure into the error field instead of throwing, so 0 means the other
    // fields can be used. The size of 3 is the length of "old", which shows that the refused
    // creation did not truncate the file.
    const jet::os::Status status = jet::os::StatusOf(Utf8(path), true);
    EXPECT_EQ(status.error, 0);
    EXPECT_TRUE(status.regular);
    EXPECT_EQ(status.size, 3u);
    EXPECT_EQ(jet::os::StatusOf(Utf8(folder.Child(u"没有")), true).error, ENOENT);
}

}  // namespace
