// Read throughput of the engine: every row (with its long values) of every
// table, then every entry of every index, of the largest readable corpus
// file and of the one with the most rows, or of every readable corpus file
// together (--all), or of the files named.
// Prints rows per second, MB per second (file bytes over the time taken),
// index entries per second and the process's peak resident memory.
//
// usage: read_bench [--all] [--repeat N] [FILE...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/index/index_reader.h"
#include "jet/rows/row_cursor.h"

namespace {

// Sums over all files and repeats: a file read three times adds its bytes, rows and times three
// times.
struct Totals {
    uint64_t files = 0;
    uint64_t fileBytes = 0;
    uint64_t rows = 0;
    uint64_t values = 0;
    uint64_t longValueBytes = 0;
    uint64_t indexEntries = 0;
    double rowSeconds = 0;
    double indexSeconds = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Opening the file and reading the table definitions stay outside both clocks; rowSeconds and
// indexSeconds cover just the two loops.
void ReadFile(const std::string& path, Totals& totals) {
    const auto db = jet::Database::Open(path);
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    std::vector<jet::TableDef> defs;
    for (const jet::CatalogObject* t : catalog.Tables(true)) defs.push_back(db->ReadTableDef(t->TdefPage(), t->name));

    auto start = std::chrono::steady_clock::now();
    for (const jet::TableDef& def : defs) {
        for (jet::RowCursor cursor = db->Rows(def); cursor.Next();) {
            ++totals.rows;
            for (const jet::Value& v : cursor.Values()) {
                ++totals.values;
                // Counts each binary and text value, ordinary text columns included, not just long
                // ones. Text counts two bytes per UTF-16 unit, so eight units add 16.
                if (const auto* b = std::get_if<jet::Bytes>(&v)) totals.longValueBytes += b->size();
                if (const auto* s = std::get_if<std::u16string>(&v)) totals.longValueBytes += 2 * s->size();
            }
        }
    }
    totals.rowSeconds += Seconds(start);

    // Restarts the clock for the second pass, which may find file pages that the row pass already
    // brought into the system's cache.
    start = std::chrono::steady_clock::now();
    for (const jet::TableDef& def : defs) {
        for (const jet::RealIndexDef& index : def.realIndexes) {
            jet::IndexReader reader = jet::OpenIndex(db->Pages(), db->GetFormat(), db->FileName(), def, index);
            while (reader.Next()) ++totals.indexEntries;
        }
    }
    totals.indexSeconds += Seconds(start);
    totals.fileBytes += std::filesystem::file_size(path);
    ++totals.files;
}

struct CorpusFile {
    std::string path;
    uintmax_t bytes = 0;
    long rows = 0;  // as expect.tsv counts them
};

// Readable corpus files (expect.tsv says compact or compact-or-refuse).
std::vector<CorpusFile> CorpusFiles() {
    const std::filesystem::path corpus = std::filesystem::path(AC_SHARED_DIR) / "corpus";
    std::ifstream tsv(corpus / "expect.tsv");
    std::vector<CorpusFile> found;
    for (std::string line; std::getline(tsv, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> column;
        for (std::string field; std::getline(fields, field, '\t');) column.push_back(field);
        // Column 0 is the path under the corpus directory, 1 the expected outcome and 6 the row
        // count. A line with fewer than seven fields is skipped; getline yields no field after a
        // trailing tab, so an empty last column counts as absent.
        if (column.size() < 7 || column[1] == "reject") continue;
        const std::string path = (corpus / column[0]).string();
        // file_size throws when a listed file is absent, which ends the run; atol turns a
        // non-numeric count into 0.
        found.push_back({path, std::filesystem::file_size(path), std::atol(column[6].c_str())});
    }
    // A missing expect.tsv ends here too, as a stream that failed to open yields no lines.
    if (found.empty()) throw std::runtime_error("no readable files listed in " + (corpus / "expect.tsv").string());
    return found;
}

// The high-water mark of the whole process, which does not go down between reports.
long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

}  // namespace

// Goes through the list `repeat` times and reports on the sums. `repeat` must be at least 1, as
// the last line divides by it.
void Print(const char* title, const std::vector<std::string>& files, int repeat) {
    Totals totals;
    for (int r = 0; r < repeat; ++r)
        for (const std::string& f : files) ReadFile(f, totals);
    // Holds the bytes of all passes, to match the summed times: files of 10 MB in total at repeat
    // 3 give 30.
    const double mb = static_cast<double>(totals.fileBytes) / (1024.0 * 1024.0);
    std::printf("%s: %s\n", title, files.size() == 1 ? files.front().c_str() : "");
    std::printf("  files read:      %llu%s\n", static_cast<unsigned long long>(totals.files),
                repeat > 1 ? " (repeated)" : "");
    std::printf("  rows:            %llu (%llu values, %.1f MB of text and binary)\n",
                static_cast<unsigned long long>(totals.rows), static_cast<unsigned long long>(totals.values),
                static_cast<double>(totals.longValueBytes) / (1024.0 * 1024.0));
    std::printf("  row time:        %.3f s\n", totals.rowSeconds);
    // Divided in floating point, so a zero time prints inf or nan and does not trap.
    std::printf("  rows per second: %.0f\n", static_cast<double>(totals.rows) / totals.rowSeconds);
    std::printf("  MB per second:   %.1f (file bytes over row time)\n", mb / totals.rowSeconds);
    std::printf("  index entries:   %llu in %.3f s (%.0f per second)\n",
                static_cast<unsigned long long>(totals.indexEntries), totals.indexSeconds,
                static_cast<double>(totals.indexEntries) / totals.indexSeconds);
    // Dividing by repeat gives the size of a single pass again. The peak covers all work up to
    // now, so the second report of a default run includes the first.
    std::printf("  peak resident:   %ld KiB so far (these files: %.1f MB)\n", PeakResidentKiB(),
                mb / static_cast<double>(repeat));
}

int main(int argc, char** argv) {
    bool all = false;
    int repeat = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--all") {
            all = true;
        } else if (arg == "--repeat" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, and max lifts that and negative values
            // to 1.
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg.starts_with("-")) {
            // A --repeat with nothing after it fails the test above and ends here as well.
            std::fputs("usage: read_bench [--all] [--repeat N] [FILE...]\n", stderr);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    try {
        // Named files take precedence, and --all then has no effect.
        if (!files.empty()) {
            Print("files named", files, repeat);
            return 0;
        }
        const std::vector<CorpusFile> corpus = CorpusFiles();
        if (all) {
            std::vector<std::string> paths;
            for (const CorpusFile& f : corpus) paths.push_back(f.path);
            Print("every readable corpus file", paths, repeat);
            return 0;
        }
        // Both iterators can be dereferenced because CorpusFiles throws rather than return an
        // empty list. On a tie the file listed first wins, and one file may win both searches and
        // then be read for both reports.
        const auto largest = std::max_element(corpus.begin(), corpus.end(),
                                              [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
        const auto mostRows = std::max_element(corpus.begin(), corpus.end(),
                                               [](const auto& a, const auto& b) { return a.rows < b.rows; });
        Print("largest corpus file", {largest->path}, repeat);
        Print("corpus file with the most rows", {mostRows->path}, repeat);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "read_bench: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
