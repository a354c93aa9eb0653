/*
 * Runs the file functions against real files, folders and symbolic links in a temporary folder.
 * The fixture builds the same small set of names for each test; the test then acts through
 * platform::files and inspects the outcome with std::filesystem or stat, so the functions are not
 * used to vouch for themselves alone. Much of it concerns ReplaceFile: what it must carry over
 * from the old file, and what must be untouched when it fails. Tests about ownership need root and
 * are skipped otherwise, because they give files away or switch to another user in a forked child.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files/errno_text.h"
#include "platform/files/file_functions.h"
#include "platform/text/utf16.h"
#include "tests/support/temp_folder.h"

namespace files = platform::files;
namespace fs = std::filesystem;
using test_support::NativePath;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;
using namespace std::string_literals;

namespace {

// Follows links: for a link this gives the permissions of the file it names.
fs::perms PermissionsOf(const std::u16string& path) { return fs::status(NativePath(path)).permissions(); }

// Gives each test a file holding "data", a folder, a link to each of them and a link to nothing.
// The folder member has to stay first: members are initialized in order of declaration, and the
// paths below are built from it.
class FileFunctions : public ::testing::Test {
protected:
    TempFolder folder;
    std::u16string file = folder.Child(u"库 文件.mdb");
    std::u16string dir = folder.Child(u"子文件夹");
    std::u16string fileLink = folder.Child(u"link-to-file");
    std::u16string dirLink = folder.Child(u"link-to-dir");
    std::u16string dangling = folder.Child(u"dangling");

    void SetUp() override {
        WriteFile(file, "data");
        fs::create_directory(NativePath(dir));
        fs::create_symlink(NativePath(file), NativePath(fileLink));
        fs::create_directory_symlink(NativePath(dir), NativePath(dirLink));
        // The name "nowhere" is not created here, so the link has no file behind it.
        fs::create_symlink(NativePath(folder.Child(u"nowhere")), NativePath(dangling));
    }
};

}  // namespace

TEST_F(FileFunctions, FileExistsOnlyForRegularFiles) {
    struct Case {
        std::u16string path;
        bool exists;
    };
    // The last two rows are about names that cannot be handed to the system as they are. A lone
    // surrogate has no UTF-8 form. A NUL inside the name would end a C string early, so
    // "file\0tail" would be looked up as the existing file and wrongly answer true; the s suffix
    // keeps that NUL in the literal.
    const Case cases[] = {
        {file, true},
        {fileLink, true},
        {dir, false},
        {dirLink, false},
        {dangling, false},
        {folder.Child(u"missing.mdb"), false},
        {folder.Child(u"missing/x.mdb"), false},
        {file + u"/x", false},  // a file used as a folder
        {u"", false},
        {folder.Child(u"bad\xD800name"), false},
        {file + u"\0tail"s, false},
    };
    for (const Case& c : cases) EXPECT_EQ(files::FileExists(c.path), c.exists) << platform::text::ToUtf8(c.path);
}

TEST_F(FileFunctions, DeleteRemovesFilesAndLinksButNeverFolders) {
    EXPECT_FALSE(files::DeleteFile(dir));
    EXPECT_TRUE(fs::is_directory(NativePath(dir)));
    EXPECT_FALSE(files::DeleteFile(folder.Child(u"missing.mdb")));
    EXPECT_FALSE(files::DeleteFile(u""));

    EXPECT_TRUE(files::DeleteFile(fileLink));
    // symlink_status examines the name itself. A plain exists would follow the link and could
    // report a leftover dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(NativePath(fileLink))));
    EXPECT_EQ(ReadFile(file), "data") << "deleting a link leaves the file it names";

    EXPECT_TRUE(files::DeleteFile(file));
    EXPECT_FALSE(files::FileExists(file));
}

TEST_F(FileFunctions, ReplaceMovesTheNewFileInAndKeepsTheOldPermissions) {
    const std::u16string fresh = folder.Child(u"EFTemp.~mdb");
    WriteFile(fresh, "compacted");
    // The old file gets mode 0604 and the new one 0770, so the mode found afterwards tells which
    // of the two survived.
    fs::permissions(NativePath(file), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(NativePath(fresh), fs::perms::owner_all | fs::perms::group_all);

    files::ReplaceFile(fresh, file);

    EXPECT_EQ(ReadFile(file), "compacted");
    EXPECT_FALSE(fs::exists(NativePath(fresh)));
    EXPECT_EQ(PermissionsOf(file), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST_F(FileFunctions, ReplaceKeepsALinkAndReplacesTheFileItNames) {
    const std::u16string fresh = folder.Child(u"new");
    WriteFile(fresh, "compacted");
    files::ReplaceFile(fresh, fileLink);
    // Renaming straight onto the link's name would turn the link into a plain file; the target has
    // to be resolved first.
    EXPECT_TRUE(fs::is_symlink(NativePath(fileLink)));
    EXPECT_EQ(ReadFile(file), "compacted");
}

// A link whose file sits on another file system (when /dev/shm is one) makes
// the rename impossible; the data must still arrive, with the link kept.
TEST_F(FileFunctions, ReplaceThroughALinkIntoAnotherFolderOrFileSystem) {
    // Used only by the cleanup at the end, so that a failing remove_all does not throw.
    std::error_code error;
    const fs::path otherRoot = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : folder.Path();
    // The process id keeps runs at the same time apart, since /dev/shm is shared by the whole
    // machine.
    const fs::path otherFolder = otherRoot / ("ac-replace-" + std::to_string(::getpid()));
    fs::create_directories(otherFolder);
    const std::u16string real = platform::text::FromUtf8((otherFolder / "real.mdb").string());
    WriteFile(real, "old");
    // Mode 0440 differs from what a newly written file would normally get, so finding it later
    // shows it was carried over.
    fs::permissions(NativePath(real), fs::perms::owner_read | fs::perms::group_read);
    const std::u16string link = folder.Child(u"db.mdb");
    fs::create_symlink(NativePath(real), NativePath(link));
    const std::u16string fresh = folder.Child(u"EFTemp.~mdb");
    WriteFile(fresh, "compacted");

    files::ReplaceFile(fresh, link);

    EXPECT_TRUE(fs::is_symlink(NativePath(link)));
    EXPECT_EQ(ReadFile(real), "compacted");
    EXPECT_EQ(PermissionsOf(real), fs::perms::owner_read | fs::perms::group_read);
    // The source must be gone even when its data had to be copied instead of renamed.
    EXPECT_FALSE(fs::exists(NativePath(fresh)));
    // Only real.mdb may be in the folder, which gives 1; a temporary copy left behind would make
    // it 2.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(otherFolder)) ++entries;
    EXPECT_EQ(entries, 1u) << "no partial copy may stay beside the real file";
    fs::remove_all(otherFolder, error);
}

TEST_F(FileFunctions, FailedReplaceLeavesBothFilesAsTheyWere) {
    const std::u16string fresh = folder.Child(u"EFTemp.~mdb");
    WriteFile(fresh, "compacted");
    // One failing replacement and the errno it must report. An errnoValue of 0 stands for a name
    // refused as invalid, where there is no system error to pass on.
    struct Case {
        const char* what;
        std::u16string source;
        std::u16string target;
        int errnoValue;
    };
    // The rows share the same files, so a row that damaged one would spoil those after it. A
    // target link is followed, which is why the link to a folder gives EISDIR and the dangling one
    // ENOENT. A source link is not followed but refused with EINVAL.
    const Case cases[] = {
        {"target is a folder", fresh, dir, EISDIR},
        {"target is a link to a folder", fresh, dirLink, EISDIR},
        {"target is a dangling link", fresh, dangling, ENOENT},
        {"target folder missing", fresh, folder.Child(u"missing/db.mdb"), ENOENT},
        {"source missing", folder.Child(u"missing.mdb"), file, ENOENT},
        {"source is a folder", dir, file, EISDIR},
        {"source is a link", fileLink, file, EINVAL},
        {"invalid target name", fresh, folder.Child(u"bad\xDC00"), 0},
        {"empty source name", u"", file, 0},
    };
    // The reasons the user reads at the end of each message.
    EXPECT_EQ(files::ErrnoText(EISDIR), u"这是一个文件夹");
    EXPECT_EQ(files::ErrnoText(ENOENT), u"文件或文件夹不存在");
    EXPECT_EQ(files::ErrnoText(0), u"文件名无效");
    for (const Case& c : cases) {
        try {
            files::ReplaceFile(c.source, c.target);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const files::FileError& error) {
            EXPECT_EQ(error.Errno(), c.errnoValue) << c.what;
            // Holds for the target with the lone surrogate too: the message is UTF-16 and can
            // carry the name unchanged.
            EXPECT_NE(error.Message().find(c.target), std::u16string::npos) << c.what << ": message names the target";
            // The reason comes last, after the closing quote and a full-width colon; for a missing
            // folder the message ends in ”：文件或文件夹不存在.
            EXPECT_TRUE(error.Message().ends_with(u"”：" + files::ErrnoText(c.errnoValue))) << c.what;
        }
        EXPECT_EQ(ReadFile(file), "data") << c.what;
        EXPECT_EQ(ReadFile(fresh), "compacted") << c.what;
        EXPECT_TRUE(fs::is_directory(NativePath(dir))) << c.what;
    }
}

// There is no old file here to take permissions from, and that must not count as an error.
TEST_F(FileFunctions, ReplaceCreatesAMissingTarget) {
    const std::u16string fresh = folder.Child(u"EFTemp.~mdb");
    WriteFile(fresh, "compacted");
    const std::u16string target = folder.Child(u"new.mdb");
    files::ReplaceFile(fresh, target);
    EXPECT_EQ(ReadFile(target), "compacted");
}

TEST_F(FileFunctions, SameFileFollowsLinks) {
    EXPECT_TRUE(files::SameFile(file, fileLink));
    EXPECT_TRUE(files::SameFile(file, file));
    EXPECT_FALSE(files::SameFile(file, dir));
    EXPECT_FALSE(files::SameFile(file, folder.Child(u"missing")));
    // Equal text is not enough: with no file behind the names there is nothing to be the same.
    EXPECT_FALSE(files::SameFile(folder.Child(u"missing"), folder.Child(u"missing")));
}

TEST_F(FileFunctions, SymbolicLinkTestLooksAtTheNameItself) {
    EXPECT_TRUE(files::IsSymbolicLink(fileLink));
    EXPECT_TRUE(files::IsSymbolicLink(dirLink));
    // A test that followed the link would find nothing here and answer false.
    EXPECT_TRUE(files::IsSymbolicLink(dangling));
    EXPECT_FALSE(files::IsSymbolicLink(file));
    EXPECT_FALSE(files::IsSymbolicLink(dir));
    EXPECT_FALSE(files::IsSymbolicLink(folder.Child(u"missing")));
}

namespace {

// The ids are given as numbers, so the tests need no lookup in the user database.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// What WhyNotReplaceable answers for `path` when asked by the user nobody
// (member of no group but nogroup); -1 when the child could not switch.
int AnswerOfNobody(const std::u16string& path) {
    // Giving up root cannot be undone within a process, so a child does it and the test itself
    // stays root. The answer travels back as the exit status, which has room for 0 to 255; 100 is
    // reserved for a failed switch. _exit ends the child at once, without running the exit
    // handlers it copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: changing groups needs root, so setuid comes last.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
        ::_exit(static_cast<int>(files::WhyNotReplaceable(path)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and also gives -1, a value no exit status can
    // have, so it cannot be mistaken for an answer.
    return WIFEXITED(status) && WEXITSTATUS(status) != 100 ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Root compacts a web server's database: the copy becomes the server's again.
TEST_F(FileFunctions, RootReplacesAnotherUsersFileKeepingOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root (CI runs as root)";
    ASSERT_EQ(::chown(NativePath(file).c_str(), kNobody, kNogroup), 0);
    // Comes after chown because chown may clear the set-id bits, and 02640 includes set-group-id.
    ASSERT_EQ(::chmod(NativePath(file).c_str(), 02640), 0);
    EXPECT_EQ(files::WhyNotReplaceable(file), files::ReplaceBlock::None);
    const std::u16string fresh = folder.Child(u"EFTemp.~mdb");
    WriteFile(fresh, "compacted");  // root's, as the engine writes it

    files::ReplaceFile(fresh, file);

    struct stat info {};
    ASSERT_EQ(::stat(NativePath(file).c_str(), &info), 0);
    EXPECT_EQ(ReadFile(file), "compacted");
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNogroup);
    // The mask drops the file type but keeps the set-id bits, which a comparison with 0777 would
    // miss.
    EXPECT_EQ(info.st_mode & 07777, 02640u) << std::oct << (info.st_mode & 07777);
}

// Another user may not give the copy an owner or a group that is not theirs,
// so their refusal comes before anything changes.
TEST_F(FileFunctions, AnOrdinaryUserIsRefusedWhatTheCopyCouldNotKeep) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to the user nobody needs root (CI runs as root)";
    // Opens the folder to everyone, so that a refusal has to come from the file's owner or group
    // and not from a folder nobody cannot write to.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        files::ReplaceBlock expected;
    };
    const Case cases[] = {
        {"the user's own file in their group", kNobody, kNogroup, files::ReplaceBlock::None},
        {"someone else's file", 0, kNogroup, files::ReplaceBlock::OtherOwner},
        {"the user's own file in a group they are not in", kNobody, 0, files::ReplaceBlock::OtherGroup},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chown(NativePath(file).c_str(), c.owner, c.group), 0);
        // Everyone may read and write the file in each row, which leaves owner and group as the
        // only difference between the rows.
        ASSERT_EQ(::chmod(NativePath(file).c_str(), 0666), 0);
        EXPECT_EQ(AnswerOfNobody(file), static_cast<int>(c.expected)) << c.what;
    }
}

// When the owner or group did not take, the replacement fails and leaves
// the old file in place.
TEST_F(FileFunctions, ReplaceFailsWhenTheOldOwnerCannotBeKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching to the user nobody needs root (CI runs as root)";
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(NativePath(file).c_str(), kNobody, 0), 0);  // a group nobody is not in
    const std::u16string fresh = folder.Child(u"EFTemp.~mdb");
    WriteFile(fresh, "compacted");
    // The new file is nobody's own, so giving it the old owner is no obstacle; what the child is
    // not permitted to do is give it group 0.
    ASSERT_EQ(::chown(NativePath(fresh).c_str(), kNobody, kNogroup), 0);
    const pid_t child = ::fork();
    // The child reports by exit status: 0 for the expected EPERM, 2 for a different FileError, 1
    // when the replacement went through, 100 when it could not change user.
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
        try {
            files::ReplaceFile(fresh, file);
        } catch (const files::FileError& error) {
            ::_exit(error.Errno() == EPERM ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without a normal exit, the status read below would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced although the group changed; 2: another error";
    EXPECT_EQ(ReadFile(file), "data");
    EXPECT_EQ(ReadFile(fresh), "compacted");
}
