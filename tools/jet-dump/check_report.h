#pragma once
// jet-dump --check FILE: the integrity check's findings as a readable report.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "jet/check/finding.h"

namespace jetdump {

// How many findings (and, apart, how many notices) a report prints unless
// told otherwise; a zeroed page alone gives hundreds. Only the printing is
// capped: repair and the compaction's error table see every finding.
inline constexpr size_t kDefaultMaxFindings = 100;

// Prints one line per finding (kind, the fields it has, its description),
// at most `maxFindings` findings and as many notices, each list closed by a
// line saying how many more it held,
// and a closing summary to `out`, for a damaged file with a line saying that
// mdb-compact repairs it; returns the exit status: 0 only when the file is
// clean. A file that is no Jet database raises jet::Error as the plain
// dump's reading would.
int PrintCheckReport(const std::string& file, std::FILE* out, size_t maxFindings = kDefaultMaxFindings);

// The first `maxShown` of `findings`, each line led by `prefix`, then, when
// some are left out, one line (led by `prefix` too) saying how many.
void PrintCapped(const std::vector<jet::check::Finding>& findings, const char* prefix, size_t maxShown,
                 std::FILE* out);

}  // namespace jetdump
