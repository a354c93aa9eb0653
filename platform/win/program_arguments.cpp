/*
 * Splits the process's wide command line and ignores the narrow parameters, so characters outside
 * the active code page survive; each argument after the program name comes back in UTF-16 and
 * UTF-8.
 */
#include "platform/program_arguments.h"

#include "platform/text/utf16.h"
#include "platform/win/win32.h"

#include <shellapi.h>

namespace platform {

std::vector<ProgramArgument> ProgramArguments(int, char**) {
    std::vector<ProgramArgument> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) {
        std::u16string text(win::Utf16(wide[i]));
        std::string shown = text::ToUtf8(text);
        arguments.push_back({std::move(text), std::move(shown)});
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace platform
