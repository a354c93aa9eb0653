// The file functions of the compaction on the wide Windows API, on names
// that only survive when every call is a wide one: Chinese, blanks, ";".
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/files/file_functions.h"
#include "platform/files/folder_lock.h"
#include "platform/win/win32.h"
#include "tests/windows/scratch_folder.h"

namespace {

namespace files = platform::files;
using windows_tests::ReadFile;
using windows_tests::ScratchFolder;
using windows_tests::WriteFile;

// Folder names the tool's users have: each test runs once in each.
class FileFunctionsTest : public ::testing::TestWithParam<const char16_t*> {
protected:
    // Made anew for each test and each name, so files left by one test cannot be seen by another.
    ScratchFolder folder{GetParam()};
};

// Tests are named by index (0, 1, 2) because GoogleTest accepts only ASCII letters, digits and
// underscores there, and the folder names contain Chinese, blanks and a semicolon.
INSTANTIATE_TEST_SUITE_P(Names, FileFunctionsTest,
                         ::testing::Values(u"数据库 备份", u"a;b c", u"plain"),
                         [](const auto& param) { return std::to_string(param.index); });

TEST_P(FileFunctionsTest, ExistsOnlyForFiles) {
    const std::u16string file = folder.Child(u"商店 数据;1.mdb");
    WriteFile(file, "x");
    windows_tests::MakeFolder(folder.Child(u"EFTemp.~mdb"));
    EXPECT_TRUE(files::FileExists(file));
    EXPECT_FALSE(files::FileExists(folder.Child(u"EFTemp.~mdb"))) << "a folder is not a file";
    EXPECT_FALSE(files::FileExists(folder.Child(u"缺少.mdb")));
    EXPECT_FALSE(files::FileExists(folder.Child(u"没有的文件夹\\a.mdb")));
    // The explicit length keeps the NUL inside the name. Passed on as a plain C string it would
    // shrink to "a" and ask about a different file.
    EXPECT_FALSE(files::FileExists(std::u16string(u"a\0b", 3)));
    EXPECT_FALSE(files::FileExists(folder.Child(u"\xD800.mdb"))) << "an unpaired surrogate names no file";
}

TEST_P(FileFunctionsTest, DeleteRemovesFilesAndNeverFolders) {
    const std::u16string file = folder.Child(u"旧 副本.mdb");
    WriteFile(file, "x");
    windows_tests::MakeFolder(folder.Child(u"文件夹"));
    // True means that this call removed the file. A second call on the same name therefore returns
    // false, as does a call on a folder, which must still be there afterwards.
    EXPECT_TRUE(files::DeleteFile(file));
    EXPECT_FALSE(files::FileExists(file));
    EXPECT_FALSE(files::DeleteFile(file)) << "nothing left to delete";
    EXPECT_FALSE(files::DeleteFile(folder.Child(u"文件夹")));
    EXPECT_TRUE(windows_tests::IsFolder(folder.Child(u"文件夹")));
}

TEST_P(FileFunctionsTest, ReplacementPutsTheCopyInPlaceAndKeepsAttributes) {
    const std::u16string database = folder.Child(u"客户 资料;2024.mdb");
    const std::u16string copy = folder.Child(u"EFTemp.~mdb");
    WriteFile(database, "old");
    WriteFile(copy, "compacted");
    ::SetFileAttributesW(platform::win::Wide(database), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    // Only the old database was marked hidden, not the copy. If the file is hidden afterwards, the
    // attribute was carried over from the target to the copy that took its place.
    files::ReplaceFile(copy, database);
    EXPECT_EQ(ReadFile(database), "compacted");
    EXPECT_FALSE(files::FileExists(copy));
    EXPECT_NE(::GetFileAttributesW(platform::win::Wide(database)) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_P(FileFunctionsTest, ReplacementOfAMissingTargetGivesTheCopyItsName) {
    const std::u16string copy = folder.Child(u"EFTemp.~mdb");
    WriteFile(copy, "compacted");
    // With no target there are no attributes to keep, and the copy simply takes the new name. This
    // must not count as a failure.
    files::ReplaceFile(copy, folder.Child(u"新 库.mdb"));
    EXPECT_EQ(ReadFile(folder.Child(u"新 库.mdb")), "compacted");
}

// Every refusal leaves the target as it was and the copy with its data.
TEST_P(FileFunctionsTest, FailedReplacementsChangeNothing) {
    const std::u16string database = folder.Child(u"库.mdb");
    const std::u16string copy = folder.Child(u"EFTemp.~mdb");
    // One refused replacement: the paths handed over and the errno expected in the FileError. An
    // errnoValue of 0 stands for a refusal that carries no errno, as for a name with a NUL inside.
    struct Case {
        const char* what;
        std::u16string source;
        std::u16string target;
        int errnoValue;
    };
    windows_tests::MakeFolder(folder.Child(u"同名文件夹.mdb"));
    const Case cases[] = {
        {"target is a folder", copy, folder.Child(u"同名文件夹.mdb"), EISDIR},
        {"copy is missing", folder.Child(u"没有.mdb"), database, ENOENT},
        {"copy is a folder", folder.Child(u"同名文件夹.mdb"), database, EISDIR},
        {"target's folder is missing", copy, folder.Child(u"无\\库.mdb"), ENOENT},
        {"invalid name", copy, std::u16string(u"a\0b", 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written afresh for each case, so damage done in one case cannot hide or
        // cause a failure in the next.
        WriteFile(database, "old");
        WriteFile(copy, "compacted");
        try {
            files::ReplaceFile(c.source, c.target);
            ADD_FAILURE() << "replacement did not fail";
        } catch (const files::FileError& error) {
            EXPECT_EQ(error.Errno(), c.errnoValue);
            EXPECT_NE(error.Message().find(u"无法用文件“"), std::u16string::npos);
        }
        // Checked for every case, including those whose source or target is some other path:
        // neither file may change even then.
        EXPECT_EQ(ReadFile(database), "old");
        EXPECT_EQ(ReadFile(copy), "compacted");
    }
}

// Another program holding the database open without letting it be renamed
// over: the rename is refused and both files stay.
TEST_P(FileFunctionsTest, ReplacementOfAFileHeldOpenByAnotherProgramFails) {
    const std::u16string database = folder.Child(u"打开的 库.mdb");
    const std::u16string copy = folder.Child(u"EFTemp.~mdb");
    WriteFile(database, "old");
    WriteFile(copy, "compacted");
    // The handle shares reading only. Renaming another file over this one needs delete sharing, so
    // Windows refuses it while the handle is open.
    const HANDLE held = ::CreateFileW(platform::win::Wide(database), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_THROW(files::ReplaceFile(copy, database), files::FileError);
    ::CloseHandle(held);
    EXPECT_EQ(ReadFile(database), "old");
    EXPECT_EQ(ReadFile(copy), "compacted");
}

TEST_P(FileFunctionsTest, ReadOnlyDatabaseIsNotReplaceable) {
    const std::u16string database = folder.Child(u"只读 库.mdb");
    WriteFile(database, "old");
    // The same file is asked about before and after the attribute is set, so the changed answer
    // can only come from the attribute. The scratch folder clears it again when it removes its
    // files.
    EXPECT_EQ(files::WhyNotReplaceable(database), files::ReplaceBlock::None);
    ::SetFileAttributesW(platform::win::Wide(database), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(files::WhyNotReplaceable(database), files::ReplaceBlock::ReadOnlyFile);
    // A missing file blocks nothing, which fits ReplaceFile accepting a target that does not
    // exist.
    EXPECT_EQ(files::WhyNotReplaceable(folder.Child(u"没有.mdb")), files::ReplaceBlock::None);
}

TEST_P(FileFunctionsTest, SameFileSeesThroughSpellings) {
    const std::u16string database = folder.Child(u"库.mdb");
    WriteFile(database, "x");
    // Holds the same content as the first file, so a comparison by content would wrongly call the
    // two the same.
    WriteFile(folder.Child(u"另一个.mdb"), "x");
    std::u16string forward = database;
    // Turns each backslash into a slash, which Windows accepts as a separator too. The two strings
    // differ but lead to one file.
    for (char16_t& c : forward) c = c == u'\\' ? u'/' : c;
    EXPECT_TRUE(files::SameFile(database, forward));
    EXPECT_FALSE(files::SameFile(database, folder.Child(u"另一个.mdb")));
    EXPECT_FALSE(files::SameFile(database, folder.Child(u"没有.mdb")));
}

TEST_P(FileFunctionsTest, FolderLockKeepsASecondCompactionOut) {
    // Adds a separator at the end and then turns all of them round: C:\a\b becomes C:/a/b/. A lock
    // keyed on the text of the path would miss that this is the same folder.
    std::u16string other = folder.Path() + u"\\";
    for (char16_t& c : other) c = c == u'\\' ? u'/' : c;
    {
        const files::FolderLock first(folder.Path());
        try {
            const files::FolderLock second(other);
            ADD_FAILURE() << "the same folder, spelt differently, was locked twice";
        } catch (const files::FileError& error) {
            // EWOULDBLOCK tells a folder that is already locked from one that does not exist,
            // which gives ENOENT further down.
            EXPECT_EQ(error.Errno(), EWOULDBLOCK);
        }
    }
    // The lock is taken and dropped within this statement, so it cannot disturb the check that
    // follows.
    EXPECT_NO_THROW(files::FolderLock again(folder.Path())) << "the lock ends with its holder";
    try {
        const files::FolderLock missing(folder.Child(u"没有"));
        ADD_FAILURE() << "a missing folder was locked";
    } catch (const files::FileError& error) {
        EXPECT_EQ(error.Errno(), ENOENT);
    }
}

}  // namespace
