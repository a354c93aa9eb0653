// repair-measure [--shard I/N] [--keep FOLDER] [--kind KIND] [--mdb-compact PROGRAM]
//                [--with-generated MB:SEED:SHARE]... FILE...:
// compaction with repair measured on damage made from real files. For each
// file that compacts, every kind of damage of the damage kit
// (damage/damage_kinds.h) makes a few variants, and each damaged file goes
// through the compaction as the engine runs it, in a child process (a crash
// or a hang is counted, not fatal). Ground truth is the undamaged original
// (ground_truth.h): its user tables' live rows with the pages each is stored
// on, and the rows left in its deleted slots. Printed per kind:
//   refused      variants the compaction refused
//   dmg.src      variants the integrity check calls damaged
//   exit0.dmg    of them, variants compacted as sound (exit 0, "压缩成功!")
//   recoverable  rows all of whose pages (slot, overflow target, long-value
//                pages) the damage did not touch
//   recovered    of them, rows the output holds unchanged
//   resurrected  output rows equal to a deleted row of the original
//   altered      other output rows that are no live row of the original
//   alt.ut.      of them, rows whose nearest original row (the unmatched one
//                sharing most column values) lies on untouched pages: a
//                change nothing explains
//   alt.sil.     altered rows in tables MSysCompactError says nothing about
//   unlisted     rows missing from the output beyond the rows
//                MSysCompactError counts as lost (a table it lists as
//                dropped whole counts with all its rows)
//   silent       rows missing from tables MSysCompactError names no loss
//                or change of at all
//   checked      outputs that pass the integrity check, of outputs
//   crashes, hangs
// With --mdb-compact the program itself also compacts each variant and the
// undamaged file, and its exit status decides exit0.dmg; for its repairs
// (exit 3) the table gives time and peak memory against the plain
// compaction of the same file, and how many repairs exceed the budget
// (peak over 64 MB + 10% of the file, time over twice the plain one).
// Figures only: nothing is asserted about them.
// --keep FOLDER writes every repaired output, and every output of a
// source the check calls damaged, there, named by kind of damage and source
// file, for the independent readers (mdbdiff OUTPUT OUTPUT). --kind KIND
// measures that kind of damage alone (REPAIR_MEASURE_VARIANTS=FOLDER also
// writes each damaged variant there). --with-generated makes a database with
// the benchmarks' generator in a scratch folder and measures it with the
// files; --generate MB SEED SHARE OUT only writes one. Exit 0 when every
// file was measured with no crash, hang or output failing the check, and
// the kinds held to them (kHeld) with no resurrected row or silent loss.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/generate/database_generator.h"
#include "jet/catalog/catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"
#include "tests/malformed/damage/damage_kinds.h"
#include "tests/malformed/ground_truth.h"
#include "tests/malformed/program_run.h"
#include "tests/malformed/repair_compaction.h"
#include "tests/malformed/row_comparison.h"
#include "tests/support/scratch_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using jet::PageNumber;

using malformed::OriginalTable;
using malformed::OutputRow;
using malformed::PageTest;
using malformed::RowKeys;
using malformed::Truth;
namespace damage = malformed::damage;

// The kinds whose variants must bring no deleted row back and lose no row
// without a word for the run to pass; the others are measured and printed
// while the repair learns them.
const std::set<std::string> kHeld = {
    "bytes: data page",       "bytes: long-value page", "bytes: index page", "bytes: definition page",
    "bytes: catalog page",    "page zeroed",            "cut at a page boundary", "cut inside a page",
    "usage-map bit cleared",  "torn write",             "stale row counts",
};

bool SameName(const std::u16string& a, const std::u16string& b) {
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// Output tables mapped back to the original's: moved rows and recovered
// definitions belong to the table they came from, names compared as Jet
// compares them.
std::map<std::u16string, std::vector<OutputRow>> OutputRows(jet::Database& copy, const Truth& truth) {
    std::map<std::u16string, std::vector<OutputRow>> out;
    const jet::Catalog catalog = jet::Catalog::Read(copy);
    const std::u16string moved = jet::repair::MovedRowsTableName(u"");
    const std::u16string found = jet::repair::RecoveredTableName(0);
    const std::u16string foundPrefix = found.substr(0, found.size() - 1);
    for (const jet::CatalogObject* object : catalog.Tables(true)) {
        std::u16string name = object->name;
        if (name.size() > moved.size() && name.ends_with(moved)) name = name.substr(0, name.size() - moved.size());
        if (name.starts_with(foundPrefix)) {
            const std::string page = jet::ToUtf8(name.substr(foundPrefix.size()));
            const auto it = truth.byDefinition.find(static_cast<PageNumber>(std::strtoul(page.c_str(), nullptr, 10)));
            if (it != truth.byDefinition.end()) name = it->second;
        }
        // A table named from the catalog's index key has lost its letters' case.
        if (!truth.tables.count(name))
            for (const auto& [original, rows] : truth.tables)
                if (SameName(original, name)) name = original;
        if (!truth.tables.count(name)) continue;
        const jet::TableDef def = copy.ReadTableDef(object->TdefPage(), object->name);
        for (jet::RowCursor c = copy.Rows(def); c.Next();) out[name].push_back(malformed::MakeOutputRow(c.Values()));
    }
    return out;
}

// Figures of one variant or summed over many. Plain old data: a child
// hands them over a pipe.
struct Figures {
    long variants = 0, repaired = 0, refused = 0, crashes = 0, hangs = 0;
    long damagedSource = 0;  // variants the integrity check calls damaged
    long exitZeroDamaged = 0;  // of them, compacted as sound
    long recoverable = 0, recovered = 0, unlisted = 0, outputs = 0, checked = 0, listedLost = 0;
    long silent = 0;       // rows missing from tables MSysCompactError says nothing about
    long resurrected = 0;  // output rows equal to a deleted row of the original
    long altered = 0;      // output rows that are no row of the original, live or deleted
    long alteredUntouched = 0;  // of them, rows whose nearest original row the damage did not touch
    long alteredSilent = 0;     // of them, rows in tables MSysCompactError says nothing about
    // The program's repairs (exit 3) against its plain compaction of the
    // undamaged file.
    long repairRuns = 0;
    double repairSeconds = 0, plainSeconds = 0;
    long repairPeakKilobytes = 0, plainPeakKilobytes = 0;  // the largest of either
    double worstTimeRatio = 0, worstMemoryRatio = 0;
    long overMemory = 0, overTime = 0;
    void Add(const Figures& o) {
        variants += o.variants; repaired += o.repaired; refused += o.refused; crashes += o.crashes; hangs += o.hangs;
        damagedSource += o.damagedSource; exitZeroDamaged += o.exitZeroDamaged;
        recoverable += o.recoverable; recovered += o.recovered; unlisted += o.unlisted;
        outputs += o.outputs; checked += o.checked; listedLost += o.listedLost; silent += o.silent;
        resurrected += o.resurrected; altered += o.altered; alteredUntouched += o.alteredUntouched;
        alteredSilent += o.alteredSilent;
        repairRuns += o.repairRuns; repairSeconds += o.repairSeconds; plainSeconds += o.plainSeconds;
        repairPeakKilobytes = std::max(repairPeakKilobytes, o.repairPeakKilobytes);
        plainPeakKilobytes = std::max(plainPeakKilobytes, o.plainPeakKilobytes);
        worstTimeRatio = std::max(worstTimeRatio, o.worstTimeRatio);
        worstMemoryRatio = std::max(worstMemoryRatio, o.worstMemoryRatio);
        overMemory += o.overMemory; overTime += o.overTime;
    }
};

// Where a variant's output goes for the independent readers: named by the
// kind of damage and the source file.
std::string KeepPath(const std::string& keep, const std::string& kind, const std::string& source) {
    std::string name;
    for (const char c : kind) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    name += "__";
    const std::string base = source.substr(source.find_last_of('/') + 1);
    for (const char c : base) name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
    static int serial = 0;
    return keep + "/" + name + "__" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".mdb";
}

// How the program is run on variants: which program, where the copies go,
// and what its plain compaction of the undamaged file cost.
struct ProgramSetting {
    std::string program;  // empty: the program is not run
    std::filesystem::path scratch;
    malformed::ProgramRun plain;
    size_t fileBytes = 0;
};

constexpr std::chrono::seconds kProgramLimit{240};

// Runs the program on `bytes` in a folder of their own, removed afterwards.
malformed::ProgramRun RunOn(const ProgramSetting& setting, const Bytes& bytes, const std::string& tag) {
    const std::filesystem::path folder = setting.scratch / (tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "variant.mdb";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const malformed::ProgramRun run = malformed::RunProgram(setting.program, file.string(), kProgramLimit);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

// Whether the integrity check calls the file damaged (one that does not
// even open is).
bool CheckCallsDamaged(const Bytes& bytes) {
    try {
        const auto db = jet::Database::OpenMemory(bytes, "damaged");
        return !jet::check::CheckDatabase(*db).Clean();
    } catch (const std::exception&) {
        return true;
    }
}

struct Variant {
    std::string kind;
    std::string source;
    std::string keep;  // folder, or empty
};

// Time and memory of the program's repair against its plain compaction of
// the same undamaged file, and whether it keeps to the budget.
void AddCost(Figures& f, const malformed::ProgramRun& repair, const ProgramSetting& setting) {
    constexpr double kFixedBudgetKilobytes = 64.0 * 1024;
    f.repairRuns = 1;
    f.repairSeconds = repair.seconds;
    f.plainSeconds = setting.plain.seconds;
    f.repairPeakKilobytes = repair.peakKilobytes;
    f.plainPeakKilobytes = setting.plain.peakKilobytes;
    if (setting.plain.seconds > 0) f.worstTimeRatio = repair.seconds / setting.plain.seconds;
    if (setting.plain.peakKilobytes > 0)
        f.worstMemoryRatio = static_cast<double>(repair.peakKilobytes) / static_cast<double>(setting.plain.peakKilobytes);
    const double budget = kFixedBudgetKilobytes + 0.1 * static_cast<double>(setting.fileBytes) / 1024;
    f.overMemory = static_cast<double>(repair.peakKilobytes) > budget ? 1 : 0;
    f.overTime = repair.seconds > 2 * setting.plain.seconds ? 1 : 0;
}

// Measures one damaged variant; `untouched` says whether a page was left
// as it was, and a row counts as recoverable when all its pages were.
Figures Measure(const Truth& truth, const damage::Variant& damaged, const Variant& variant, const ProgramSetting& setting) {
    Figures f;
    f.variants = 1;
    const PageTest& untouched = damaged.untouched;
    for (const auto& [name, table] : truth.tables)
        for (const auto& row : table.live)
            if (RowUntouched(row, untouched)) ++f.recoverable;
    const bool verbose = std::getenv("REPAIR_MEASURE_VERBOSE") != nullptr;
    f.damagedSource = CheckCallsDamaged(damaged.bytes) ? 1 : 0;
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(damaged.bytes);
    // A repair with nothing to list reads to the user as a success.
    bool exitZero = !out.refusal && (!out.repaired || out.log.entries.empty());
    if (!setting.program.empty()) {
        const malformed::ProgramRun run = RunOn(setting, damaged.bytes, "variant");
        if (run.hung) {
            f.hangs = 1;
            return f;
        }
        exitZero = run.exit == 0;
        if (run.exit == 3) AddCost(f, run, setting);
        if (verbose && (run.exit == 0) != (!out.refusal && (!out.repaired || out.log.entries.empty())))
            std::fprintf(stderr, "the program exits %d where the engine in memory %s (%s, %s)\n", run.exit,
                         out.refusal ? "refuses" : out.repaired ? "repairs" : "compacts", variant.kind.c_str(),
                         variant.source.c_str());
    }
    f.exitZeroDamaged = f.damagedSource && exitZero ? 1 : 0;
    if (out.refusal) {
        f.refused = 1;
        if (verbose) std::fprintf(stderr, "refused: %s\n", out.refusal->what());
        return f;
    }
    f.repaired = out.repaired ? 1 : 0;
    f.listedLost = static_cast<long>(out.log.rowsLost);
    f.outputs = 1;
    const auto copy = jet::Database::OpenMemory(out.copy, "copy");
    f.checked = jet::check::CheckDatabase(*copy).AsWritten() ? 1 : 0;
    const auto rows = OutputRows(*copy, truth);
    long missing = 0;
    for (const auto& [name, table] : truth.tables) {
        static const std::vector<OutputRow> none;
        const std::vector<OutputRow>& output = rows.count(name) ? rows.at(name) : none;
        const malformed::TableComparison compared = malformed::CompareTable(table, output, untouched);
        f.recovered += compared.recovered;
        f.resurrected += compared.resurrected;
        f.altered += compared.altered;
        f.alteredUntouched += compared.alteredUntouched;
        if (verbose)
            for (const std::string& note : compared.notes)
                std::fprintf(stderr, "%s (%s, %s): %s\n", note.c_str(), variant.kind.c_str(), variant.source.c_str(),
                             jet::ToUtf8(name).c_str());
        const long gone = compared.gone;
        missing += gone;
        // An entry names the table as Jet compares names (ignoring ASCII
        // case: a name read back from an index key has lost its case), or
        // by the name its recovered definition came back under.
        std::u16string recovered;
        for (const auto& [page, owner] : truth.byDefinition)
            if (owner == name) recovered = jet::repair::RecoveredTableName(page);
        const auto names = [&](const jet::repair::RepairEntry& e) { return SameName(e.table, name) || e.table == recovered; };
        const bool named = std::any_of(out.log.entries.begin(), out.log.entries.end(), names);
        if (!named) {
            f.silent += gone;
            f.alteredSilent += compared.altered;
        }
        // A table dropped whole (its definition lost) is listed as lost with
        // every row it had, however many: its rows count as listed.
        const bool dropped = std::any_of(out.log.entries.begin(), out.log.entries.end(), [&](const jet::repair::RepairEntry& e) {
            return names(e) && e.code == jet::repair::RepairCode::CatalogEntryDropped;
        });
        if (dropped) {
            missing -= gone;
            f.listedLost += gone;
        }
    }
    f.unlisted = std::max<long>(0, missing - static_cast<long>(out.log.rowsLost));
    if (!variant.keep.empty() && (out.repaired || f.damagedSource)) {
        const std::string path = KeepPath(variant.keep, variant.kind, variant.source);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.copy.data()),
                                                    static_cast<std::streamsize>(out.copy.size()));
    }
    return f;
}

// Runs `measure` in a child; a crash or a hang (no answer within the limit)
// is counted instead, and a fault is told with the variant's `label`.
Figures Isolated(const std::function<Figures()>& measure, const std::string& label) {
    int channel[2];
    if (::pipe(channel) != 0) return measure();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Figures f;
        try {
            f = measure();
        } catch (const malformed::BadCopy& bad) {
            std::fprintf(stderr, "bad copy: %s (%s)\n", bad.what(), label.c_str());
            ::_exit(3);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "exception: %s (%s)\n", e.what(), label.c_str());
            ::_exit(3);
        }
        if (::write(channel[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) ::_exit(4);
        ::_exit(0);
    }
    ::close(channel[1]);
    Figures f;
    f.variants = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300) + kProgramLimit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(channel[0]);
            f.hangs = 1;
            return f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Figures got;
    const bool answered = ::read(channel[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
    ::close(channel[0]);
    if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        f.crashes = 1;
        return f;
    }
    return got;
}

void MeasureFile(const std::string& path, std::map<std::string, Figures>& totals, const std::string& keep,
                 const std::string& onlyKind, ProgramSetting setting) {
    std::ifstream in(path, std::ios::binary);
    const Bytes original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (original.size() < 4096) return;
    // Only files that compact: the damage is then what changes the answer.
    if (malformed::CompactInMemory(original).refusal) return;
    const auto db = jet::Database::OpenMemory(original, "original");
    const Truth truth = malformed::TakeTruth(*db);
    const damage::Source source(original, *db, truth);
    if (!setting.program.empty()) {
        setting.plain = RunOn(setting, original, "plain");
        setting.fileBytes = original.size();
        if (setting.plain.exit != 0) std::fprintf(stderr, "%s: the program's plain compaction exits %d\n", path.c_str(), setting.plain.exit);
    }
    for (size_t k = 0; k < damage::kKinds.size(); ++k) {
        const damage::Kind& kind = damage::kKinds[k];
        if (!onlyKind.empty() && onlyKind != kind.name) continue;
        damage::Dice dice(original.size() * 131 + k);
        const Variant variant{kind.name, path, keep};
        const damage::Variants variants = kind.make(source, dice);
        for (size_t v = 0; v < variants.size(); ++v) {
            const std::string label = std::string(kind.name) + " #" + std::to_string(v + 1) + ", " + path;
            // REPAIR_MEASURE_VARIANTS=FOLDER writes each damaged file there, to look into one.
            if (const char* folder = std::getenv("REPAIR_MEASURE_VARIANTS")) {
                std::string name = std::filesystem::path(path).filename().string() + "__" + kind.name + "_" + std::to_string(v + 1) + ".mdb";
                std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == ':' || c == '/'; }, '_');
                std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(variants[v].bytes.data()), static_cast<std::streamsize>(variants[v].bytes.size()));
            }
            totals[kind.name].Add(Isolated([&] { return Measure(truth, variants[v], variant, setting); }, label));
        }
    }
}

// --generate MB SEED SHARE OUT: a database from the benchmarks' generator
// (large tables over many pages, long values over page chains, indexes of
// several levels, deleted rows left on their pages) to measure like a
// corpus file.
int Generate(const char* mb, const char* seed, const char* share, const std::string& out) {
    jet::bench::GeneratorOptions options;
    options.targetBytes = static_cast<uint64_t>(std::atof(mb) * 1024 * 1024);
    options.seed = std::strtoull(seed, nullptr, 10);
    options.deletedShare = std::atof(share);
    try {
        const jet::bench::GeneratedDatabase db = jet::bench::GenerateDatabase(options, out);
        std::printf("%s: %llu bytes\n", out.c_str(), static_cast<unsigned long long>(db.bytes));
        for (const auto& t : db.tables)
            std::printf("  %s: %llu rows written, %llu live\n", jet::ToUtf8(t.name).c_str(),
                        static_cast<unsigned long long>(t.rows), static_cast<unsigned long long>(t.live));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "repair-measure --generate: %s\n", e.what());
        return 1;
    }
    return 0;
}

void PrintTable(const std::map<std::string, Figures>& totals, bool program) {
    std::printf("%-28s %5s %5s %5s %5s %5s %8s %8s %6s %5s %5s %5s %5s %6s %6s %9s %5s %4s\n", "kind", "var.", "rep.",
                "ref.", "dmg", "ex0", "recover.", "kept", "%", "resur", "alt.", "alt.u", "alt.s", "unlis", "silent",
                "checked", "crash", "hang");
    for (const damage::Kind& kind : damage::kKinds) {
        const auto it = totals.find(kind.name);
        if (it == totals.end()) continue;
        const Figures& f = it->second;
        const double share = f.recoverable > 0 ? 100.0 * static_cast<double>(f.recovered) / static_cast<double>(f.recoverable) : 100.0;
        std::printf("%-28s %5ld %5ld %5ld %5ld %5ld %8ld %8ld %5.1f%% %5ld %5ld %5ld %5ld %6ld %6ld %4ld/%-4ld %5ld %4ld\n",
                    kind.name, f.variants, f.repaired, f.refused, f.damagedSource, f.exitZeroDamaged, f.recoverable,
                    f.recovered, share, f.resurrected, f.altered, f.alteredUntouched, f.alteredSilent, f.unlisted,
                    f.silent, f.checked, f.outputs, f.crashes, f.hangs);
    }
    if (!program) return;
    std::printf("\n%-28s %6s %9s %9s %6s %7s %9s %9s %6s %6s %6s\n", "kind: the program's repairs", "runs", "repair s",
                "plain s", "ratio", "worst", "peak MB", "plain MB", "worst", ">mem", ">time");
    for (const damage::Kind& kind : damage::kKinds) {
        const auto it = totals.find(kind.name);
        if (it == totals.end() || it->second.repairRuns == 0) continue;
        const Figures& f = it->second;
        std::printf("%-28s %6ld %9.2f %9.2f %5.2fx %6.2fx %9.1f %9.1f %5.2fx %6ld %6ld\n", kind.name, f.repairRuns,
                    f.repairSeconds, f.plainSeconds, f.plainSeconds > 0 ? f.repairSeconds / f.plainSeconds : 0.0,
                    f.worstTimeRatio, static_cast<double>(f.repairPeakKilobytes) / 1024,
                    static_cast<double>(f.plainPeakKilobytes) / 1024, f.worstMemoryRatio, f.overMemory, f.overTime);
    }
}

// One line a kind, in the table's order, for scripts/repair-measure.sh,
// which sums them over shards.
void PrintResults(const std::map<std::string, Figures>& totals) {
    for (const damage::Kind& kind : damage::kKinds) {
        const auto it = totals.find(kind.name);
        if (it == totals.end()) continue;
        const Figures& f = it->second;
        std::printf("RESULT|%s|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%.3f|%.3f|%ld|%ld|%.3f|%.3f|%ld|%ld\n",
                    kind.name, f.variants, f.repaired, f.refused, f.damagedSource, f.exitZeroDamaged, f.recoverable,
                    f.recovered, f.resurrected, f.altered, f.alteredUntouched, f.alteredSilent, f.unlisted, f.silent,
                    f.checked, f.outputs, f.crashes, f.hangs, f.repairRuns, f.repairSeconds, f.plainSeconds,
                    f.repairPeakKilobytes, f.plainPeakKilobytes, f.worstTimeRatio, f.worstMemoryRatio, f.overMemory,
                    f.overTime);
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t shard = 0, shards = 1;
    std::string keep, onlyKind, program;
    std::vector<std::string> files;
    std::vector<std::string> generated;  // MB:SEED:SHARE, made in a scratch folder
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--generate" && i + 4 < argc) {
            return Generate(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]);
        } else if (arg == "--shard" && i + 1 < argc) {
            std::sscanf(argv[++i], "%zu/%zu", &shard, &shards);
        } else if (arg == "--kind" && i + 1 < argc) {
            onlyKind = argv[++i];
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "--mdb-compact" && i + 1 < argc) {
            program = argv[++i];
        } else if (arg == "--with-generated" && i + 1 < argc) {
            generated.push_back(argv[++i]);
        } else {
            files.push_back(arg);
        }
    }
    if ((files.empty() && generated.empty()) || shards == 0) {
        std::fputs("usage: repair-measure [--shard I/N] [--keep FOLDER] [--kind KIND] [--mdb-compact PROGRAM]\n"
                   "                      [--with-generated MB:SEED:SHARE]... FILE...\n"
                   "       repair-measure --generate MB SEED SHARE OUT\n",
                   stderr);
        return 2;
    }
    if (!onlyKind.empty() && std::none_of(damage::kKinds.begin(), damage::kKinds.end(),
                                          [&](const damage::Kind& k) { return onlyKind == k.name; })) {
        std::fprintf(stderr, "repair-measure: no kind of damage is called \"%s\"\n", onlyKind.c_str());
        return 2;
    }
    test_support::ScratchFolder scratch("repair-measure");
    for (const std::string& generation : generated) {
        std::string parts[3];
        std::stringstream in(generation);
        for (std::string& part : parts) std::getline(in, part, ':');
        const std::string out = scratch.File("generated-" + parts[0] + "mb-seed" + parts[1] + ".mdb").string();
        if (Generate(parts[0].c_str(), parts[1].c_str(), parts[2].empty() ? "0.2" : parts[2].c_str(), out) != 0) return 1;
        files.push_back(out);
    }
    ProgramSetting setting;
    setting.program = program;
    setting.scratch = scratch.Path();
    std::map<std::string, Figures> totals;
    bool allMeasured = true;
    for (size_t i = shard; i < files.size(); i += shards) {
        try {
            MeasureFile(files[i], totals, keep, onlyKind, setting);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: not measured: %s\n", files[i].c_str(), e.what());
            allMeasured = false;
        }
    }
    PrintTable(totals, !program.empty());
    PrintResults(totals);
    // The goals that hold whatever the damage: no crash, no hang, every
    // output sound, every file measured; and for the kinds held to them, no
    // deleted row brought back and no loss MSysCompactError keeps silent
    // about.
    bool met = allMeasured;
    for (const auto& [kind, f] : totals) {
        met = met && f.crashes == 0 && f.hangs == 0 && f.checked == f.outputs;
        if (kHeld.count(kind)) met = met && f.silent == 0 && f.resurrected == 0;
    }
    return met ? 0 : 1;
}
