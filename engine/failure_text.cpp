#include "engine/failure_text.h"

#include "platform/com/hresult.h"
#include "platform/text/utf16.h"
#include "system/errno_reason.h"

namespace engine {
namespace {

using namespace platform::com;

std::u16string Quoted(const std::u16string& file) { return u"“" + file + u"”"; }

std::u16string FromUtf8(const std::string& text) { return platform::text::FromUtf8(text); }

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
            // The reader's own report names the file as it opened it: the
            // description names it once, as the caller did.
            return {E_FAIL, u"数据库" + Quoted(file) + u"已损坏：" +
                                (error.DamageDetail().empty() ? detail : FromUtf8(error.DamageDetail()))};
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
