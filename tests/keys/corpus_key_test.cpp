// Recomputes every index key of the real Jet 4 files in the corpus from its
// row and compares it byte for byte with the key Jet wrote.
#include <gtest/gtest.h>

#include "tests/support/missing_resource.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "corpus_entries.h"
#include "jet/core/error.h"
#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"
#include "key_test_util.h"

namespace jet::keys {
namespace {

using test::CorpusFile;
using test::HasTextUnder;
using test::IndexEntry;
using test::ToHex;

const std::string kCorpus = std::string(AC_SHARED_DIR) + "/corpus";

// Owns copies of what an IndexEntry only refers to, so entries can outlive the walk and be gone
// through more than once.
struct OwnedEntry {
    std::string where;  // table, index and row, for failure messages
    std::vector<KeyColumn> columns;
    std::vector<Value> values;
    std::vector<MemoStorage> memo;
    Bytes stored;
};

// Loads the whole file before anything is checked, because learning needs a full pass over the
// entries ahead of encoding.
std::vector<OwnedEntry> LoadEntries(const CorpusFile& file, std::size_t* orphans = nullptr) {
    std::vector<OwnedEntry> out;
    const std::size_t lost = test::ForEachIndexEntry(file.path, [&](const IndexEntry& e) {
        out.push_back({e.table + " #" + std::to_string(e.realIndex) + " row " + std::to_string(e.rowPage) + ":" +
                           std::to_string(e.row),
                       e.columns, e.values, e.memo, e.storedKey});
    });
    if (orphans) *orphans = lost;
    return out;
}

bool HasPrcText(const OwnedEntry& e) { return HasTextUnder(e.columns, kChinesePrc); }

// Text under a sort order the engine does not build (only 1028 / 1055 files).
bool HasOtherSortText(const OwnedEntry& e) {
    // One such column is enough to rule out the entry, since a key is compared as a whole.
    for (const auto& c : e.columns)
        if ((c.type == ColumnType::Text || c.type == ColumnType::Memo) && c.sort != kGeneralLegacy &&
            c.sort != kChinesePrc)
            return true;
    return false;
}

std::vector<CorpusFile> Jet4Files() {
    // Without the list there is nothing to read; the empty result lets each test report the absent
    // corpus itself.
    if (!std::filesystem::exists(kCorpus + "/expect.tsv")) return {};
    return test::ReadableJet4Files(kCorpus);
}

// Works in two passes per file: first learn ideograph codes from the stored keys, then encode each
// entry and compare. Mismatches are reported without stopping, so one run shows all of them along
// with the totals.
TEST(CorpusKeys, EveryStoredKeyIsRecomputedExactly) {
    const auto files = Jet4Files();
    if (files.empty()) AC_MISSING_RESOURCE() << "no corpus at " << kCorpus;
    struct Tally {
        std::size_t compared = 0, mismatched = 0;
    } general, prc, plain;
    std::size_t other_sort = 0, orphans = 0, learned = 0;
    std::set<char16_t> ideographs;  // distinct ideographs keyed in 2052 entries
    for (const CorpusFile& file : files) {
        std::size_t lost = 0;
        const auto entries = LoadEntries(file, &lost);
        orphans += lost;
        // A 2052 file brings the codes of its own ideographs.
        IdeographCodes codes;
        // The learner adds to codes, which is created anew for each file, so nothing learned from
        // one file can affect the next.
        IdeographLearner learner(codes);
        // This pass must finish before encoding starts, because an entry may need a code that only
        // a later entry reveals.
        for (const auto& e : entries)
            if (HasPrcText(e)) learner.Learn(e.columns, e.values, e.stored);
        learned += learner.NewCodes();

        Bytes key;
        for (const auto& e : entries) {
            // Left out before the tally, so these entries count neither as compared nor as
            // mismatched.
            if (HasOtherSortText(e)) {
                ++other_sort;
                continue;
            }
            // Each entry lands in exactly one tally. Chinese PRC text takes precedence, so a key
            // that mixes it with General legacy text counts as prc.
            Tally& t = HasPrcText(e) ? prc : HasTextUnder(e.columns, kGeneralLegacy) ? general : plain;
            if (HasPrcText(e))
                for (std::size_t i = 0; i < e.values.size(); ++i)
                    if (const auto* s = std::get_if<std::u16string>(&e.values[i]); s && e.columns[i].sort == kChinesePrc)
                        for (char16_t ch : std::u16string_view(*s).substr(0, kMaxIndexedTextChars))
                            if (IsPrcDictionaryChar(ch)) ideographs.insert(ch);
            ++t.compared;
            std::string got;
            try {
                EncodeIndexKey(e.columns, e.values, key, codes, e.memo);
                // A match needs no further work; what follows handles differing keys and errors
                // alike.
                if (key == e.stored) continue;
                got = ToHex(key);
            } catch (const Error& err) {
                // An encoding error becomes the text of the failure, so it counts as a mismatch
                // and the remaining entries are still checked.
                got = std::string("error: ") + err.what();
            }
            ++t.mismatched;
            ADD_FAILURE() << file.name << " " << e.where << "\n  stored   " << ToHex(e.stored) << "\n  computed "
                          << got;
        }
    }
    std::printf("index entries compared: General legacy text %zu (%zu differ), Chinese PRC text %zu (%zu differ), "
                "other types %zu (%zu differ); other sort orders skipped %zu; entries without a live row %zu; "
                "distinct ideographs in 2052 keys %zu; codes learned beyond the built-in %zu (built-in table: %zu)\n",
                general.compared, general.mismatched, prc.compared, prc.mismatched, plain.compared,
                plain.mismatched, other_sort, orphans, ideographs.size(), learned, IdeographCodes::BuiltIn().Size());
    // Guards against passing on nothing: a corpus without entries of these two kinds would
    // otherwise produce no mismatch.
    EXPECT_GT(general.compared, 0u);
    EXPECT_GT(prc.compared, 0u);
}

// Shows that learned codes hold beyond the file they came from. Each file in turn is the only
// source of codes, which are compared with the built-in ones and then used to rebuild keys of the
// other files.
TEST(CorpusKeys, CodesLearnedFromOneFileBuildAnothersKeys) {
    std::vector<CorpusFile> files;
    for (const auto& f : Jet4Files())
        if (f.sortOrder.rfind("2052/", 0) == 0) files.push_back(f);
    if (files.size() < 2) AC_MISSING_RESOURCE() << "fewer than two 2052 files at " << kCorpus;

    std::vector<std::vector<OwnedEntry>> entries;
    // Loaded once up front, since each file is read as a source and again as a target for every
    // other source.
    for (const auto& f : files) entries.push_back(LoadEntries(f));
    // Every ordered pair of files: codes learned from file i alone must
    // rebuild each entry of file j whose ideographs they all cover.
    std::size_t covered = 0, pairs = 0;
    Bytes key;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Starts empty so that a code found later can only have come from file i and not from the
        // built-in table.
        IdeographCodes learned(IdeographCodes::Start::Empty);
        IdeographLearner learner(learned);
        for (const auto& e : entries[i])
            if (HasPrcText(e)) learner.Learn(e.columns, e.values, e.stored);
        if (learned.Size() == 0) continue;
        // what one file teaches agrees with the codes seen in other files
        for (uint32_t c = 0x3400; c < 0x10000; ++c) {
            const auto ch = static_cast<char16_t>(c);
            const auto code = learned.Find(ch);
            const auto builtin = BuiltinPrcCode(ch);
            // Characters known to only one side are passed over; only an actual disagreement
            // fails.
            if (code && builtin) {
                EXPECT_EQ(*code, *builtin) << files[i].name << " U+" << c;
            }
        }
        for (std::size_t j = 0; j < files.size(); ++j) {
            if (j == i) continue;
            bool pair_used = false;
            for (const auto& e : entries[j]) {
                if (!HasPrcText(e)) continue;
                bool has_ideograph = false, all_known = true;
                // Looks at text in all key columns whatever their sort order, so one unknown
                // ideograph anywhere in the indexed part excludes the entry.
                for (const auto& v : e.values)
                    if (const auto* s = std::get_if<std::u16string>(&v))
                        for (char16_t ch : std::u16string_view(*s).substr(0, kMaxIndexedTextChars))
                            if (IsPrcDictionaryChar(ch)) {
                                has_ideograph = true;
                                all_known = all_known && learned.Find(ch).has_value();
                            }
                // Entries without ideographs would prove nothing about learned codes, and those
                // with an unknown one cannot be expected to match.
                if (!has_ideograph || !all_known) continue;
                ++covered;
                // A flag rather than a count, so a pair adds one to pairs however many of its
                // entries were rebuilt.
                pair_used = true;
                // Not wrapped in a try block as in the test above: with all ideographs known, an
                // error here is unexpected and ends the test.
                EncodeIndexKey(e.columns, e.values, key, learned, e.memo);
                if (key != e.stored)
                    ADD_FAILURE() << "learned from " << files[i].name << ", checked on " << files[j].name << " "
                                  << e.where << "\n  stored   " << ToHex(e.stored) << "\n  computed " << ToHex(key);
            }
            if (pair_used) ++pairs;
        }
    }
    std::printf("2052 entries with ideographs rebuilt from another file's learned codes: %zu, over %zu file pairs\n",
                covered, pairs);
    // Fails if no entry qualified, as the comparisons above would then never have run.
    EXPECT_GT(covered, 0u);
}

}  // namespace
}  // namespace jet::keys
