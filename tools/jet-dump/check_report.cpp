#include "tools/jet-dump/check_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "tools/jet-dump/exit_codes.h"

namespace jetdump {

namespace {

// One line: the kind's name, then only the fields the finding has (a
// finding about no one row has no row=), then the description in words.
void PrintFinding(const jet::check::Finding& f, const char* prefix, std::FILE* out) {
    std::string line = std::string(prefix) + jet::check::KindName(f.kind);
    const auto field = [&line](const char* name, const std::string& value) {
        if (!value.empty()) line += std::string("\t") + name + "=" + value;
    };
    field("table", jet::ToUtf8(f.table));
    field("index", jet::ToUtf8(f.index));
    line += "\tpage=" + std::to_string(f.page);
    if (f.row >= 0) line += "\trow=" + std::to_string(f.row);
    field("expected", f.expected);
    field("seen", f.seen);
    line += "\t" + jet::check::Describe(f);
    std::fprintf(out, "%s\n", line.c_str());
}

// A file that is no Jet database (or one that is refused before anything is
// read: ACE, a password, an unsupported feature, an I/O error) is the plain
// dump's failure, with its exit status; a damaged one is the check's to report.
void RefuseWhatIsNoJetDatabase(const std::string& file) {
    try {
        jet::Database::Open(file);
    } catch (const jet::Error& e) {
        if (e.Kind() != jet::ErrorKind::Damaged) throw;
    }
}

}  // namespace

void PrintCapped(const std::vector<jet::check::Finding>& findings, const char* prefix, size_t maxShown,
                 std::FILE* out) {
    const size_t shown = std::min(findings.size(), maxShown);
    for (size_t i = 0; i < shown; ++i) PrintFinding(findings[i], prefix, out);
    if (shown < findings.size())
        std::fprintf(out, "%s... 另有 %zu 条未显示（--max-findings=N 显示更多）\n", prefix, findings.size() - shown);
}

int PrintCheckReport(const std::string& file, std::FILE* out, size_t maxFindings) {
    RefuseWhatIsNoJetDatabase(file);
    const jet::check::CheckReport report = jet::check::CheckDatabaseFile(file);
    PrintCapped(report.findings, "", maxFindings, out);
    // Notices are what sound files hold too: told, and the check still passes.
    PrintCapped(report.notices, "notice:", maxFindings, out);
    if (report.Clean()) {
        std::fprintf(out, "%s: 完整性检查通过，未发现问题%s\n", file.c_str(),
                     report.notices.empty() ? "" : ("（另有 " + std::to_string(report.notices.size()) + " 条提示）").c_str());
        return kExitOk;
    }
    std::fprintf(out, "%s: 发现 %zu 个问题\n", file.c_str(), report.findings.size());
    if (report.Usable())
        std::fprintf(out, "用 mdb-compact 压缩这个数据库即可修复它：原文件会保留为备份，修复中丢失的内容记录在 MSysCompactError 表中\n");
    else
        std::fprintf(out, "文件中没有可用的数据，mdb-compact 也无法修复它；请从备份中恢复这个数据库\n");
    return ExitCodeFor(jet::ErrorKind::Damaged);
}

}  // namespace jetdump
