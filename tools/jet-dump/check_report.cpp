#include "tools/jet-dump/check_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "tools/jet-dump/exit_codes.h"

namespace jetdump {

namespace {

void PrintFinding(const jet::check::Finding& f, const char* prefix, std::FILE* out) {
    std::fprintf(out, "%s%s\ttable=%s\tindex=%s\tpage=%u\trow=%d\texpected=%s\tseen=%s\n", prefix,
                 jet::check::KindName(f.kind), jet::ToUtf8(f.table).c_str(), jet::ToUtf8(f.index).c_str(), f.page, f.row,
                 f.expected.c_str(), f.seen.c_str());
    std::fprintf(out, "  %s\n", jet::check::Describe(f).c_str());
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
    const jet::check::CheckReport report = jet::check::CheckDatabaseFile(file);
    PrintCapped(report.findings, "", maxFindings, out);
    // Notices are what sound files hold too: told, and the check still passes.
    PrintCapped(report.notices, "notice:", maxFindings, out);
    if (report.Clean()) {
        std::fprintf(out, "%s: 完整性检查通过，未发现问题%s\n", file.c_str(),
                     report.notices.empty() ? "" : ("（另有 " + std::to_string(report.notices.size()) + " 条提示）").c_str());
        return kExitOk;
    }
    std::fprintf(out, "%s: 发现 %zu 个问题%s\n", file.c_str(), report.findings.size(),
                 report.Usable() ? "" : "，文件中没有可用的数据");
    return ExitCodeFor(jet::ErrorKind::Damaged);
}

}  // namespace jetdump
