#include "shell/command_options.h"

#include <cstdio>
#include <string_view>

#include "platform/qt/display_probe.h"

#ifndef AC_VERSION
#error "AC_VERSION must name the project's version"
#endif

namespace shell {
namespace {

constexpr char kHelp[] =
    "用法: access-compact [数据库文件]\n"
    "打开“Access数据库压缩工具”窗口，在原处压缩并修复 Microsoft Access (Jet) 数据库文件。\n"
    "给出的文件会填入窗口的路径框，按“开始压缩”即可压缩。\n"
    "不开窗口、在脚本中压缩请用 mdb-compact（见 man mdb-compact）。\n"
    "\n"
    "选项:\n"
    "  -h, --help     显示此帮助并退出\n"
    "  -V, --version  显示版本信息并退出\n"
    "      --         其后的参数都作为文件名\n";

constexpr char kVersion[] =
    "access-compact " AC_VERSION "\n"
    "Copyright (c) 2026 the access-compact developers. MIT License.\n";

constexpr char kNoDisplay[] =
    "access-compact: 无法打开窗口：找不到可用的图形显示（DISPLAY 或 WAYLAND_DISPLAY 未设置，或无法连接）。\n"
    "请在图形桌面中启动它；在文本终端或 ssh 中请用 mdb-compact 压缩数据库。\n";

int Print(std::FILE* stream, const char* text, int status) {
    std::fputs(text, stream);
    return std::fflush(stream) == 0 ? status : 1;
}

}  // namespace

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return Print(stdout, kHelp, 0);
        if (argument == "--version" || argument == "-V") return Print(stdout, kVersion, 0);
    }
    if (!platform::qt::DisplayReachable()) return Print(stderr, kNoDisplay, 1);
    return std::nullopt;
}

}  // namespace shell
