// Page 0: which files are refused, with which kind, and what is read from it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/format/header_page.h"
#include "jet/io/rc4.h"
#include "tests/jet_read/corpus_support.h"

namespace jet::testing {
namespace {

namespace hp = header_page;

// A plain (unmasked) page 0 for the given version byte, masked before use.
Bytes PlainHeader(uint8_t versionByte) {
    // Version byte 0 selects the 2048-byte Jet 3 page; other values, the ACE ones included, get
    // 4096 bytes.
    const size_t pageSize = versionByte == 0 ? kJet3PageSize : kJet4PageSize;
    Bytes page(pageSize, 0);
    page[1] = 0x01;
    // Both names are exactly 15 characters, so no terminator is copied; the zero-filled page
    // supplies the byte after them.
    std::memcpy(page.data() + hp::kEngineName, versionByte >= 2 ? "Standard ACE DB" : "Standard Jet DB", 15);
    page[hp::kVersion] = versionByte;
    PutLe16(page, hp::kCodePage, 936);
    PutLe16(page, versionByte == 0 ? hp::kJet3SortOrder : hp::kJet4SortOrder, 0x0804);
    if (versionByte != 0) {
        // Only the whole part, 38143, goes into the password pattern below; the half day shows
        // that the fraction of the date survives reading. A Jet 3 page gets neither, and its
        // password bytes stay zero.
        const double created = 38143.5;
        std::memcpy(page.data() + hp::kCreationDate, &created, 8);
        // "No password" is stored as the creation day's bits repeated.
        for (size_t i = 0; i < hp::kPasswordLengthJet4; i += 4) {
            PutLe32(std::span<uint8_t>(page), hp::kPassword + i, 38143);
        }
    }
    return page;
}

// Works on its own copy, so the caller keeps the plain page. Fields inside the masked region must
// be set before this call, and the page must be long enough to hold the whole region.
Bytes Mask(Bytes page) {
    const size_t length = page[hp::kVersion] == 0 ? hp::kMaskLengthJet3 : hp::kMaskLengthJet4;
    Rc4Apply(hp::kMaskKey, std::span<uint8_t>(page).subspan(hp::kMaskStart, length));
    return page;
}

// A file of page 0 plus one empty page.
Bytes FileWith(Bytes page0) {
    // The second page is needed because a lone page 0 is refused as damaged, which two cases below
    // check.
    const size_t size = page0.size();
    page0.resize(2 * size, 0);
    return page0;
}

TEST(Header, RefusesWhatItCannotRead) {
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        ErrorKind kind;
        const char* words = nullptr;  // the message must hold them
        const char* notWords = nullptr;  // and must not
    };
    const Case cases[] = {
        {"empty file", [] { return Bytes{}; }, ErrorKind::NotJet},
        {"ten bytes", [] { return Bytes(10, 0x41); }, ErrorKind::NotJet},
        {"text file", [] { return Bytes(8192, 'x'); }, ErrorKind::NotJet},
        {"wrong engine name", [] { auto p = PlainHeader(1); p[hp::kEngineName] = 'X'; return FileWith(Mask(p)); },
         ErrorKind::NotJet},
        {"page type not 0", [] { auto p = PlainHeader(1); p[0] = 1; return FileWith(Mask(p)); }, ErrorKind::NotJet},
        {"ACE 12", [] { return FileWith(Mask(PlainHeader(2))); }, ErrorKind::AceFormat},
        {"ACE 16", [] { return FileWith(Mask(PlainHeader(5))); }, ErrorKind::AceFormat},
        // A version byte changed in a Jet header is damage, not ACE; an ACE
        // header stays ACE whatever its version byte says.
        {"Jet name with version 3", [] { auto p = PlainHeader(1); p[hp::kVersion] = 3; return FileWith(Mask(p)); },
         ErrorKind::Damaged, "文件头无法识别", "ACE"},
        {"Jet name with version 0xFF", [] { auto p = PlainHeader(1); p[hp::kVersion] = 0xFF; return FileWith(Mask(p)); },
         ErrorKind::Damaged, "版本字节为 255", "ACE"},
        {"ACE name with version 1",
         [] {
             auto p = PlainHeader(2);
             p[hp::kVersion] = 1;
             return FileWith(Mask(p));
         },
         ErrorKind::AceFormat, "ACE"},
        {"Jet header cut inside the masked region", [] { auto p = Mask(PlainHeader(1)); p.resize(0x60); return p; },
         ErrorKind::Damaged},
        {"Jet 4 header without a second page", [] { return Mask(PlainHeader(1)); }, ErrorKind::Damaged},
        {"Jet 3 header without a second page", [] { return Mask(PlainHeader(0)); }, ErrorKind::Damaged},
        {"Jet 4 password",
         [] {
             auto p = PlainHeader(1);
             p[hp::kPassword] ^= 'p';
             return FileWith(Mask(p));
         },
         ErrorKind::Password},
        {"Jet 3 password",
         [] {
             auto p = PlainHeader(0);
             p[hp::kPassword + 3] = 's';
             return FileWith(Mask(p));
         },
         ErrorKind::Password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Database::OpenMemory(c.file(), "h.mdb");
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
            EXPECT_NE(std::string(e.what()).find("h.mdb"), std::string::npos) << e.what();
            if (c.words) {
                EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            }
            if (c.notWords) {
                EXPECT_EQ(std::string(e.what()).find(c.notWords), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Header, ReadsFieldsOfHandMadeHeaders) {
    for (uint8_t version : {uint8_t{0}, uint8_t{1}}) {
        // The conversion to int makes the trace show a number; a uint8_t would be printed as a
        // character.
        SCOPED_TRACE(int{version});
        auto p = PlainHeader(version);
        // The file has just two pages, so page 7 does not exist. Opening must still succeed and
        // report the number as stored.
        PutLe32(p, hp::kSystemTablePages, 7);
        auto db = Database::OpenMemory(FileWith(Mask(p)), "ok.mdb");
        const HeaderInfo& h = db->Header();
        EXPECT_EQ(h.version, version == 0 ? JetVersion::Jet3 : JetVersion::Jet4);
        EXPECT_EQ(h.pageSize, version == 0 ? 2048u : 4096u);
        EXPECT_EQ(db->Pages().PageCount(), 2u);
        EXPECT_EQ(h.codePage, 936);
        EXPECT_EQ(h.sortLangId, 0x0804);
        EXPECT_EQ(h.systemTablePages[0], 7u);
        EXPECT_FALSE(h.hasPassword);
        EXPECT_EQ(h.creationDate, version == 0 ? 0.0 : 38143.5);
        // The unmasked copy holds the plain bytes.
        EXPECT_TRUE(std::equal(h.page0.begin(), h.page0.begin() + 0x100, p.begin()));
    }
}

// Every corpus file's header gives the format, sort order and code page listed for it.
TEST(Header, MatchesCorpusExpectations) {
    for (const CorpusEntry& e : LoadExpectations()) {
        // Entries with another format or a password are skipped because they cannot be opened. An
        // entry rejected for some other reason stays in, so its header must still open.
        if (e.format.rfind("Jet", 0) != 0 || e.why.find("password") != std::string::npos) continue;
        SCOPED_TRACE(e.file);
        auto db = Database::Open(CorpusDir() + "/" + e.file);
        const HeaderInfo& h = db->Header();
        EXPECT_EQ(h.version == JetVersion::Jet3 ? "Jet3" : "Jet4", e.format);
        // The expected text is decimal: sort language 0x0804 with code page 936 reads "2052/936".
        EXPECT_EQ(std::to_string(h.sortLangId) + "/" + std::to_string(h.codePage), e.sortAndCodePage);
        EXPECT_FALSE(h.IsEncoded());
    }
}

}  // namespace
}  // namespace jet::testing

namespace jet::testing {
namespace {

TEST(Header, UnreadablePathsAreIoErrors) {
    // One path lies in a directory that does not exist, the other is a directory itself. Some
    // platforms let a directory be opened and fail at the first read, and that must also end as an
    // Io error.
    for (const std::string& path : {::testing::TempDir() + "/no-such-dir/none.mdb", ::testing::TempDir()}) {
        SCOPED_TRACE(path);
        try {
            Database::Open(path);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Io) << e.what();
        }
    }
}

}  // namespace
}  // namespace jet::testing
