// mdb-compact FILE...: compacts each database in place, through the same
// procedure as the window's start button, without a window. Each failure is
// printed in the words the error box would show, and so is each repair; the
// exit status is 1 when any file failed, 2 on a usage error, 3 when none
// failed but a damaged database was repaired (its original kept beside it).
#include <cstdio>
#include <exception>
#include <string>

#include "compaction/CompactAccessDatabase.h"
#include "engine/jet_engine.h"
#include "platform/com/apartment.h"
#include "platform/error_text.h"
#include "platform/text/utf16.h"

namespace {

void Print(std::FILE* stream, const std::string& text) { std::fprintf(stream, "%s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Print(stderr, "用法: mdb-compact 数据库文件...");
        return 2;
    }
    const platform::com::HRESULT apartment = platform::com::CoInitialize(nullptr);
    int failures = 0;
    int repairs = 0;
    {
        const engine::JetEngineRegistration registration;
        for (int i = 1; i < argc; ++i) {
            const std::string file = argv[i];
            try {
                const compaction::CompactionResult result =
                    compaction::CompactAccessDatabase(platform::text::FromUtf8(file));
                if (result.repaired) {
                    ++repairs;
                    Print(stdout, file + ": " + platform::text::ToUtf8(result.message));
                } else {
                    Print(stdout, file + ": 压缩成功!");
                }
            } catch (...) {
                ++failures;
                Print(stderr, file + ": " +
                                  platform::text::ToUtf8(platform::WithClosingFullStop(
                                      platform::MessageOf(std::current_exception()))));
            }
        }
    }
    if (platform::com::SUCCEEDED(apartment)) platform::com::CoUninitialize();
    constexpr int kExitRepaired = 3;
    return failures != 0 ? 1 : repairs != 0 ? kExitRepaired : 0;
}
