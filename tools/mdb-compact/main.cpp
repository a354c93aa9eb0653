// mdb-compact [OPTION]... FILE...: compacts each database in place, through
// the same procedure as the window's start button, without a window. Each
// file's result is printed as soon as it is known (successes and repairs on
// standard output, failures on standard error, in the words the window's
// boxes would show). Exit status: 0 every file compacted, 1 any failed, 2
// usage error, 3 none failed but a damaged database was repaired (its
// original kept beside it), 130 / 143 stopped by Ctrl-C / SIGTERM.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "compaction/CompactAccessDatabase.h"
#include "engine/compaction_monitor.h"
#include "engine/jet_engine.h"
#include "platform/com/apartment.h"
#include "platform/error_text.h"
#include "platform/program_arguments.h"
#include "platform/text/utf16.h"
#include "tools/common/command_line.h"
#include "tools/mdb-compact/progress_line.h"
#include "tools/mdb-compact/stop_signals.h"

namespace {

constexpr char kUsage[] = "用法: mdb-compact [选项]... 数据库文件...\n";
constexpr char kHelp[] =
    "在原处压缩并修复 Microsoft Access (Jet) 数据库文件。每个文件先压缩到同一文件夹中的\n"
    "临时文件 EFTemp.~mdb，校验无误后再一步替换原文件；失败或中断时原文件保持不变。\n"
    "结果总是 Jet 4 格式，默认使用“中文（中华人民共和国）”排序次序 (0x0804)。\n"
    "\n"
    "选项:\n"
    "      --general-sort  改用“常规”排序次序 (0x0409) 写入，用于索引中有排序键\n"
    "                      未知的汉字、无法按中文排序次序压缩的数据库\n"
    "  -h, --help          显示此帮助并退出\n"
    "  -V, --version       显示版本信息并退出\n"
    "      --              其后的参数都作为文件名\n"
    "\n"
    "退出状态:\n"
    "  0    所有文件都已压缩\n"
    "  1    有文件压缩失败（原因写在标准错误上）\n"
    "  2    用法错误\n"
    "  3    没有失败，但有数据库已损坏并经修复（原文件保留在旁边，详见 MSysCompactError 表）\n"
    "  130  被 Ctrl-C (SIGINT) 中断     143  被 SIGTERM 中断\n"
    "\n"
    "示例: mdb-compact /var/www/site/data/shop.mdb\n";

int UsageError(const std::string& complaint) {
    std::fprintf(stderr, "mdb-compact: %s\n%s请用“mdb-compact --help”查看更多信息。\n", complaint.c_str(), kUsage);
    return tools::kExitUsageError;
}

// Each result line reaches a pipe or file at once, not when the run ends.
void PrintLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

std::string FailureText() {
    return platform::text::ToUtf8(platform::WithClosingFullStop(platform::MessageOf(std::current_exception())));
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments in UTF-8 whatever the host (on Windows from the wide
    // command line, where argv holds the ANSI code page's spelling).
    std::vector<std::string> arguments{argc > 0 ? argv[0] : "mdb-compact"};
    for (const platform::ProgramArgument& argument : platform::ProgramArguments(argc, argv))
        arguments.push_back(argument.shown);
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    const tools::ParsedCommandLine command =
        tools::SplitCommandLine(static_cast<int>(pointers.size()), pointers.data());
    compaction::SortOrder sortOrder = compaction::SortOrder::ChinesePrc;
    for (const std::string& option : command.options) {
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (option == "--version" || option == "-V") {
            std::fputs(tools::VersionText("mdb-compact").c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (option == "--general-sort") {
            sortOrder = compaction::SortOrder::General;
        } else {
            return UsageError("无法识别的选项“" + option + "”");
        }
    }
    if (command.operands.empty()) return UsageError("缺少要压缩的数据库文件");

    mdbcompact::CatchStopSignals();
    mdbcompact::ProgressLine progress(::isatty(STDERR_FILENO) ? stderr : nullptr);
    engine::SetCompactionMonitor(&progress);
    const platform::com::HRESULT apartment = platform::com::CoInitialize(nullptr);
    int failures = 0;
    int repairs = 0;
    {
        const engine::JetEngineRegistration registration;
        for (const std::string& file : command.operands) {
            if (mdbcompact::StopSignal() != 0) break;
            progress.Begin(file);
            try {
                const compaction::CompactionResult result =
                    compaction::CompactAccessDatabase(platform::text::FromUtf8(file), sortOrder);
                progress.End();
                if (result.repaired) {
                    ++repairs;
                    PrintLine(stdout, file + ": " + platform::text::ToUtf8(result.message));
                } else {
                    PrintLine(stdout, file + ": 压缩成功!");
                }
            } catch (...) {
                progress.End();
                ++failures;
                PrintLine(stderr, file + ": " + FailureText());
            }
        }
    }
    engine::SetCompactionMonitor(nullptr);
    if (platform::com::SUCCEEDED(apartment)) platform::com::CoUninitialize();
    if (const int signal = mdbcompact::StopSignal()) return 128 + signal;
    constexpr int kExitRepaired = 3;
    return failures != 0 ? 1 : repairs != 0 ? kExitRepaired : 0;
}
