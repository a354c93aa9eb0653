#pragma once
// The GNU conventions the command-line tools share: options may stand
// anywhere before "--", which ends them; "-" alone is an operand; --help and
// --version print to standard output and end with 0; anything else starting
// with "-" is a usage error (exit 2).
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr int kExitUsageError = 2;

struct ParsedCommandLine {
    std::vector<std::string> options;   // as given, e.g. "--system"
    std::vector<std::string> operands;  // file names, in order
};

// Splits argv[1..] into options and operands at the GNU rules above.
ParsedCommandLine SplitCommandLine(int argc, char** argv);

// "PROGRAM (access-compact) VERSION" and the licence line, for --version.
std::string VersionText(std::string_view program);

}  // namespace tools
