// repair-measure [--shard I/N] [--keep FOLDER] [--kind KIND] [--with-generated MB:SEED:SHARE]... FILE...:
// compaction with repair measured on damage made from real files. For each
// file that compacts, each kind of damage alone (bytes changed in a data,
// long-value, index, definition or catalog page; a page zeroed; the file cut
// at and inside a page boundary; a usage-map bit cleared; a torn write;
// stale row counts) is made on a few pages, and the damaged file goes
// through the compaction as the engine runs it, each variant in a child
// process (a crash or a hang is counted, not fatal). Ground truth is the
// undamaged original (ground_truth.h): its user tables' live rows with the
// pages each is stored on, and the rows left in its deleted slots. Printed
// per kind:
//   recoverable  rows all of whose pages (slot, overflow target, long-value
//                pages) the damage did not touch
//   recovered    of them, rows the output holds unchanged
//   resurrected  output rows equal to a deleted row of the original
//   altered      other output rows that are no live row of the original
//   alt.ut.      of them, rows whose nearest original row (the unmatched one
//                sharing most column values) lies on untouched pages: a
//                change nothing explains
//   unlisted     rows missing from the output beyond the rows
//                MSysCompactError counts as lost (a table it lists as
//                dropped whole counts with all its rows)
//   silent       rows missing from tables MSysCompactError names no loss
//                or change of at all
//   checked      outputs that pass the integrity check, of outputs
//   refused, crashes, hangs
// --keep FOLDER writes every repaired output there, named by kind of damage
// and source file, for the independent readers (mdbdiff OUTPUT OUTPUT).
// --kind KIND measures that kind of damage alone. --with-generated makes a database with the benchmarks' generator in a
// scratch folder and measures it with the files; --generate MB SEED SHARE
// OUT only writes one. Exit 0 when every file was measured with no crash,
// hang, resurrected row, silent loss or output failing the check.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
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
#include "tests/malformed/damage_kit.h"
#include "tests/malformed/ground_truth.h"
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
            const auto it = truth.byDefinition.find(static_cast<PageNumber>(std::stoul(page)));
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

struct Figures {
    long variants = 0, repaired = 0, refused = 0, crashes = 0, hangs = 0;
    long recoverable = 0, recovered = 0, unlisted = 0, outputs = 0, checked = 0, listedLost = 0;
    long silent = 0;       // rows missing from tables MSysCompactError says nothing about
    long resurrected = 0;  // output rows equal to a deleted row of the original
    long altered = 0;      // output rows that are no row of the original, live or deleted
    long alteredUntouched = 0;  // of them, rows whose nearest original row the damage did not touch
    void Add(const Figures& o) {
        variants += o.variants; repaired += o.repaired; refused += o.refused; crashes += o.crashes; hangs += o.hangs;
        recoverable += o.recoverable; recovered += o.recovered; unlisted += o.unlisted;
        outputs += o.outputs; checked += o.checked; listedLost += o.listedLost; silent += o.silent;
        resurrected += o.resurrected; altered += o.altered; alteredUntouched += o.alteredUntouched;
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

struct Variant {
    std::string kind;
    std::string source;
    std::string keep;  // folder, or empty
};

// Measures one damaged variant; `untouched` says whether a page was left
// as it was, and a row counts as recoverable when all its pages were.
Figures Measure(const Truth& truth, const Bytes& damaged, const PageTest& untouched, const Variant& variant) {
    Figures f;
    f.variants = 1;
    for (const auto& [name, table] : truth.tables)
        for (const auto& row : table.live)
            if (RowUntouched(row, untouched)) ++f.recoverable;
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(damaged);
    if (out.refusal) {
        f.refused = 1;
        if (std::getenv("REPAIR_MEASURE_VERBOSE")) std::fprintf(stderr, "refused: %s\n", out.refusal->what());
        return f;
    }
    const bool verbose = std::getenv("REPAIR_MEASURE_VERBOSE") != nullptr;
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
        if (!named) f.silent += gone;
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
    if (!variant.keep.empty() && out.repaired) {
        const std::string path = KeepPath(variant.keep, variant.kind, variant.source);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.copy.data()),
                                                    static_cast<std::streamsize>(out.copy.size()));
    }
    return f;
}

// Runs `measure` in a child; a crash or a hang (no answer within the limit)
// is counted instead.
Figures Isolated(const std::function<Figures()>& measure) {
    int channel[2];
    if (::pipe(channel) != 0) return measure();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Figures f;
        try {
            f = measure();
        } catch (const malformed::BadCopy& bad) {
            std::fprintf(stderr, "bad copy: %s\n", bad.what());
            ::_exit(3);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "exception: %s\n", e.what());
            ::_exit(3);
        }
        if (::write(channel[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) ::_exit(4);
        ::_exit(0);
    }
    ::close(channel[1]);
    Figures f;
    f.variants = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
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

bool IsLval(const uint8_t* p) { return p[0] == 0x01 && std::memcmp(p + 4, "LVAL", 4) == 0; }
uint32_t OwnerOf(const uint8_t* p) { return p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t{p[7]} << 24); }

const char* const kKinds[] = {"bytes: data page", "bytes: long-value page", "bytes: index page",
                              "bytes: definition page", "bytes: catalog page", "page zeroed",
                              "cut at a page boundary", "cut inside a page", "usage-map bit cleared",
                              "torn write", "stale row counts"};

void MeasureFile(const std::string& path, std::map<std::string, Figures>& totals, const std::string& keep,
                 const std::string& onlyKind) {
    std::ifstream in(path, std::ios::binary);
    const Bytes original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (original.size() < 4096) return;
    // Only files that compact: the damage is then what changes the answer.
    if (malformed::CompactInMemory(original).refusal) return;
    const auto db = jet::Database::OpenMemory(original, "original");
    const Truth truth = malformed::TakeTruth(*db);
    const size_t pageSize = db->GetFormat().pageSize;
    const size_t pages = original.size() / pageSize;
    const auto pagesWhere = [&](auto test) {
        std::vector<PageNumber> found;
        for (size_t p = 1; p < pages; ++p)
            if (test(original.data() + p * pageSize)) found.push_back(static_cast<PageNumber>(p));
        return found;
    };
    const auto spread = [](std::vector<PageNumber> v) {
        std::vector<PageNumber> chosen;
        if (v.empty()) return chosen;
        chosen = {v.front(), v[v.size() / 2]};
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        return chosen;
    };
    const auto all = [](PageNumber) { return true; };
    const auto except = [](PageNumber damaged) { return [damaged](PageNumber p) { return p != damaged; }; };
    const auto run = [&](const char* kind, const Bytes& damaged, const PageTest& untouched) {
        if (!onlyKind.empty() && onlyKind != kind) return;
        const Variant variant{kind, path, keep};
        totals[kind].Add(Isolated([&] { return Measure(truth, damaged, untouched, variant); }));
    };
    uint32_t seed = static_cast<uint32_t>(original.size());
    const auto changeBytes = [&](const char* kind, const std::vector<PageNumber>& chosen) {
        for (PageNumber p : chosen) {
            Bytes damaged = original;
            for (int i = 0; i < 4; ++i) {
                seed = seed * 1103515245u + 12345u;
                damaged[size_t{p} * pageSize + (seed >> 8) % pageSize] = static_cast<uint8_t>(seed >> 3);
            }
            run(kind, damaged, except(p));
        }
    };
    const auto userData = [&](const uint8_t* p) { return p[0] == 0x01 && !IsLval(p) && truth.byDefinition.count(OwnerOf(p)); };
    changeBytes(kKinds[0], spread(pagesWhere(userData)));
    changeBytes(kKinds[1], spread(pagesWhere([](const uint8_t* p) { return IsLval(p); })));
    changeBytes(kKinds[2], spread(pagesWhere([](const uint8_t* p) { return p[0] == 0x03 || p[0] == 0x04; })));
    changeBytes(kKinds[3], spread(pagesWhere([](const uint8_t* p) { return p[0] == 0x02; })));
    changeBytes(kKinds[4], spread(pagesWhere([](const uint8_t* p) { return p[0] == 0x01 && !IsLval(p) && OwnerOf(p) == 2; })));
    for (PageNumber p : spread(pagesWhere(userData))) {
        Bytes damaged = original;
        malformed::ZeroPage(damaged, pageSize, p);
        run(kKinds[5], damaged, except(p));
    }
    {
        const size_t cut = pages / 2 * pageSize;
        const Bytes damaged(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut));
        run(kKinds[6], damaged, [&](PageNumber p) { return p < cut / pageSize; });
        const size_t inside = original.size() - pageSize / 2;
        const Bytes partial(original.begin(), original.begin() + static_cast<ptrdiff_t>(inside));
        run(kKinds[7], partial, [&](PageNumber p) { return p < inside / pageSize; });
    }
    for (const std::u16string& name : truth.order) {
        const OriginalTable& table = truth.tables.at(name);
        if (table.dataPages.empty()) continue;
        const PageNumber p = table.dataPages[table.dataPages.size() / 2];
        Bytes damaged = original;
        if (!malformed::ClearOwnedBit(damaged, *db, table.def, p)) continue;
        run(kKinds[8], damaged, all);
        break;
    }
    for (const std::u16string& name : truth.order) {
        const OriginalTable& table = truth.tables.at(name);
        if (table.dataPages.size() < 2) continue;
        Bytes damaged = original;
        malformed::TearPage(damaged, pageSize, table.dataPages.back(), table.dataPages.front());
        run(kKinds[9], damaged, except(table.dataPages.back()));
        break;
    }
    {
        Bytes damaged = original;
        for (const auto& [name, table] : truth.tables)
            malformed::SetStoredRowCount(damaged, *db, table.def, table.def.rowCount + 5);
        run(kKinds[10], damaged, all);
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

}  // namespace

int main(int argc, char** argv) {
    size_t shard = 0, shards = 1;
    std::string keep, onlyKind;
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
        } else if (arg == "--with-generated" && i + 1 < argc) {
            generated.push_back(argv[++i]);
        } else {
            files.push_back(arg);
        }
    }
    if ((files.empty() && generated.empty()) || shards == 0) {
        std::fputs("usage: repair-measure [--shard I/N] [--keep FOLDER] [--kind KIND] [--with-generated MB:SEED:SHARE]... FILE...\n"
                   "       repair-measure --generate MB SEED SHARE OUT\n",
                   stderr);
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
    std::map<std::string, Figures> totals;
    bool allMeasured = true;
    for (size_t i = shard; i < files.size(); i += shards) {
        try {
            MeasureFile(files[i], totals, keep, onlyKind);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: not measured: %s\n", files[i].c_str(), e.what());
            allMeasured = false;
        }
    }
    std::printf("%-26s %8s %8s %8s %8s %9s %6s %6s %7s %7s %7s %7s %9s %7s %6s %5s\n", "kind", "variants", "repaired",
                "refused", "recover.", "recovered", "%", "resur.", "altered", "alt.ut.", "unlist.", "silent", "checked",
                "listed", "crash", "hang");
    Figures sum;
    for (const char* kind : kKinds) {
        const Figures& f = totals[kind];
        sum.Add(f);
        const double share = f.recoverable > 0 ? 100.0 * static_cast<double>(f.recovered) / static_cast<double>(f.recoverable) : 100.0;
        std::printf("%-26s %8ld %8ld %8ld %8ld %9ld %5.1f%% %6ld %7ld %7ld %7ld %7ld %4ld/%-4ld %7ld %6ld %5ld\n", kind,
                    f.variants, f.repaired, f.refused, f.recoverable, f.recovered, share, f.resurrected, f.altered,
                    f.alteredUntouched, f.unlisted, f.silent, f.checked, f.outputs, f.listedLost, f.crashes, f.hangs);
        std::printf("RESULT|%s|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld\n", kind, f.variants,
                    f.repaired, f.refused, f.recoverable, f.recovered, f.resurrected, f.altered, f.alteredUntouched,
                    f.unlisted, f.silent, f.checked, f.outputs, f.listedLost, f.crashes, f.hangs);
    }
    // The goals that hold whatever the damage: no crash, no hang, every
    // output sound, no deleted row brought back, no loss MSysCompactError
    // keeps silent about, and every file measured.
    return allMeasured && sum.crashes == 0 && sum.hangs == 0 && sum.silent == 0 && sum.resurrected == 0 &&
                   sum.checked == sum.outputs
               ? 0
               : 1;
}
