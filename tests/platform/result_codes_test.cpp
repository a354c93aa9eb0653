/*
 * Checks how result codes are classified, how they are made from Win32 and errno values, and which
 * text they are given. The parts build on one another: errno values become HRESULTs, and those
 * codes must then have a readable Chinese message. Codes without a text of their own fall back to
 * a hexadecimal form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/system_text.h"
#include "platform/text/utf16.h"

namespace com = platform::com;

TEST(ResultCodes, SuccessAndFailureFollowTheSignBit) {
    EXPECT_TRUE(com::SUCCEEDED(com::S_OK));
    EXPECT_TRUE(com::SUCCEEDED(com::S_FALSE));
    EXPECT_FALSE(com::FAILED(com::S_FALSE));
    // The last value has just the sign bit set, which is already enough for a failure.
    for (com::HRESULT hr : {com::E_FAIL, com::E_UNEXPECTED, com::REGDB_E_CLASSNOTREG, com::MakeHresult(0x80000000)}) {
        EXPECT_TRUE(com::FAILED(hr));
        EXPECT_FALSE(com::SUCCEEDED(hr));
    }
}

TEST(ResultCodes, Win32ErrorsBecomeWin32FacilityFailures) {
    struct Case {
        com::DWORD error;
        uint32_t expected;
    };
    // A plain error keeps its low 16 bits and gets 0x80070000 added: 0x12345 is cut to 0x2345 and
    // becomes 0x80072345. A value with the sign bit set passes unchanged; wrapped again,
    // 0x80004005 would turn into 0x80074005.
    const Case cases[] = {
        {0, 0},                               // success stays success
        {2, 0x80070002},                      // file not found
        {5, 0x80070005},                      // access denied: the same as E_ACCESSDENIED
        {0x12345, 0x80072345},                // only the low 16 bits survive
        {0x80004005, 0x80004005},             // already a failure code
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(com::HRESULT_FROM_WIN32(c.error)), c.expected);
    EXPECT_EQ(com::HRESULT_FROM_WIN32(com::ERROR_ACCESS_DENIED), com::E_ACCESSDENIED);
    EXPECT_EQ(com::HRESULT_FROM_WIN32(com::ERROR_INVALID_PARAMETER), com::E_INVALIDARG);
}

TEST(ResultCodes, KnownCodesHaveChineseTextAndOthersFallBack) {
    // Everything the tool itself raises, and everything an engine gets from HresultFromErrno.
    std::vector<com::HRESULT> known = {com::E_FAIL,           com::E_NOINTERFACE,   com::E_POINTER,
                                       com::E_INVALIDARG,     com::E_OUTOFMEMORY,   com::E_UNEXPECTED,
                                       com::CO_E_NOTINITIALIZED, com::REGDB_E_CLASSNOTREG,
                                       com::CLASS_E_NOAGGREGATION, com::STG_E_FILENOTFOUND,
                                       com::STG_E_ACCESSDENIED, com::STG_E_SHAREVIOLATION};
    // 12345 is no errno value; it maps to E_FAIL, so even an unexpected error ends in a known
    // text.
    for (int e : {ENOENT, ENOTDIR, EACCES, EPERM, EISDIR, EROFS, EBUSY, EAGAIN, ENOSPC, EDQUOT, EEXIST, ENAMETOOLONG,
                  EINVAL, ENOMEM, EIO, ELOOP, EXDEV, EMFILE, 12345}) {
        known.push_back(com::HresultFromErrno(e));
    }
    for (com::HRESULT hr : known) {
        const std::u16string text = com::SysErrorMessage(hr);
        // One ideograph from U+4E00 to U+9FFF is enough; Latin letters or punctuation alone do not
        // count.
        const bool hasChinese =
            std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
        EXPECT_TRUE(hasChinese) << std::hex << hr << ": " << platform::text::ToUtf8(text);
        EXPECT_EQ(com::OleErrorText(hr), text);
    }

    struct Unknown {
        uint32_t code;
        std::u16string text;
    };
    // The fallback pads to eight lower-case hex digits, so 7 is shown as 00000007. SysErrorMessage
    // returns an empty string for these codes, and only OleErrorText fills in.
    const Unknown unknown[] = {{0x800A0BB9, u"OLE error 800a0bb9"}, {0x80040E4D, u"OLE error 80040e4d"},
                               {0x00000007, u"OLE error 00000007"}};
    for (const Unknown& u : unknown) {
        EXPECT_EQ(com::SysErrorMessage(com::MakeHresult(u.code)), u"");
        EXPECT_EQ(com::OleErrorText(com::MakeHresult(u.code)), u.text);
    }
}

TEST(ResultCodes, ErrnoMapsToTheCodesWindowsReportsForFiles) {
    struct Case {
        int errnoValue;
        com::HRESULT expected;
    };
    // ENOENT and ENOTDIR stay apart as missing file and missing path. Zero must remain success, or
    // a call without an error would be reported as failed.
    const Case cases[] = {
        {ENOENT, com::HRESULT_FROM_WIN32(com::ERROR_FILE_NOT_FOUND)},
        {ENOTDIR, com::HRESULT_FROM_WIN32(com::ERROR_PATH_NOT_FOUND)},
        {EACCES, com::E_ACCESSDENIED},
        {ENOSPC, com::HRESULT_FROM_WIN32(com::ERROR_DISK_FULL)},
        {ENOMEM, com::E_OUTOFMEMORY},
        {0, com::S_OK},
        {12345, com::E_FAIL},
    };
    for (const Case& c : cases) EXPECT_EQ(com::HresultFromErrno(c.errnoValue), c.expected) << c.errnoValue;
}
