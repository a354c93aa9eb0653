/*
 * Runs CompactAccessDatabase on real files in a temporary folder, with a scripted fake in place of
 * the Jet engine. A test tells the engine how to behave, calls Compact, which turns an exception
 * into an Outcome, and then checks the files, the connection strings the engine received and the
 * cursor changes. The fixture opens the COM apartment before it makes the engine and takes them
 * down in reverse order. Its engine, cursor record and files are shared by all rounds of a test,
 * so loops reset what they are about to check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compaction/CompactAccessDatabase.h"
#include "compaction/connection_template.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"
#include "platform/com/system_text.h"
#include "platform/exception.h"
#include "platform/files/file_functions.h"
#include "platform/screen_cursor.h"
#include "platform/text/utf16.h"
#include "tests/support/fake_jet_engine.h"
#include "tests/support/temp_folder.h"

namespace com = platform::com;
namespace fs = std::filesystem;
using compaction::CompactAccessDatabase;
using compaction::JetConnectionString;
using platform::crDefault;
using platform::crHourGlass;
using platform::TCursor;
using test_support::DataSource;
using test_support::FakeJetEngine;
using test_support::NativePath;
using test_support::ReadFile;
using test_support::WriteFile;

namespace {

// Expected after the error text when the engine object cannot be created. Failures of the engine's
// own call are expected without it.
constexpr std::u16string_view kClassIdSuffix = u", ClassID: {DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}";

// Gives UTF-8, for readable failure messages and for file contents that include a path.
std::string Show(std::u16string_view text) { return platform::text::ToUtf8(text); }

struct Outcome {
    bool raised = false;
    std::u16string message;
    // Empty after a plain platform::Exception, which lets a test tell a refusal or failed
    // replacement from an error reported through COM.
    std::optional<int32_t> code;  // set for COM errors
};

// The current folder for the length of one scope.
class CurrentFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. Going back at scope
    // end also means the process has left the temporary folder before the fixture's members are
    // destroyed.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

class CompactAccessDatabaseTest : public ::testing::Test {
protected:
    // Has to stay the first member: the two paths below are built from it during construction.
    test_support::TempFolder folder;
    std::u16string database = folder.Child(u"shop.mdb");
    // The name the compaction is expected to give its working copy, in the same folder as the
    // database.
    std::u16string temporary = folder.Child(u"EFTemp.~mdb");
    // Optional, because it may be made only once the apartment is open and because one test needs
    // a system without an engine.
    std::optional<FakeJetEngine> engine;
    std::vector<TCursor> shown;  // every cursor change, as the window would show it

    void SetUp() override {
        ASSERT_TRUE(com::SUCCEEDED(com::CoInitialize(nullptr)));
        engine.emplace();
        // The backend holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture goes.
        platform::Screen::SetBackend([this](TCursor cursor) { shown.push_back(cursor); });
        WriteFile(database, "uncompacted");
    }

    void TearDown() override {
        platform::Screen::SetBackend(nullptr);
        EXPECT_EQ(platform::Screen::Cursor(), crDefault);
        // The count has to be read before the engine is reset, and the reset has to come before
        // the apartment closes. The engine may be absent if a test stopped after removing it.
        if (engine) {
            EXPECT_EQ(engine->LiveObjects(), 0) << "the engine object must be released";
        }
        engine.reset();
        com::CoUninitialize();
    }

    // Only the platform's exceptions become an Outcome. Anything else, such as a filesystem error,
    // passes through and fails the test.
    Outcome Compact(const std::u16string& path) {
        Outcome outcome;
        try {
            CompactAccessDatabase(path);
        } catch (const platform::EOleException& error) {
            outcome = {true, error.Message(), error.ErrorCode()};
        } catch (const platform::Exception& error) {
            outcome = {true, error.Message(), std::nullopt};
        }
        return outcome;
    }

    // Exactly one change to the hourglass and one back. A missing, repeated or swapped change
    // fails the comparison.
    const std::vector<TCursor> kHourglassThenDefault{crHourGlass, crDefault};
};

}  // namespace

TEST_F(CompactAccessDatabaseTest, SuccessReplacesTheDatabaseWithTheCompactedCopy) {
    engine->Script(test_support::WriteDestination("compacted"));
    const Outcome outcome = Compact(database);

    ASSERT_FALSE(outcome.raised) << Show(outcome.message);
    EXPECT_EQ(ReadFile(database), "compacted");
    EXPECT_FALSE(fs::exists(NativePath(temporary)));
    ASSERT_EQ(engine->Calls().size(), 1u);
    EXPECT_EQ(engine->Calls()[0].source, JetConnectionString(database));
    EXPECT_EQ(engine->Calls()[0].destination, JetConnectionString(temporary));
    // The fake notes the cursor at the moment of its call, which shows that the hourglass was
    // already up while the engine worked; the list below shows only the order of changes.
    EXPECT_EQ(engine->Calls()[0].cursor, crHourGlass);
    EXPECT_EQ(shown, kHourglassThenDefault);

    // The same file again at once, as a second press of the start button does.
    engine->Script(test_support::WriteDestination("again"));
    EXPECT_FALSE(Compact(database).raised);
    EXPECT_EQ(ReadFile(database), "again");
    EXPECT_EQ(engine->CreatedObjects(), 2) << "each compaction makes its own engine object";
}

TEST_F(CompactAccessDatabaseTest, EngineFailureShowsTheTrimmedDescription) {
    struct Case {
        std::optional<std::u16string> description;
        uint32_t code;
        std::u16string expected;  // empty: the system's text for the code
    };
    // Trailing blanks and ASCII full stops are dropped together: "format.. \r\n\t" ends as
    // "format", while the point inside "4.0" stays. A description with nothing left, such as " .
    // .\t.", counts as none, and the text for the code takes its place. Where the system has no
    // text, the code is shown in lowercase hexadecimal, as in "OLE error 80040e4d".
    const Case cases[] = {
        {u"Could not find file 'D:\\data\\shop.mdb'.", 0x80030002, u"Could not find file 'D:\\data\\shop.mdb'"},
        {u"Unrecognized database format.. \r\n\t", 0x80004005, u"Unrecognized database format"},
        {u"磁盘已满。 ", 0x80030070, u"磁盘已满。"},  // only the ASCII full stop is the engine's to drop
        {u"Version 4.0 file (see log).", 0x80004005, u"Version 4.0 file (see log)"},
        {u"\"quoted\".", 0x80004005, u"\"quoted\""},
        {u" . .\t.", 0x80004005, u""},
        {u"", 0x80030005, u""},
        {std::nullopt, 0x80070020, u""},
        {std::nullopt, 0x80040E4D, u"OLE error 80040e4d"},
        {u"...", 0x800A0BB9, u"OLE error 800a0bb9"},
    };
    for (const Case& c : cases) {
        const com::HRESULT hr = com::MakeHresult(c.code);
        const std::u16string expected = c.expected.empty() ? com::SysErrorMessage(hr) : c.expected;
        // Without this check an empty system text would match an empty message, and the case would
        // pass although the user is told nothing.
        ASSERT_FALSE(expected.empty()) << std::hex << c.code;
        // The record runs on through the whole test, so each case starts it afresh; otherwise the
        // second case would see four changes.
        shown.clear();
        engine->Script(test_support::Fail(hr, c.description));

        const Outcome outcome = Compact(database);

        EXPECT_TRUE(outcome.raised);
        EXPECT_EQ(outcome.message, expected) << Show(c.description.value_or(u"(none)"));
        EXPECT_EQ(outcome.code, hr);
        EXPECT_EQ(ReadFile(database), "uncompacted");
        EXPECT_EQ(shown, kHourglassThenDefault);
        EXPECT_EQ(engine->LiveObjects(), 0);
    }
}

TEST_F(CompactAccessDatabaseTest, StaleErrorInformationIsNotTakenForTheEngines) {
    // Leaves error information behind as an earlier, unrelated call would. The engine then fails
    // with the same code and no description, so only the text can show whose information was used.
    com::ReportError(com::E_FAIL, u"left over from another call");
    engine->Script(test_support::Fail(com::E_FAIL, std::nullopt));
    EXPECT_EQ(Compact(database).message, com::SysErrorMessage(com::E_FAIL));
}

// The hourglass belongs to the engine's work, so a failure to create the engine object must leave
// the cursor alone.
TEST_F(CompactAccessDatabaseTest, CreationFailureNeverShowsTheHourglass) {
    struct Case {
        const char* what;
        com::HRESULT expected;
    };
    const Case cases[] = {
        {"engine not registered", com::REGDB_E_CLASSNOTREG},
        {"no apartment", com::CO_E_NOTINITIALIZED},
        {"no IJetEngine", com::E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Each round builds its own state: no engine for the first case, a fresh one for the
        // others. The engine has to be made before the third line closes the apartment.
        engine.reset();
        if (c.expected != com::REGDB_E_CLASSNOTREG) engine.emplace();
        if (c.expected == com::E_NOINTERFACE) engine->OfferIJetEngine(false);
        if (c.expected == com::CO_E_NOTINITIALIZED) com::CoUninitialize();
        // Planted again each round, to show that the old copy is deleted before the engine object
        // is asked for.
        WriteFile(temporary, "stale");
        shown.clear();

        const Outcome outcome = Compact(database);

        if (c.expected == com::CO_E_NOTINITIALIZED) {

            // S_OK proves that the apartment was really closed during the call, since an open one
            // would give S_FALSE. Opening it again also balances the CoUninitialize in TearDown.
            ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);

        }
        EXPECT_EQ(outcome.code, c.expected) << c.what;
        EXPECT_EQ(outcome.message, com::OleErrorText(c.expected) + std::u16string(kClassIdSuffix)) << c.what;
        EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_EQ(ReadFile(database), "uncompacted") << c.what;
        EXPECT_FALSE(fs::exists(NativePath(temporary))) << c.what << ": the stale copy goes first, as always";
        if (engine) {
            EXPECT_TRUE(engine->Calls().empty()) << c.what;
            EXPECT_EQ(engine->LiveObjects(), 0) << c.what;
        }
    }
}

// Both failures happen for any user, root included: the engine "succeeds"
// without leaving a file, or the database's name is taken by a folder.
TEST_F(CompactAccessDatabaseTest, FailedReplacementKeepsTheDatabaseAndSaysWhereTheCopyIs) {
    // The engine reports success but there is no copy to put in place, so the failure arises in
    // the replacement step.
    engine->Script(test_support::SucceedWithoutOutput());
    Outcome outcome = Compact(database);
    EXPECT_TRUE(outcome.raised);
    // No COM code: the error comes from the file work after the engine's call.
    EXPECT_FALSE(outcome.code.has_value());
    EXPECT_NE(outcome.message.find(database), std::u16string::npos) << Show(outcome.message);
    EXPECT_NE(outcome.message.find(temporary), std::u16string::npos) << Show(outcome.message);
    EXPECT_EQ(ReadFile(database), "uncompacted");
    EXPECT_EQ(shown, kHourglassThenDefault);

    // This time the copy exists, but a folder holds the database's name and cannot be replaced by
    // a file. Both databases lie in the same folder, so the working copy has the same path as
    // before.
    const std::u16string folderDatabase = folder.Child(u"folder.mdb");
    fs::create_directory(NativePath(folderDatabase));
    engine->Script(test_support::WriteDestination("compacted"));
    shown.clear();
    outcome = Compact(folderDatabase);
    EXPECT_TRUE(outcome.raised);
    EXPECT_NE(outcome.message.find(temporary), std::u16string::npos) << Show(outcome.message);
    EXPECT_TRUE(fs::is_directory(NativePath(folderDatabase)));
    EXPECT_EQ(ReadFile(temporary), "compacted") << "the compacted copy is kept where the message says";
    EXPECT_EQ(shown, kHourglassThenDefault);
}

TEST_F(CompactAccessDatabaseTest, StaleTemporaryFileIsGoneBeforeTheEngineRuns) {
    WriteFile(temporary, "left by compacting another database");
    // Three states: empty means the engine was never called, so comparing with false below fails
    // in that case too.
    std::optional<bool> staleSeen;
    // Looks for the old file at the moment of the engine's call, then lets the ready-made script
    // write the copy so that the compaction can finish.
    engine->Script([&](const test_support::CompactCall& call) {
        staleSeen = platform::files::FileExists(DataSource(call.destination));
        return test_support::WriteDestination("compacted")(call);
    });
    EXPECT_FALSE(Compact(database).raised);
    EXPECT_EQ(staleSeen, false);
    EXPECT_EQ(ReadFile(database), "compacted");
}

TEST_F(CompactAccessDatabaseTest, FolderNamedLikeTheTemporaryFileIsLeftAlone) {
    fs::create_directory(NativePath(temporary));
    // With a file inside, a recursive delete would show as a loss. The folder must survive
    // although it has the name that is normally cleared away.
    WriteFile(temporary + u"/inside", "x");
    const Outcome outcome = Compact(database);  // the engine cannot create its destination
    EXPECT_TRUE(outcome.raised);
    // A code means the error came through COM from the engine's call and not from a refusal
    // beforehand.
    EXPECT_TRUE(outcome.code.has_value());
    EXPECT_EQ(ReadFile(temporary + u"/inside"), "x");
    EXPECT_EQ(ReadFile(database), "uncompacted");
}

TEST_F(CompactAccessDatabaseTest, RelativePathsResolveAgainstTheCurrentFolder) {
    fs::create_directory(folder.Path() / "sub");
    WriteFile(folder.Child(u"sub/shop.mdb"), "uncompacted");
    struct Case {
        std::u16string path;
        std::u16string temporary;
        std::u16string fileInFolder;
    };
    const Case cases[] = {
        {u"shop.mdb", u"EFTemp.~mdb", database},
        {u"sub/shop.mdb", u"sub/EFTemp.~mdb", folder.Child(u"sub/shop.mdb")},
    };
    const CurrentFolder current(folder.Path());
    for (const Case& c : cases) {
        // The path is part of the content, so each case can be satisfied only by its own copy.
        engine->Script(test_support::WriteDestination("compacted " + Show(c.path)));
        EXPECT_FALSE(Compact(c.path).raised) << Show(c.path);
        // The engine gets the path as it was typed, not made absolute, and the working copy keeps
        // the same folder part: "sub/shop.mdb" leads to "sub/EFTemp.~mdb", and a bare name to a
        // bare name.
        EXPECT_EQ(DataSource(engine->Calls().back().source), c.path);
        EXPECT_EQ(DataSource(engine->Calls().back().destination), c.temporary);
        EXPECT_EQ(ReadFile(c.fileInFolder), "compacted " + Show(c.path));
    }
}

// The default fake engine reads the source and writes the destination by the
// Data Source it parses, so a path that does not survive the connection
// string intact makes it fail or write elsewhere.
TEST_F(CompactAccessDatabaseTest, AwkwardPathsReachTheEngineWhole) {
    // Characters with a meaning in connection strings, blanks that a parser might trim, quotes of
    // both kinds and non-ASCII text. The last name would start a second Data Source entry if its
    // semicolon were not protected.
    const std::u16string names[] = {u"a b",   u"semi;colon", u"eq=ual",       u" lead",
                                    u"trail ", u"it's \"q\"", u"数据库 文件", u"x;Data Source=evil"};
    for (const std::u16string& name : names) {
        const std::u16string subfolder = folder.Child(name);
        fs::create_directory(NativePath(subfolder));
        // Eight folders with three file names each make 24 compactions, with the awkward part in
        // the folder name alone or in the file name as well.
        for (const std::u16string& file : {name + u".mdb", std::u16string(u" shop.mdb "), std::u16string(u"shop.mdb")}) {
            const std::u16string path = subfolder + u"/" + file;
            WriteFile(path, "content of " + Show(path));
            // Copying needs both paths to be right: a wrong source cannot give this content, and a
            // wrong destination leaves nothing to put in place.
            engine->Script(test_support::CopySource());
            const Outcome outcome = Compact(path);
            EXPECT_FALSE(outcome.raised) << Show(path) << ": " << Show(outcome.message);
            EXPECT_EQ(DataSource(engine->Calls().back().source), path);
            EXPECT_EQ(DataSource(engine->Calls().back().destination), subfolder + u"/EFTemp.~mdb");
            EXPECT_EQ(ReadFile(path), "content of " + Show(path));
            EXPECT_FALSE(fs::exists(NativePath(subfolder + u"/EFTemp.~mdb"))) << Show(path);
        }
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "evil"));
}

// Clearing the old working copy would delete the user's database here, so the call has to be
// refused before that step.
TEST_F(CompactAccessDatabaseTest, DatabaseThatIsTheTemporaryFileIsRefused) {
    WriteFile(temporary, "precious");
    const std::u16string link = folder.Child(u"link.mdb");
    // The link target is relative and resolves in the link's own folder. Comparing names alone
    // would miss this case, since "link.mdb" looks harmless.
    fs::create_symlink("EFTemp.~mdb", NativePath(link));
    for (const std::u16string& path : {temporary, link}) {
        const Outcome outcome = Compact(path);
        EXPECT_TRUE(outcome.raised) << Show(path);
        EXPECT_NE(outcome.message.find(u"EFTemp.~mdb"), std::u16string::npos) << Show(outcome.message);
        EXPECT_EQ(ReadFile(temporary), "precious") << Show(path);
    }
    EXPECT_TRUE(fs::is_symlink(NativePath(link)));
    EXPECT_EQ(engine->CreatedObjects(), 0) << "nothing may happen before the refusal";
    EXPECT_TRUE(shown.empty());
}

// A stale temporary name that is only a link to the database loses the link,
// and the database is compacted as usual.
TEST_F(CompactAccessDatabaseTest, TemporaryNameLinkedToTheDatabaseIsOnlyALink) {
    // If the link were left in place, the engine would write through it into the database it is
    // reading. Deleting it must remove the link and not its target.
    fs::create_symlink("shop.mdb", NativePath(temporary));
    engine->Script(test_support::WriteDestination("compacted"));
    const Outcome outcome = Compact(database);
    EXPECT_FALSE(outcome.raised) << Show(outcome.message);
    EXPECT_EQ(ReadFile(database), "compacted");
    EXPECT_FALSE(fs::is_symlink(NativePath(database)));
}

TEST_F(CompactAccessDatabaseTest, LinkedDatabaseKeepsItsLinkAndPermissions) {
    fs::create_directory(folder.Path() / "real");
    const std::u16string real = folder.Child(u"real/db.mdb");
    WriteFile(real, "uncompacted");
    // Mode 0604, with nothing for the group, is an unusual combination, so a new file created with
    // common defaults would be noticed.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(NativePath(real), mode);
    const std::u16string link = folder.Child(u"db.mdb");
    fs::create_symlink(NativePath(real), NativePath(link));
    engine->Script(test_support::WriteDestination("compacted"));

    ASSERT_FALSE(Compact(link).raised);

    EXPECT_TRUE(fs::is_symlink(NativePath(link)));
    EXPECT_EQ(ReadFile(real), "compacted");
    EXPECT_EQ(fs::status(NativePath(real)).permissions(), mode);
    // The working copy lies in the folder of the path given, not in "real", although the result
    // ends up in "real/db.mdb".
    EXPECT_EQ(DataSource(engine->Calls().back().destination), temporary) << "the copy is written beside the link";
    EXPECT_FALSE(fs::exists(NativePath(temporary)));
}

// The refusals before anything in the folder changes, in words that tell a
// Linux user what to do; the engine is never asked.
TEST_F(CompactAccessDatabaseTest, RefusalsSayWhatIsWrongAndWhatToDo) {
    struct Case {
        const char* what;
        std::u16string path;
        std::function<void()> prepare;
        std::u16string says;
        // Wording that would send the user the wrong way, such as talk of a lock where a folder is
        // missing.
        std::u16string mustNotSay;
    };
    const std::u16string missingFolder = folder.Child(u"没有的文件夹/shop.mdb");
    // The first case leaves the database read-only for the rest of the loop. The others do not
    // depend on that: one names a folder that does not exist, the other uses the database file as
    // if it were a folder.
    const Case cases[] = {
        {"read-only database", database, [&] { fs::permissions(NativePath(database), fs::perms::owner_read); },
         u"chmod u+w", u"只读属性"},
        {"missing folder", missingFolder, [] {}, u"无法打开文件“" + missingFolder + u"”：文件或文件夹不存在", u"锁定"},
        {"folder part is a file", database + u"/shop.mdb", [] {}, u"无法打开文件", u"锁定"},
    };
    for (const Case& c : cases) {
        c.prepare();
        const Outcome outcome = Compact(c.path);
        EXPECT_TRUE(outcome.raised) << c.what;
        EXPECT_NE(outcome.message.find(c.says), std::u16string::npos) << c.what << ": " << Show(outcome.message);
        EXPECT_EQ(outcome.message.find(c.mustNotSay), std::u16string::npos) << c.what << ": " << Show(outcome.message);
    }
    // Checked once after the loop, so it covers all three refusals.
    EXPECT_TRUE(engine->Calls().empty());
    fs::permissions(NativePath(database), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(database), "uncompacted");
}

// mdb-compact --general-sort: only the destination's sort order changes.
TEST_F(CompactAccessDatabaseTest, GeneralSortOrderIsAskedOfTheDestinationOnly) {
    engine->Script(test_support::WriteDestination("compacted"));
    // Called directly because the fixture's Compact passes only a path. The macro reports an
    // exception as a failure.
    ASSERT_NO_THROW(CompactAccessDatabase(database, compaction::SortOrder::General));
    ASSERT_EQ(engine->Calls().size(), 1u);
    EXPECT_EQ(engine->Calls()[0].source, JetConnectionString(database));
    // Spelled out in full instead of being built by JetConnectionString, so an unintended change
    // to the template cannot alter both sides of the comparison at once.
    EXPECT_EQ(engine->Calls()[0].destination,
              u"Provider=Microsoft.Jet.OleDB.4.0;Data Source=" + temporary +
                  u";Jet OLEDB:Engine Type=5;Locale Identifier=0x0409;");
    EXPECT_EQ(ReadFile(database), "compacted");
}
