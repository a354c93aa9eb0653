/*
 * Pairs each argument after argv[0] with its decoded UTF-16 text, keeping the original bytes for
 * printing.
 */
#include "platform/program_arguments.h"

#include "platform/text/utf16.h"

namespace platform {

std::vector<ProgramArgument> ProgramArguments(int argc, char** argv) {
    std::vector<ProgramArgument> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back({text::FromUtf8(argv[i]), argv[i]});
    return arguments;
}

}  // namespace platform
