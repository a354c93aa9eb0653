// jet-dump [--system] [--no-rows] FILE (also --help, --version): a database as canonical JSON on
// stdout. jet-dump --check FILE: the integrity check's report instead (exit
// status 0 only for a clean file). Errors go to stderr as "jet-dump: FILE: [Kind] message"; the exit
// status tells the kind (see exit_codes.h).
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "tools/common/command_line.h"
#include "tools/jet-dump/check_report.h"
#include "tools/jet-dump/dump.h"
#include "tools/jet-dump/exit_codes.h"
#include "tools/jet-dump/json_writer.h"

namespace {

constexpr char kUsage[] = "用法: jet-dump [选项]... 数据库文件\n      jet-dump --check [--max-findings=N] 数据库文件\n";
constexpr char kHelp[] =
    "把引擎从 Jet 3 / Jet 4 数据库 (.mdb) 中读到的全部内容作为一个 JSON 文档写到标准输出：\n"
    "文件头、表（列和行）、索引（解码后的索引项）、目录对象。文件只读不写。\n"
    "\n"
    "选项:\n"
    "      --system      同时输出系统表 (MSys*)\n"
    "      --no-rows     不输出行和索引项\n"
    "      --check       不输出 JSON，改为做完整性检查，每个问题一行；损坏时最后\n"
    "                    一行说明如何用 mdb-compact 修复\n"
    "      --max-findings=N  与 --check 一起：最多列出 N 个问题和 N 条提示（默认 100），\n"
    "                    其后一行说明还有多少条未列出\n"
    "  -h, --help        显示此帮助并退出\n"
    "  -V, --version     显示版本信息并退出\n"
    "      --            其后的参数都作为文件名\n"
    "\n"
    "退出状态:\n"
    "  0    读取没有问题（--check：文件完整，提示不算问题）\n"
    "  1    内部错误\n"
    "  2    用法错误\n"
    "  3    读写错误（文件不存在、无权读取等）\n"
    "  4    不是 Jet 数据库\n"
    "  5    Access 2007 或更高版本（ACE 格式）的文件\n"
    "  6    设有数据库密码\n"
    "  7    数据库已损坏（--check：发现了问题）\n"
    "  8    不支持的功能\n"
    "  9    其他引擎错误\n"
    "错误写在标准错误上，形如“jet-dump: 文件: [种类] 原因”。\n"
    "\n"
    "示例: jet-dump --no-rows shop.mdb | python3 -m json.tool | less\n"
    "      jet-dump --check /var/www/site/data/shop.mdb\n";

// The N of --max-findings=N: a whole number from 1 on, else nothing.
std::optional<size_t> MaxFindings(std::string_view value) {
    size_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size() || n == 0) return std::nullopt;
    return n;
}

int Usage(const std::string& complaint) {
    std::fprintf(stderr, "jet-dump: %s\n%s请用“jet-dump --help”查看更多信息。\n", complaint.c_str(), kUsage);
    return jetdump::kExitUsage;
}

int PrintAndExit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // stdout is usually buffered, so a write error may show up only at the flush.
    return std::fflush(stdout) == 0 ? jetdump::kExitOk : jetdump::kExitInternal;
}

void Report(const std::string& file, const char* kind, const std::string& message) {
    std::fprintf(stderr, "jet-dump: %s: [%s] %s\n", file.c_str(), kind, message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    jetdump::DumpOptions options;
    bool check = false;
    size_t maxFindings = jetdump::kDefaultMaxFindings;
    constexpr std::string_view kMaxFindingsOption = "--max-findings=";
    const tools::ParsedCommandLine command = tools::SplitCommandLine(argc, argv);
    for (const std::string& option : command.options) {
        if (option == "--help" || option == "-h") return PrintAndExit(std::string(kUsage) + kHelp);
        if (option == "--version" || option == "-V") return PrintAndExit(tools::VersionText("jet-dump"));
        if (option == "--check") {
            check = true;
        } else if (option.starts_with(kMaxFindingsOption)) {
            const auto n = MaxFindings(std::string_view(option).substr(kMaxFindingsOption.size()));
            if (!n) return Usage("“--max-findings=”后应为从 1 起的整数");
            maxFindings = *n;
        } else if (option == "--system") {
            options.systemTables = true;
        } else if (option == "--no-rows") {
            options.rows = false;
        } else {
            return Usage("无法识别的选项“" + option + "”");
        }
    }
    if (command.operands.empty()) return Usage("缺少要读取的数据库文件");
    if (command.operands.size() != 1) return Usage("只能给出一个数据库文件");
    const std::string file = command.operands.front();
    std::error_code ignored;
    options.fileLabel = std::filesystem::absolute(file, ignored).lexically_normal().string();

    try {
        if (check) return jetdump::PrintCheckReport(file, stdout, maxFindings);
        const auto db = jet::Database::Open(file);
        jetdump::JsonWriter out(stdout);
        const auto problems = jetdump::DumpDatabase(*db, options, out);
        out.Flush();
        std::fputc('\n', stdout);
        if (std::fflush(stdout) != 0) {
            Report(file, "Io", "无法把输出写到标准输出");
            return jetdump::ExitCodeFor(jet::ErrorKind::Io);
        }
        for (const auto& p : problems) Report(file, jetdump::KindName(p.kind), p.message);
        return problems.empty() ? jetdump::kExitOk : jetdump::ExitCodeFor(problems.front().kind);
    } catch (const jet::Error& e) {
        std::fflush(stdout);
        Report(file, jetdump::KindName(e.Kind()), e.what());
        return jetdump::ExitCodeFor(e.Kind());
    } catch (const std::exception& e) {
        std::fflush(stdout);
        Report(file, "Internal", e.what());
        return jetdump::kExitInternal;
    }
}
