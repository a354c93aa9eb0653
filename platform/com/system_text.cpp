/*
 * Turns COM result codes into text for the user. Outside Windows, SysErrorMessage searches a
 * constant table; on Windows that table and search are compiled out. OleErrorText is built on both
 * hosts: it asks SysErrorMessage first and spells out the code itself when no text comes back.
 */
#include "platform/com/system_text.h"

#include <cstdint>

#include "platform/com/hresult.h"

namespace platform::com {

// On Windows the texts are the system's own (platform/win/system_text.cpp).
#ifndef _WIN32
namespace {

struct KnownText {
    HRESULT code;
    const char16_t* text;
};

// Keys are complete HRESULTs, so a Win32 number has to be wrapped: ERROR_FILE_NOT_FOUND, 2, is
// listed as 0x80070002, and a bare 2 finds nothing. ERROR_INVALID_PARAMETER, 87, needs no row of
// its own, because it wraps to 0x80070057, which is E_INVALIDARG.
constexpr KnownText kTexts[] = {
    {S_OK, u"操作成功完成。"},
    {S_FALSE, u"函数不正确。"},
    {E_NOTIMPL, u"未实现"},
    {E_NOINTERFACE, u"不支持此接口"},
    {E_POINTER, u"无效指针"},
    {E_ABORT, u"操作已中止"},
    {E_FAIL, u"未指定的错误"},
    {E_UNEXPECTED, u"灾难性故障"},
    {E_OUTOFMEMORY, u"内存资源不足，无法完成此操作。"},
    {E_INVALIDARG, u"参数错误。"},
    {CO_E_NOTINITIALIZED, u"尚未调用 CoInitialize。"},
    {REGDB_E_CLASSNOTREG, u"没有注册类"},
    {CLASS_E_NOAGGREGATION, u"类不支持聚合(或类对象是远程的)"},
    {CLASS_E_CLASSNOTAVAILABLE, u"类工厂无法提供请求的类"},
    {DISP_E_EXCEPTION, u"发生意外。"},
    {STG_E_FILENOTFOUND, u"找不到文件。"},
    {STG_E_PATHNOTFOUND, u"找不到路径。"},
    {STG_E_ACCESSDENIED, u"拒绝访问。"},
    {STG_E_DISKISWRITEPROTECTED, u"磁盘被写保护，无法完成此操作。"},
    {STG_E_WRITEFAULT, u"写入设备时出错。"},
    {STG_E_READFAULT, u"读取设备时出错。"},
    {STG_E_SHAREVIOLATION, u"由于共享冲突，无法访问文件。"},
    {STG_E_LOCKVIOLATION, u"由于锁定冲突，无法访问文件。"},
    {STG_E_FILEALREADYEXISTS, u"文件已存在。"},
    {STG_E_MEDIUMFULL, u"磁盘空间不足，无法完成此操作。"},
    {STG_E_INVALIDNAME, u"名称无效。"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"系统找不到指定的文件。"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), u"系统找不到指定的路径。"},
    {HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES), u"系统无法打开文件。"},
    // E_ACCESSDENIED is the same code as the Win32 "access denied".
    {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), u"拒绝访问。"},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), u"存储空间不足，无法处理此命令。"},
    {HRESULT_FROM_WIN32(ERROR_INVALID_DATA), u"数据无效。"},
    {HRESULT_FROM_WIN32(ERROR_NOT_SAME_DEVICE), u"系统无法将文件移到不同的磁盘驱动器。"},
    {HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT), u"介质受写入保护。"},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), u"系统无法写入指定的设备。"},
    {HRESULT_FROM_WIN32(ERROR_READ_FAULT), u"系统无法从指定的设备上读取。"},
    {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), u"另一个程序正在使用此文件，进程无法访问。"},
    {HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION), u"另一个程序已锁定文件的一部分，进程无法访问。"},
    {HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), u"磁盘已满。"},
    {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), u"不支持该请求。"},
    {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), u"文件存在。"},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), u"磁盘空间不足。"},
    {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), u"文件名、目录名或卷标语法不正确。"},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), u"当文件已存在时，无法创建该文件。"},
    {HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), u"文件名或扩展名太长。"},
    {HRESULT_FROM_WIN32(ERROR_DIRECTORY), u"目录名称无效。"},
    {HRESULT_FROM_WIN32(ERROR_IO_DEVICE), u"由于 I/O 设备错误，无法运行此项请求。"},
    {HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME), u"无法解析文件名。"},
};

}  // namespace

std::u16string SysErrorMessage(HRESULT hr) {
    // The first match wins, so a second row for the same code would never be used.
    for (const KnownText& known : kTexts) {
        if (known.code == hr) return known.text;
    }
    // An empty result is what makes OleErrorText fall back to the number.
    return {};
}
#endif

std::u16string OleErrorText(HRESULT hr) {
    std::u16string text = SysErrorMessage(hr);
    if (!text.empty()) return text;
    text = u"OLE error ";
    // Failure codes are negative as HRESULT; the unsigned copy has the same 32 bits.
    const auto bits = static_cast<uint32_t>(hr);
    // Takes four bits at a time from the top, leading zeros included: a code 0x80040155 without a
    // text ends as "OLE error 80040155".
    for (int shift = 28; shift >= 0; shift -= 4) text += u"0123456789abcdef"[(bits >> shift) & 0xF];
    return text;
}

}  // namespace platform::com
