#pragma once
// jet-dump --check FILE: the integrity check's findings as a readable report.
#include <cstdio>
#include <string>

namespace jetdump {

// Prints one line per finding (kind, the fields it has, its description)
// and a closing summary to `out`, for a damaged file with a line saying that
// mdb-compact repairs it; returns the exit status: 0 only when the file is
// clean. A file that is no Jet database raises jet::Error as the plain
// dump's reading would.
int PrintCheckReport(const std::string& file, std::FILE* out);

}  // namespace jetdump
