// jet-generate --size MB --out FILE [--deleted-share 0.2] [--seed N] [--shape NAME]
// Writes a synthetic Jet 4 database (sort order 2052) of about MB megabytes
// and prints its tables with their written and live row counts.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/generate/database_generator.h"
#include "jet/coding/text_codec.h"

namespace {

std::string Utf8(const std::u16string& s) { return jet::ToUtf8(s); }

int Usage() {
    std::fputs("usage: jet-generate --size MB --out FILE [--deleted-share 0.2] [--seed N]\n"
               "                    [--shape mix|big-table|many-tables|long-values]\n",
               stderr);
    return 2;
}

// The whole text must be a number: empty text and 12x are refused, while 1e3 passes. strtod also
// accepts nan and inf, so callers need their own range tests.
bool ParseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    jet::bench::GeneratorOptions options;
    std::string out;
    bool haveSize = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        double value = 0;
        if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--size" && ParseNumber(argv[++i], value) && value > 0 && value <= 2048) {
            options.targetBytes = static_cast<uint64_t>(value * 1024 * 1024);
            haveSize = true;
        } else if (arg == "--deleted-share" && ParseNumber(argv[++i], value)) {
            options.deletedShare = value;
        } else if (arg == "--seed" && ParseNumber(argv[++i], value) && value >= 0) {
            options.seed = static_cast<uint64_t>(value);
        } else if (arg == "--shape" && jet::bench::ShapeNamed(argv[i + 1])) {
            options.shape = *jet::bench::ShapeNamed(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (!haveSize || out.empty()) return Usage();
    try {
        const jet::bench::GeneratedDatabase db = jet::bench::GenerateDatabase(options, out);
        std::printf("%s: %llu bytes (scale %llu)\n", out.c_str(), static_cast<unsigned long long>(db.bytes),
                    static_cast<unsigned long long>(db.scale));
        for (const auto& t : db.tables)
            std::printf("  %s: %llu rows written, %llu live\n", Utf8(t.name).c_str(),
                        static_cast<unsigned long long>(t.rows), static_cast<unsigned long long>(t.live));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jet-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
