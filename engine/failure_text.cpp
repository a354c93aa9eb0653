#include "engine/failure_text.h"

#include "platform/com/hresult.h"
#include "platform/text/utf16.h"
#include "system/errno_reason.h"

namespace engine {
namespace {

using namespace platform::com;

std::u16string Quoted(const std::u16string& file) { return u"“" + file + u"”"; }

std::u16string FromUtf8(const std::string& text) { return platform::text::FromUtf8(text); }

// The reader's damage reports already begin "数据库“file”已损坏：" (naming
// the file as it opened it); the description says that once, with the
// file as the caller named it.
std::u16string DamageDetail(const std::u16string& detail) {
    constexpr std::u16string_view kOpening = u"数据库“";
    constexpr std::u16string_view kVerdict = u"”已损坏：";
    if (!detail.starts_with(kOpening)) return detail;
    const size_t verdict = detail.find(kVerdict);
    return verdict == std::u16string::npos ? detail : detail.substr(verdict + kVerdict.size());
}

}  // namespace

EngineFailure DescribeFailure(const jet::Error& error, const std::u16string& file) {
    const std::u16string detail = FromUtf8(error.what());
    switch (error.Kind()) {
        case jet::ErrorKind::NotJet:
            return {E_FAIL, u"无法识别的数据库格式" + Quoted(file)};
        case jet::ErrorKind::AceFormat:
            return {E_FAIL, u"无法识别的数据库格式" + Quoted(file) +
                                u"：这是 Access 2007 或更高版本（ACE 格式）的文件，只能压缩 Jet 3 和 Jet 4 格式的数据库"};
        case jet::ErrorKind::Password:
            return {STG_E_ACCESSDENIED, u"数据库" + Quoted(file) + u"设有数据库密码，无法压缩"};
        case jet::ErrorKind::Damaged:
            return {E_FAIL, u"数据库" + Quoted(file) + u"已损坏：" + DamageDetail(detail)};
        case jet::ErrorKind::InUse:
            return {STG_E_SHAREVIOLATION, u"数据库" + Quoted(file) + u"正被其他程序使用，请关闭该程序后再试"};
        case jet::ErrorKind::Exists:
            return {STG_E_FILEALREADYEXISTS, u"数据库已存在：" + file};
        case jet::ErrorKind::DiskFull:
            return {STG_E_MEDIUMFULL, u"磁盘空间不足，无法写入" + Quoted(file)};
        case jet::ErrorKind::UnknownSortKey:
        case jet::ErrorKind::Unsupported:
            return {E_FAIL, u"无法压缩数据库" + Quoted(file) + u"：" + detail};
        case jet::ErrorKind::InvalidArgument:
            return {E_INVALIDARG, detail};
        case jet::ErrorKind::Io:
            break;
    }
    return {STG_E_READFAULT, u"读写数据库" + Quoted(file) + u"时出错：" + detail};
}

EngineFailure DescribeSystemFailure(int error, const std::u16string& file, std::u16string_view doing) {
    const HRESULT code = HresultFromErrno(error);
    return {FAILED(code) ? code : E_FAIL,
            u"无法" + std::u16string(doing) + u"文件" + Quoted(file) + u"：" + FromUtf8(sys::ErrnoReason(error))};
}

}  // namespace engine
