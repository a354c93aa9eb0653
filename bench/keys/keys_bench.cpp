// Keys per second for typical short index values: Chinese and Latin names,
// a two-column key, and the learner's alignment of a stored key.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"

namespace {

using namespace jet;
using namespace jet::keys;

// Short values of the kind web-application tables index (names, titles),
// restricted to ideographs the built-in table knows.
const std::vector<std::u16string> kChinese = {u"八骏雄风", u"长子", u"阿一", u"座", u"风一长", u"雄风做子"};
// Digits, a space, hyphens and a letter outside ASCII put more than plain letters through the
// encoder.
const std::vector<std::u16string> kLatin = {u"admin", u"News-2005", u"Product Name", u"e-mail", u"ClassID", u"Zoë"};

// Times one key encoding per iteration, going round the texts in turn; `texts` must not be empty,
// since values[0] is read at once.
void EncodeText(benchmark::State& state, const std::vector<std::u16string>& texts, SortOrder sort) {
    const KeyColumn column{ColumnType::Text, true, sort};
    // Converted before the loop, so the timing leaves out the building of the values.
    std::vector<Value> values(texts.begin(), texts.end());
    Bytes key;
    std::size_t i = 0;
    for (auto _ : state) {
        EncodeIndexKey(std::span(&column, 1), std::span(&values[i], 1), key);
        benchmark::DoNotOptimize(key.data());
        // A compare and reset keeps a division out of the timed loop.
        if (++i == values.size()) i = 0;
    }
    // One key per iteration, so items per second are keys per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_ChineseText2052(benchmark::State& state) { EncodeText(state, kChinese, kChinesePrc); }
void BM_LatinText2052(benchmark::State& state) { EncodeText(state, kLatin, kChinesePrc); }
// Takes the same texts as BM_LatinText2052, so the two differ in the sort order alone.
void BM_LatinTextGeneral(benchmark::State& state) { EncodeText(state, kLatin, kGeneralLegacy); }

void BM_LongAndText2052(benchmark::State& state) {
    const KeyColumn columns[] = {{ColumnType::Long, true, {}}, {ColumnType::Text, false, kChinesePrc}};
    Value values[] = {int32_t{0}, std::u16string(u"八骏雄风")};
    Bytes key;
    int32_t id = 0;
    for (auto _ : state) {
        // Changes the number in each iteration, so successive keys differ while the text stays
        // fixed.
        values[0] = ++id;
        EncodeIndexKey(columns, values, key);
        benchmark::DoNotOptimize(key.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Keys are encoded before the loop, and stored[i] belongs to kChinese[i], so both must share the
// index. One learner serves all iterations, so anything it keeps from earlier texts is there for
// later ones.
void BM_LearnChinese(benchmark::State& state) {
    std::vector<Bytes> stored;
    for (const auto& t : kChinese) {
        const KeyColumn column{ColumnType::Text, true, kChinesePrc};
        const Value v{t};
        stored.push_back(EncodeIndexKey(std::span(&column, 1), std::span(&v, 1)));
    }
    IdeographCodes codes;
    IdeographLearner learner(codes);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(learner.Learn(kChinese[i], true, stored[i]));
        if (++i == kChinese.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ChineseText2052);
BENCHMARK(BM_LatinText2052);
BENCHMARK(BM_LatinTextGeneral);
BENCHMARK(BM_LongAndText2052);
BENCHMARK(BM_LearnChinese);

}  // namespace
