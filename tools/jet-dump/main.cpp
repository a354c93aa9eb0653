// jet-dump FILE [--system] [--no-rows]: a database as canonical JSON on
// stdout. jet-dump --check FILE: the integrity check's report instead (exit
// status 0 only for a clean file). Errors go to stderr as "jet-dump: FILE: [Kind] message"; the exit
// status tells the kind (see exit_codes.h).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "tools/jet-dump/check_report.h"
#include "tools/jet-dump/dump.h"
#include "tools/jet-dump/exit_codes.h"
#include "tools/jet-dump/json_writer.h"

namespace {

int Usage() {
    std::fputs("usage: jet-dump FILE [--system] [--no-rows] | jet-dump --check FILE\n", stderr);
    return jetdump::kExitUsage;
}

void Report(const std::string& file, const char* kind, const std::string& message) {
    std::fprintf(stderr, "jet-dump: %s: [%s] %s\n", file.c_str(), kind, message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    jetdump::DumpOptions options;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--check") {
            check = true;
        } else if (arg == "--system") {
            options.systemTables = true;
        } else if (arg == "--no-rows") {
            options.rows = false;
        } else if (arg.starts_with("-") || !file.empty()) {
            return Usage();
        } else {
            file = arg;
        }
    }
    if (file.empty()) return Usage();
    std::error_code ignored;
    options.fileLabel = std::filesystem::absolute(file, ignored).lexically_normal().string();

    try {
        if (check) return jetdump::PrintCheckReport(file, stdout);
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
