// The descriptions the engine gives its caller: each names the file once,
// in the caller's words, whatever the reader's own message already says.
#include <gtest/gtest.h>

#include <string>

#include "engine/failure_text.h"
#include "jet/core/error.h"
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
        std::string detail;
        std::u16string expected;
    } cases[] = {
        {"the reader's damage report", "数据库“/srv/站点/data.asp”已损坏：表定义 第 7 页：页类型不对",
         u"数据库“/srv/站点/data.asp”已损坏：表定义 第 7 页：页类型不对"},
        {"named by another path", "数据库“data.asp”已损坏：文件头不完整", u"数据库“/srv/站点/data.asp”已损坏：文件头不完整"},
        {"a bare detail", "压缩结果校验失败：表“A”的行数与原数据库不符",
         u"数据库“/srv/站点/data.asp”已损坏：压缩结果校验失败：表“A”的行数与原数据库不符"},
        {"a detail that only starts alike", "数据库的索引不完整", u"数据库“/srv/站点/data.asp”已损坏：数据库的索引不完整"},
    };
    for (const auto& c : cases) {
        const EngineFailure failure = DescribeFailure(jet::Error(jet::ErrorKind::Damaged, c.detail), file);
        EXPECT_EQ(failure.description, c.expected) << c.what << ": " << platform::text::ToUtf8(failure.description);
        EXPECT_EQ(Count(failure.description, u"已损坏"), 1u) << c.what;
    }
}

}  // namespace
}  // namespace engine
