// repair-measure [--shard I/N] [--keep FOLDER] FILE...: compaction with
// repair measured on damage made from real files. For each file that
// compacts, each kind of damage alone (bytes changed in a data, long-value,
// index, definition or catalog page; a page zeroed; the file cut at and
// inside a page boundary; a usage-map bit cleared; a torn write; stale row
// counts) is made on a few pages, and the damaged file goes through the
// compaction as the engine runs it, each variant in a child process (a crash
// or a hang is counted, not fatal). Ground truth is the undamaged original:
// its user tables' rows, by the page holding them. Printed per kind:
//   recoverable  rows on pages the damage did not touch
//   recovered    of them, rows the output holds unchanged
//   foreign      output rows that are no live row of the original
//                (deleted rows brought back, or rows the damage altered)
//   unlisted     rows missing from the output beyond the rows
//                MSysCompactError counts as lost (a table it lists as
//                dropped whole counts with all its rows)
//   silent       rows missing from tables MSysCompactError names no loss
//                or change of at all
//   checked      outputs that pass the integrity check, of outputs
//   refused, crashes, hangs
// --keep FOLDER writes every repaired output there for the independent
// readers (mdbdiff OUTPUT OUTPUT).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jet/catalog/catalog.h"
#include "jet/check/integrity_check.h"
#include "jet/coding/text_codec.h"
#include "tests/jet_read/corpus_support.h"
#include "tests/malformed/damage_kit.h"
#include "tests/malformed/repair_compaction.h"

namespace {

using Bytes = std::vector<uint8_t>;
using jet::PageNumber;

// One row as a comparable string.
std::string RowKey(const std::vector<jet::Value>& row) {
    std::string key;
    for (const jet::Value& v : row) {
        key += static_cast<char>('A' + v.index());
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, jet::Bytes>) {
                    key.append(x.begin(), x.end());
                } else if constexpr (std::is_same_v<T, std::u16string>) {
                    key.append(reinterpret_cast<const char*>(x.data()), x.size() * 2);
                } else {
                    key.append(reinterpret_cast<const char*>(&x), sizeof x);
                }
            },
            v);
        key += '\x1F';
    }
    return key;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

struct Truth {
    // User tables by name: rows (as keys) with the page holding each.
    std::map<std::u16string, std::vector<std::pair<std::string, PageNumber>>> rows;
    std::map<PageNumber, std::u16string> byDefinition;  // tdef page -> name
    std::vector<std::pair<jet::TableDef, std::vector<PageNumber>>> tables;  // user tables and their data pages
};

Truth TakeTruth(jet::Database& db) {
    Truth t;
    for (const auto& listed : jet::testing::ListTables(db)) {
        if (listed.system) continue;
        const jet::TableDef def = db.ReadTableDef(listed.tdefPage, listed.name);
        t.byDefinition[def.tdefPage] = def.name;
        auto& rows = t.rows[def.name];
        std::set<PageNumber> pages;
        for (jet::RowCursor c = db.Rows(def); c.Next();) {
            rows.emplace_back(RowKey(c.Values()), c.Pointer().page);
            pages.insert(c.Pointer().page);
        }
        t.tables.emplace_back(def, std::vector<PageNumber>(pages.begin(), pages.end()));
    }
    return t;
}

// Output tables mapped back to the original's: moved rows and recovered
// definitions belong to the table they came from.
std::map<std::u16string, std::multiset<std::string>> OutputRows(jet::Database& copy, const Truth& truth) {
    std::map<std::u16string, std::multiset<std::string>> out;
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
        if (!truth.rows.count(name)) continue;
        const jet::TableDef def = copy.ReadTableDef(object->TdefPage(), object->name);
        for (jet::RowCursor c = copy.Rows(def); c.Next();) out[name].insert(RowKey(c.Values()));
    }
    return out;
}

struct Figures {
    long variants = 0, repaired = 0, refused = 0, crashes = 0, hangs = 0;
    long recoverable = 0, recovered = 0, foreign = 0, unlisted = 0, outputs = 0, checked = 0, listedLost = 0;
    long silent = 0;  // rows missing from tables MSysCompactError says nothing about
    void Add(const Figures& o) {
        variants += o.variants; repaired += o.repaired; refused += o.refused; crashes += o.crashes; hangs += o.hangs;
        recoverable += o.recoverable; recovered += o.recovered; foreign += o.foreign; unlisted += o.unlisted;
        outputs += o.outputs; checked += o.checked; listedLost += o.listedLost; silent += o.silent;
    }
};

// Measures one damaged variant; `untouched` says whether a page's rows count
// as recoverable.
Figures Measure(const Truth& truth, const Bytes& damaged, const std::function<bool(PageNumber)>& untouched,
                const std::string& keep) {
    Figures f;
    f.variants = 1;
    for (const auto& [name, rows] : truth.rows)
        for (const auto& [key, page] : rows)
            if (untouched(page)) ++f.recoverable;
    const malformed::RepairedCompaction out = malformed::CompactAndRepairInMemory(damaged);
    if (out.refusal) {
        f.refused = 1;
        if (std::getenv("REPAIR_MEASURE_VERBOSE")) std::fprintf(stderr, "refused: %s\n", out.refusal->what());
        return f;
    }
    f.repaired = out.repaired ? 1 : 0;
    f.listedLost = static_cast<long>(out.log.rowsLost);
    f.outputs = 1;
    const auto copy = jet::Database::OpenMemory(out.copy, "copy");
    f.checked = jet::check::CheckDatabase(*copy).Clean() ? 1 : 0;
    const auto rows = OutputRows(*copy, truth);
    long missing = 0;
    for (const auto& [name, original] : truth.rows) {
        std::multiset<std::string> left = rows.count(name) ? rows.at(name) : std::multiset<std::string>{};
        long matched = 0;
        for (const auto& [key, page] : original) {
            const auto it = left.find(key);
            if (it == left.end()) continue;
            left.erase(it);
            ++matched;
            if (untouched(page)) ++f.recovered;
        }
        f.foreign += static_cast<long>(left.size());
        // Rows of the original that did not come out, unchanged or altered.
        const long gone = std::max<long>(0, static_cast<long>(original.size()) - matched - static_cast<long>(left.size()));
        missing += gone;
        // An entry names the table as Jet compares names (ignoring ASCII
        // case: a name read back from an index key has lost its case), or
        // by the name its recovered definition came back under.
        std::u16string recovered;
        for (const auto& [page, table] : truth.byDefinition)
            if (table == name) recovered = jet::repair::RecoveredTableName(page);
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
    if (!keep.empty() && out.repaired) {
        static int serial = 0;
        const std::string path = keep + "/out-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".mdb";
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

void MeasureFile(const std::string& path, std::map<std::string, Figures>& totals, const std::string& keep) {
    std::ifstream in(path, std::ios::binary);
    const Bytes original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (original.size() < 4096) return;
    // Only files that compact: the damage is then what changes the answer.
    if (malformed::CompactInMemory(original).refusal) return;
    const auto db = jet::Database::OpenMemory(original, "original");
    const Truth truth = TakeTruth(*db);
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
    uint32_t seed = static_cast<uint32_t>(original.size());
    const auto changeBytes = [&](const char* kind, const std::vector<PageNumber>& chosen) {
        for (PageNumber p : chosen) {
            Bytes damaged = original;
            for (int i = 0; i < 4; ++i) {
                seed = seed * 1103515245u + 12345u;
                damaged[size_t{p} * pageSize + (seed >> 8) % pageSize] = static_cast<uint8_t>(seed >> 3);
            }
            totals[kind].Add(Isolated([&] { return Measure(truth, damaged, except(p), keep); }));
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
        totals[kKinds[5]].Add(Isolated([&] { return Measure(truth, damaged, except(p), keep); }));
    }
    {
        const size_t cut = pages / 2 * pageSize;
        const Bytes damaged(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut));
        totals[kKinds[6]].Add(Isolated([&] { return Measure(truth, damaged, [&](PageNumber p) { return p < cut / pageSize; }, keep); }));
        const size_t inside = original.size() - pageSize / 2;
        const Bytes partial(original.begin(), original.begin() + static_cast<ptrdiff_t>(inside));
        totals[kKinds[7]].Add(Isolated([&] { return Measure(truth, partial, [&](PageNumber p) { return p < inside / pageSize; }, keep); }));
    }
    for (const auto& [def, dataPages] : truth.tables) {
        if (dataPages.empty()) continue;
        const PageNumber p = dataPages[dataPages.size() / 2];
        Bytes damaged = original;
        if (!malformed::ClearOwnedBit(damaged, *db, def, p)) continue;
        totals[kKinds[8]].Add(Isolated([&] { return Measure(truth, damaged, all, keep); }));
        break;
    }
    for (const auto& [def, dataPages] : truth.tables) {
        if (dataPages.size() < 2) continue;
        Bytes damaged = original;
        malformed::TearPage(damaged, pageSize, dataPages.back(), dataPages.front());
        totals[kKinds[9]].Add(Isolated([&] { return Measure(truth, damaged, except(dataPages.back()), keep); }));
        break;
    }
    {
        Bytes damaged = original;
        for (const auto& [def, dataPages] : truth.tables)
            malformed::SetStoredRowCount(damaged, *db, def, def.rowCount + 5);
        totals[kKinds[10]].Add(Isolated([&] { return Measure(truth, damaged, all, keep); }));
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t shard = 0, shards = 1;
    std::string keep;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--shard" && i + 1 < argc) {
            std::sscanf(argv[++i], "%zu/%zu", &shard, &shards);
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() || shards == 0) {
        std::fputs("usage: repair-measure [--shard I/N] [--keep FOLDER] FILE...\n", stderr);
        return 2;
    }
    std::map<std::string, Figures> totals;
    for (size_t i = shard; i < files.size(); i += shards) {
        try {
            MeasureFile(files[i], totals, keep);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: not measured: %s\n", files[i].c_str(), e.what());
        }
    }
    std::printf("%-26s %8s %8s %8s %8s %11s %9s %8s %7s %9s %7s %7s %5s\n", "kind", "variants", "repaired", "refused",
                "recover.", "recovered", "foreign", "unlisted", "silent", "checked", "listed", "crash", "hang");
    Figures sum;
    for (const char* kind : kKinds) {
        const Figures& f = totals[kind];
        sum.Add(f);
        std::printf("%-26s %8ld %8ld %8ld %8ld %11ld %9ld %8ld %7ld %4ld/%-4ld %7ld %7ld %5ld\n", kind, f.variants,
                    f.repaired, f.refused, f.recoverable, f.recovered, f.foreign, f.unlisted, f.silent, f.checked, f.outputs,
                    f.listedLost, f.crashes, f.hangs);
        std::printf("RESULT|%s|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld|%ld\n", kind, f.variants, f.repaired,
                    f.refused, f.recoverable, f.recovered, f.foreign, f.unlisted, f.silent, f.checked, f.outputs,
                    f.listedLost, f.crashes, f.hangs);
    }
    // The goals that hold whatever the damage: no crash, no hang, every
    // output sound, no loss MSysCompactError keeps silent about.
    return sum.crashes == 0 && sum.hangs == 0 && sum.silent == 0 && sum.checked == sum.outputs ? 0 : 1;
}
