// com-compact-driver FILE...: compacts each database in place through the
// procedure of the window's start button, with the engine found the way the
// window finds it on Windows: whatever the system's COM has registered under
// the JetEngine class (here our jetengine.dll, registered in the test
// prefix), with nothing registered inside this program. Prints one line per
// file; the exit status is the number of failures.
#include <cstdio>
#include <exception>
#include <string>

#include "compaction/CompactAccessDatabase.h"
#include "platform/com/apartment.h"
#include "platform/error_text.h"
#include "platform/text/utf16.h"
#include "platform/win/win32.h"

#include <shellapi.h>

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 2) {
        std::fputs("usage: com-compact-driver FILE...\n", stderr);
        return 2;
    }
    const platform::com::HRESULT apartment = platform::com::CoInitialize(nullptr);
    int failures = 0;
    for (int i = 1; i < count; ++i) {
        const std::u16string path(platform::win::Utf16(arguments[i]));
        const std::string shown = platform::text::ToUtf8(path);
        try {
            compaction::CompactAccessDatabase(path);
            std::printf("%s: 压缩成功!\n", shown.c_str());
        } catch (...) {
            ++failures;
            const std::u16string message = platform::WithClosingFullStop(platform::MessageOf(std::current_exception()));
            std::printf("%s: %s\n", shown.c_str(), platform::text::ToUtf8(message).c_str());
        }
    }
    ::LocalFree(arguments);
    if (apartment >= 0) platform::com::CoUninitialize();
    return failures;
}
