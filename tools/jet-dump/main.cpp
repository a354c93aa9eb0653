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

constexpr char kUsage[] = "usage: jet-dump [--system] [--no-rows] FILE | jet-dump --check [--max-findings=N] FILE\n";
constexpr char kHelp[] =
    "Prints everything the engine reads from a Jet 3 / Jet 4 database (.mdb) as one JSON\n"
    "document on standard output: header, tables with columns and rows, indexes with\n"
    "their decoded entries, catalog objects. The file is only read.\n"
    "\n"
    "  --system      also the system tables (MSys*)\n"
    "  --no-rows     leave out rows and index entries\n"
    "  --check       instead of the dump, the integrity check's findings, one a line\n"
    "                (exit status 0 only when the file is clean, 7 when damaged)\n"
    "  --max-findings=N  with --check, print at most N findings and N notices\n"
    "                (default 100), then a line saying how many more there are\n"
    "  -h, --help    print this help and exit\n"
    "  -V, --version print the version and exit\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 read without problems, 1 internal error, 2 usage error, 3 I/O error,\n"
    "4 not a Jet database, 5 Access 2007+ (ACE) file, 6 database password, 7 damaged,\n"
    "8 unsupported feature, 9 other engine error. Errors go to standard error as\n"
    "\"jet-dump: FILE: [Kind] message\".\n";

// The N of --max-findings=N: a whole number from 1 on, else nothing.
std::optional<size_t> MaxFindings(std::string_view value) {
    size_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size() || n == 0) return std::nullopt;
    return n;
}

int Usage() {
    std::fputs(kUsage, stderr);
    std::fputs("Try 'jet-dump --help' for more information.\n", stderr);
    return jetdump::kExitUsage;
}

int PrintAndExit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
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
            if (!n) return Usage();
            maxFindings = *n;
        } else if (option == "--system") {
            options.systemTables = true;
        } else if (option == "--no-rows") {
            options.rows = false;
        } else {
            return Usage();
        }
    }
    if (command.operands.size() != 1) return Usage();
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
            Report(file, "Io", "cannot write the dump to standard output");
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
