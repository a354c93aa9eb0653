// The descriptions the engine gives its caller: each names the file once,
// in the caller's words, whatever the reader's own message already says.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/failure_text.h"
#include "jet/core/error.h"
#include "platform/com/hresult.h"
#include "platform/text/utf16.h"

namespace engine {
namespace {

size_t Count(const std::u16string& text, std::u16string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(FailureText, ADamagedDatabaseIsNamedOnce) {
    const std::u16string file = u"/srv/站点/data.asp";
    const struct {
        const char* what;
        jet::Error error;
        std::u16string expected;
    } cases[] = {
        {"the reader's damage report", jet::Error::Damage("/srv/站点/data.asp", "表定义 第 7 页：页类型不对"),
         u"数据库“/srv/站点/data.asp”已损坏：表定义 第 7 页：页类型不对"},
        {"named by another path", jet::Error::Damage("data.asp", "文件头不完整"),
         u"数据库“/srv/站点/data.asp”已损坏：文件头不完整"},
        {"a bare detail", jet::Error(jet::ErrorKind::Damaged, "压缩结果校验失败：表“A”的行数与原数据库不符"),
         u"数据库“/srv/站点/data.asp”已损坏：压缩结果校验失败：表“A”的行数与原数据库不符"},
        {"a detail that only starts alike", jet::Error(jet::ErrorKind::Damaged, "数据库的索引不完整"),
         u"数据库“/srv/站点/data.asp”已损坏：数据库的索引不完整"},
    };
    for (const auto& c : cases) {
        const EngineFailure failure = DescribeFailure(c.error, file);
        EXPECT_EQ(failure.description, c.expected) << c.what << ": " << platform::text::ToUtf8(failure.description);
        EXPECT_EQ(Count(failure.description, u"已损坏"), 1u) << c.what;
    }
}

// What the window and mdb-compact show when the source cannot be opened,
// and the failure code that goes with it.
TEST(FailureText, TheSystemsReasonForTheSource) {
    namespace com = platform::com;
    const struct {
        int error;
        std::u16string expected;
        com::HRESULT code;
    } cases[] = {
        {ENOENT, u"无法打开文件“库.mdb”：文件或文件夹不存在", com::HRESULT_FROM_WIN32(com::ERROR_FILE_NOT_FOUND)},
        {EISDIR, u"无法打开文件“库.mdb”：这是一个文件夹", com::E_ACCESSDENIED},
        {ENAMETOOLONG, u"无法打开文件“库.mdb”：文件名太长", com::HRESULT_FROM_WIN32(com::ERROR_FILENAME_EXCED_RANGE)},
        {ELOOP, u"无法打开文件“库.mdb”：符号链接层次太多", com::HRESULT_FROM_WIN32(com::ERROR_CANT_RESOLVE_FILENAME)},
    };
    for (const auto& c : cases) {
        const EngineFailure failure = DescribeSystemFailure(c.error, u"库.mdb", u"打开");
        EXPECT_EQ(failure.description, c.expected) << platform::text::ToUtf8(failure.description);
        EXPECT_EQ(failure.code, c.code) << c.error;
    }
    // A value without words of ours or a Win32 counterpart: the C library's
    // text with its number, and still a failure.
    const EngineFailure other = DescribeSystemFailure(EOVERFLOW, u"库.mdb", u"打开");
    EXPECT_TRUE(other.description.starts_with(u"无法打开文件“库.mdb”：")) << platform::text::ToUtf8(other.description);
    EXPECT_TRUE(other.description.ends_with(platform::text::FromUtf8("（errno " + std::to_string(EOVERFLOW) + "）")))
        << platform::text::ToUtf8(other.description);
    EXPECT_EQ(other.code, com::E_FAIL);
}

}  // namespace
}  // namespace engine
