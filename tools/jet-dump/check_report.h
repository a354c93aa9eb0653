#pragma once
// jet-dump --check FILE: the integrity check's findings as a readable report.
#include <cstdio>
#include <string>

namespace jetdump {

// Prints one line per finding (kind, table, index, page, row, expected,
// seen) and a closing summary to `out`; returns the exit status: 0 only when
// the file is clean.
int PrintCheckReport(const std::string& file, std::FILE* out);

}  // namespace jetdump
