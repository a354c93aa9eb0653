// mdb-compact [OPTION]... FILE...: compacts each database in place, through
// the same procedure as the window's start button, without a window; with
// -r, every database under a folder operand. Each file's result is printed
// as soon as it is known (successes with the sizes before and after, and
// repairs, on standard output; failures on standard error), naming the file
// once. Exit status: 0 every file compacted, 1 any failed, 2 usage error, 3
// none failed but a damaged database was repaired (its original kept beside
// it), 130 / 143 stopped by Ctrl-C / SIGTERM.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "compaction/CompactAccessDatabase.h"
#include "engine/compaction_monitor.h"
#include "engine/jet_engine.h"
#include "platform/com/apartment.h"
#include "platform/error_text.h"
#include "platform/program_arguments.h"
#include "platform/text/utf16.h"
#include "tools/common/command_line.h"
#include "tools/mdb-compact/database_finder.h"
#include "tools/mdb-compact/progress_line.h"
#include "tools/mdb-compact/size_text.h"
#include "tools/mdb-compact/stop_signals.h"

namespace {

constexpr char kUsage[] = "用法: mdb-compact [选项]... 数据库文件或文件夹...\n";
constexpr char kHelp[] =
    "在原处压缩并修复 Microsoft Access (Jet) 数据库文件。每个文件先压缩到同一文件夹中的\n"
    "临时文件 EFTemp.~mdb，校验无误后再一步替换原文件；失败或中断时原文件保持不变。\n"
    "结果总是 Jet 4 格式，默认使用“中文（中华人民共和国）”排序次序 (0x0804)。\n"
    "\n"
    "选项:\n"
    "      --general-sort  改用“常规”排序次序 (0x0409) 写入，用于索引中有排序键\n"
    "                      未知的汉字、无法按中文排序次序压缩的数据库\n"
    "  -r, --recursive     压缩文件夹（及其子文件夹）中的每个 Jet 3 或 Jet 4 数据库，\n"
    "                      按文件头识别，不论扩展名；其他文件跳过，不跟随符号链接\n"
    "  -h, --help          显示此帮助并退出\n"
    "  -V, --version       显示版本信息并退出\n"
    "      --              其后的参数都作为文件名\n"
    "\n"
    "退出状态:\n"
    "  0    所有文件都已压缩\n"
    "  1    有文件压缩失败（原因写在标准错误上）\n"
    "  2    用法错误\n"
    "  3    没有失败，但有数据库已损坏并经修复（原文件保留为“名称_Backup.扩展名”，\n"
    "       损失记录在修复后数据库的 MSysCompactError 表中）\n"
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

// The engine's descriptions name the file already; only those that do not
// (an interruption, a missing engine) are given its name in front.
std::string NamedOnce(const std::string& file, const std::string& text) {
    return text.find(file) != std::string::npos ? text : file + ": " + text;
}

uint64_t SizeOf(const std::string& file) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(mdbcompact::OperandPath(file), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

struct Tally {
    int compacted = 0;
    int repaired = 0;
    int failed = 0;
};

// One count line for a folder: "“site”中有 12 个数据库：10 个已压缩，1 个已修复，1 个未能压缩。"
std::string FolderCount(const std::string& folder, const Tally& tally) {
    const int total = tally.compacted + tally.repaired + tally.failed;
    if (total == 0) return "“" + folder + "”中没有找到 Jet 数据库。";
    std::string parts;
    const auto add = [&parts](int n, const char* what) {
        if (n == 0) return;
        parts += (parts.empty() ? "" : "，") + std::to_string(n) + " 个" + what;
    };
    add(tally.compacted, "已压缩");
    add(tally.repaired, "已修复");
    add(tally.failed, "未能压缩");
    return "“" + folder + "”中有 " + std::to_string(total) + " 个数据库：" + parts + "。";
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
    bool recursive = false;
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
        } else if (option == "--recursive" || option == "-r") {
            recursive = true;
        } else {
            return UsageError("无法识别的选项“" + option + "”");
        }
    }
    if (command.operands.empty()) return UsageError("缺少要压缩的数据库文件");

    mdbcompact::CatchStopSignals();
    mdbcompact::ProgressLine progress(::isatty(STDERR_FILENO) ? stderr : nullptr);
    engine::SetCompactionMonitor(&progress);
    const platform::com::HRESULT apartment = platform::com::CoInitialize(nullptr);
    Tally all;
    {
        const engine::JetEngineRegistration registration;
        const auto compactOne = [&](const std::string& file, Tally& tally) {
            progress.Begin(file);
            try {
                const uint64_t before = SizeOf(file);
                const std::u16string path = platform::text::FromUtf8(file);
                const compaction::CompactionResult result = compaction::CompactAccessDatabase(path, sortOrder);
                progress.End();
                if (result.repaired) {
                    ++tally.repaired;
                    PrintLine(stdout, platform::text::ToUtf8(
                                          compaction::RepairedMessage(path, result.repair, result.backupPath)));
                } else {
                    ++tally.compacted;
                    PrintLine(stdout, file + ": 压缩成功! " + mdbcompact::SizeText(before) + " → " +
                                          mdbcompact::SizeText(SizeOf(file)));
                }
            } catch (...) {
                progress.End();
                ++tally.failed;
                PrintLine(stderr, NamedOnce(file, FailureText()));
            }
        };
        for (const std::string& operand : command.operands) {
            if (mdbcompact::StopSignal() != 0) break;
            if (!recursive || !mdbcompact::IsFolder(operand)) {
                compactOne(operand, all);
                continue;
            }
            const mdbcompact::FoundDatabases found = mdbcompact::FindDatabases(operand);
            Tally folder;
            for (const std::string& reason : found.unreadable) {
                ++folder.failed;
                PrintLine(stderr, "无法读取文件夹" + reason + "。");
            }
            for (const std::string& file : found.files) {
                if (mdbcompact::StopSignal() != 0) break;
                compactOne(file, folder);
            }
            if (mdbcompact::StopSignal() != 0) break;
            PrintLine(stdout, FolderCount(operand, folder));
            all.compacted += folder.compacted;
            all.repaired += folder.repaired;
            all.failed += folder.failed;
        }
    }
    engine::SetCompactionMonitor(nullptr);
    if (platform::com::SUCCEEDED(apartment)) platform::com::CoUninitialize();
    if (const int signal = mdbcompact::StopSignal()) return 128 + signal;
    constexpr int kExitRepaired = 3;
    return all.failed != 0 ? 1 : all.repaired != 0 ? kExitRepaired : 0;
}
