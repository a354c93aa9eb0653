/*
 * Checks how the temporary file's path is derived: the database's directory is kept and its file
 * name gives way to EFTemp.~mdb. The first test passes the separators explicitly, so both rule
 * sets run on either host, while the second relies on the host's own rule.
 */
#include <gtest/gtest.h>

#include "compaction/temporary_path.h"
#include "platform/text/utf16.h"

using namespace compaction;

TEST(TemporaryPath, SitsBesideTheDatabaseByTheHostsSeparators) {
    // The colon counts as a separator so that "D:shop.mdb" keeps its drive and becomes
    // "D:EFTemp.~mdb".
    constexpr std::u16string_view windows = u"\\/:";
    constexpr std::u16string_view posix = u"/";
    struct Case {
        std::u16string_view path;
        std::u16string_view separators;
        std::u16string_view temporary;
    };
    const Case cases[] = {
        {u"D:\\data\\shop.mdb", windows, u"D:\\data\\EFTemp.~mdb"},
        {u"D:shop.mdb", windows, u"D:EFTemp.~mdb"},
        {u"D:/data/shop.mdb", windows, u"D:/data/EFTemp.~mdb"},  // "/" is a separator on Windows too
        {u"\\\\server\\share\\shop.mdb", windows, u"\\\\server\\share\\EFTemp.~mdb"},
        {u"shop.mdb", windows, u"EFTemp.~mdb"},
        {u"/srv/db/shop.mdb", posix, u"/srv/db/EFTemp.~mdb"},
        {u"/shop.mdb", posix, u"/EFTemp.~mdb"},
        {u"db/a:b\\c.mdb", posix, u"db/EFTemp.~mdb"},  // ":" and "\" are name characters here
        {u"D:\\data\\shop.mdb", posix, u"EFTemp.~mdb"},
        {u"shop.mdb", posix, u"EFTemp.~mdb"},
        {u" /a b/ shop.mdb ", posix, u" /a b/EFTemp.~mdb"},
        {u"", posix, u"EFTemp.~mdb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemporaryPathFor(c.path, c.separators), c.temporary) << platform::text::ToUtf8(c.path);
        // The two parts must join back into the exact path, so no separator is dropped or doubled
        // and blanks around the name survive.
        EXPECT_EQ(std::u16string(DirectoryPart(c.path, c.separators)) + std::u16string(FileNamePart(c.path, c.separators)),
                  c.path);
    }
}

TEST(TemporaryPath, HostRuleAndTemporaryNameMatch) {
#ifdef _WIN32
    EXPECT_EQ(TemporaryPathFor(u"D:/x/shop.mdb"), u"D:/x/EFTemp.~mdb");
    EXPECT_TRUE(IsTemporaryFileName(u"eftemp.~MDB"));
#else
    // A backslash does not separate here, so the whole text is one file name and no directory
    // remains.
    EXPECT_EQ(TemporaryPathFor(u"D:\\x\\shop.mdb"), u"EFTemp.~mdb");
    EXPECT_FALSE(IsTemporaryFileName(u"eftemp.~mdb")) << "names differing in case are different files here";
#endif
    EXPECT_TRUE(IsTemporaryFileName(u"EFTemp.~mdb"));
    // Near misses: a trailing blank, a missing tilde, a leading letter and nothing at all. The
    // whole name has to match.
    for (const char16_t* other : {u"EFTemp.~mdb ", u"EFTemp.mdb", u"xEFTemp.~mdb", u""}) {
        EXPECT_FALSE(IsTemporaryFileName(other)) << platform::text::ToUtf8(other);
    }
}
