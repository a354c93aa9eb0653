#pragma once
// The program's command-line arguments as the tool's UTF-16 text. On POSIX
// hosts they are the UTF-8 bytes of argv; on Windows they come from the wide
// command line, since argv there holds the ANSI code page's spelling, in
// which a name in another script is lost.
#include <string>
#include <vector>

namespace platform {

struct ProgramArgument {
    std::u16string text;
    std::string shown;  // as the program prints it: argv's own bytes, or UTF-8 on Windows
};

// The arguments after the program's name.
std::vector<ProgramArgument> ProgramArguments(int argc, char** argv);

}  // namespace platform
