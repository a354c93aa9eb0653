/*
 * Runs the integrity check on a file and turns its report into text and an exit status. Findings
 * are printed first, then notices, then one summary line that follows the report's own verdict.
 */
#include "tools/jet-dump/check_report.h"

#include <string>

#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "tools/jet-dump/exit_codes.h"

namespace jetdump {

namespace {

// Each finding takes two lines: tab-separated fields, then an indented description. The converted
// names are temporaries that live until fprintf returns, so their c_str() pointers hold for the
// call.
void PrintFinding(const jet::check::Finding& f, const char* prefix, std::FILE* out) {
    std::fprintf(out, "%s%s\ttable=%s\tindex=%s\tpage=%u\trow=%d\texpected=%s\tseen=%s\n", prefix,
                 jet::check::KindName(f.kind), jet::ToUtf8(f.table).c_str(), jet::ToUtf8(f.index).c_str(), f.page, f.row,
                 f.expected.c_str(), f.seen.c_str());
    std::fprintf(out, "  %s\n", jet::check::Describe(f).c_str());
}

}  // namespace

int PrintCheckReport(const std::string& file, std::FILE* out) {
    const jet::check::CheckReport report = jet::check::CheckDatabaseFile(file);
    for (const jet::check::Finding& f : report.findings) PrintFinding(f, "", out);
    // Notices are what sound files hold too: told, and the check still passes.
    for (const jet::check::Finding& f : report.notices) PrintFinding(f, "notice:", out);
    if (report.Clean()) {
        std::fprintf(out, "%s: 完整性检查通过，未发现问题%s\n", file.c_str(),
                     report.notices.empty() ? "" : ("（另有 " + std::to_string(report.notices.size()) + " 条提示）").c_str());
        return kExitOk;
    }
    std::fprintf(out, "%s: 发现 %zu 个问题%s\n", file.c_str(), report.findings.size(),
                 report.Usable() ? "" : "，文件中没有可用的数据");
    // The status is the one for damage whether or not usable data remains; only the wording above
    // differs.
    return ExitCodeFor(jet::ErrorKind::Damaged);
}

}  // namespace jetdump
