/*
 * Sorts arguments into options and operands in one pass, without judging whether an option is
 * known, and builds the version text around AC_VERSION, without which the build stops.
 */
#include "tools/common/command_line.h"

#ifndef AC_VERSION
#error "AC_VERSION must name the project's version"
#endif

namespace tools {

ParsedCommandLine SplitCommandLine(int argc, char** argv) {
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // For "-a -- -b --", -a is an option, while -b and the second "--" are operands.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            parsed.options.emplace_back(arg);
        } else {
            parsed.operands.emplace_back(arg);
        }
    }
    return parsed;
}

std::string VersionText(std::string_view program) {
    std::string text(program);
    text += " (access-compact) " AC_VERSION "\n";
    text += "Copyright (c) 2026 the access-compact developers. MIT License.\n";
    return text;
}

}  // namespace tools
