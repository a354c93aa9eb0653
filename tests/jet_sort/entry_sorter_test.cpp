// The index entry sorter against a plain in-memory sort: the same records in
// the same order whatever the budget, from everything in memory to a spill
// per record with merges in several passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/sort/entry_sorter.h"
#include "jet/index/index_builder.h"
#include "scratch_folder.h"

namespace jet::test {
namespace {

struct Item {
    IndexEntry entry;
    bool flag = false;
};

// The order the sorter promises: IndexEntryLess, and flag false first among
// records equal under it.
bool ItemLess(const Item& a, const Item& b) {
    if (IndexEntryLess(a.entry, b.entry)) return true;
    if (IndexEntryLess(b.entry, a.entry)) return false;
    return !a.flag && b.flag;
}

std::vector<Item> Reference(std::vector<Item> items) {
    std::stable_sort(items.begin(), items.end(), ItemLess);
    return items;
}

// Keys from few bytes (both sides of 0x80, and zero) over shared stems, so
// that prefixes, keys that are prefixes of others, empty keys and exact
// duplicates (same key and row, either flag) all occur often.
std::vector<Item> RandomItems(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    const uint8_t alphabet[] = {0x00, 0x01, 0x41, 0x7F, 0x80, 0xFE, 0xFF};
    auto byte = [&] { return alphabet[random() % sizeof alphabet]; };
    std::vector<Bytes> stems;
    for (int i = 0; i < 12; ++i) {
        Bytes stem(random() % 12);
        for (auto& b : stem) b = byte();
        stems.push_back(stem);
    }
    std::vector<Item> items;
    while (items.size() < count) {
        if (!items.empty() && random() % 8 == 0) {
            Item again = items[random() % items.size()];
            again.flag = random() % 2 == 0;
            items.push_back(again);
            continue;
        }
        Item item;
        item.entry.key = stems[random() % stems.size()];
        const size_t length = random() % 61;
        item.entry.key.resize(std::min<size_t>(item.entry.key.size(), length));
        while (item.entry.key.size() < length) item.entry.key.push_back(byte());
        item.entry.row = RowPointer{static_cast<uint32_t>(random() % 40), static_cast<uint8_t>(random() % 3)};
        item.flag = random() % 5 == 0;
        items.push_back(item);
    }
    return items;
}

struct Sorted {
    std::vector<Item> items;
    size_t runs = 0;
};

Sorted SortAll(const std::vector<Item>& items, size_t budget, const std::string& folder) {
    IndexEntrySorter sorter(budget, folder);
    for (const Item& item : items) sorter.Add(item.entry.key, item.entry.row, item.flag);
    EXPECT_EQ(sorter.Count(), items.size());
    sorter.Finish();
    Sorted out;
    out.runs = sorter.Runs();
    SortedEntry e;
    while (sorter.Next(e))
        out.items.push_back(Item{IndexEntry{Bytes(e.key.begin(), e.key.end()), e.row}, e.flag});
    EXPECT_FALSE(sorter.Next(e)) << "the end stays the end";
    return out;
}

// Compares whole sequences, reporting the first difference readably.
void ExpectSameOrder(const std::vector<Item>& got, const std::vector<Item>& want, const std::string& label) {
    ASSERT_EQ(got.size(), want.size()) << label;
    for (size_t i = 0; i < got.size(); ++i) {
        const bool same = got[i].entry.key == want[i].entry.key && got[i].entry.row == want[i].entry.row &&
                          got[i].flag == want[i].flag;
        ASSERT_TRUE(same) << label << ": first difference at record " << i;
    }
}

struct BudgetCase {
    const char* name;
    size_t budget;
    bool spills;
};

// Budgets of 0 and 100 bytes spill every record or few, giving thousands of
// runs merged two at a time; 9 and 20 KB give more runs than the budget has
// read buffers, merged in passes of two and three; from 64 KB on the runs
// are merged at once, with the last batch kept in memory or written too.
const BudgetCase kBudgets[] = {
    {"zero", 0, true},          {"tiny", 100, true},        {"twoBuffers", 9000, true}, {"fiveBuffers", 20 << 10, true},
    {"someRuns", 64 << 10, true}, {"fewRuns", 200 << 10, true}, {"inMemory", 64 << 20, false},
};

TEST(IndexEntrySorter, MatchesAStableSortUnderEveryBudget) {
    const std::vector<Item> items = RandomItems(6000, 7);
    const std::vector<Item> want = Reference(items);
    for (const BudgetCase& c : kBudgets) {
        ScratchFolder folder;
        const Sorted got = SortAll(items, c.budget, folder.Path());
        ExpectSameOrder(got.items, want, c.name);
        EXPECT_EQ(got.runs > 0, c.spills) << c.name << ": " << got.runs << " runs";
        EXPECT_TRUE(folder.Names().empty()) << c.name;
    }
}

TEST(IndexEntrySorter, OrderedAndReversedInputUnderEveryBudget) {
    const std::vector<Item> ordered = Reference(RandomItems(3000, 11));
    const std::vector<Item> reversed(ordered.rbegin(), ordered.rend());
    for (const BudgetCase& c : kBudgets) {
        ScratchFolder folder;
        ExpectSameOrder(SortAll(ordered, c.budget, folder.Path()).items, ordered, std::string(c.name) + " ordered");
        ExpectSameOrder(SortAll(reversed, c.budget, folder.Path()).items, ordered, std::string(c.name) + " reversed");
    }
}

TEST(IndexEntrySorter, KeysLongerThanAnyBuffer) {
    std::vector<Item> items = RandomItems(300, 3);
    std::mt19937 random(5);
    for (int i = 0; i < 40; ++i) {
        Item big;
        big.entry.key.assign(5000 + random() % 3'000'000 % 20000, static_cast<uint8_t>(random() % 3));
        big.entry.key.back() = static_cast<uint8_t>(random());
        big.entry.row = RowPointer{static_cast<uint32_t>(i), 0};
        items.insert(items.begin() + static_cast<long>(random() % items.size()), big);
    }
    const std::vector<Item> want = Reference(items);
    for (const size_t budget : {size_t{0}, size_t{6000}, size_t{50000}, size_t{64} << 20}) {
        ScratchFolder folder;
        ExpectSameOrder(SortAll(items, budget, folder.Path()).items, want, "budget " + std::to_string(budget));
    }
}

TEST(IndexEntrySorter, EmptyUnderAnyBudget) {
    for (const size_t budget : {size_t{0}, size_t{1} << 20}) {
        IndexEntrySorter sorter(budget, "/nonexistent-folder");
        sorter.Finish();
        SortedEntry e;
        EXPECT_FALSE(sorter.Next(e));
        EXPECT_EQ(sorter.Count(), 0u);
        EXPECT_EQ(sorter.Runs(), 0u);
    }
}

TEST(IndexEntrySorter, TouchesTheSpillFolderOnlyWhenSpilling) {
    const std::string missing = "/nonexistent-folder/for-spills";
    const std::vector<Item> items = RandomItems(500, 2);

    const Sorted fits = SortAll(items, 1 << 20, missing);
    ExpectSameOrder(fits.items, Reference(items), "in memory");
    EXPECT_EQ(fits.runs, 0u);

    IndexEntrySorter sorter(1000, missing);
    try {
        for (const Item& item : items) sorter.Add(item.entry.key, item.entry.row, item.flag);
        ADD_FAILURE() << "spilled without a folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Io) << e.what();
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST(IndexEntrySorter, RefusesCallsOutOfOrder) {
    IndexEntrySorter sorter(1 << 20, "/tmp");
    const uint8_t key[] = {1, 2};
    SortedEntry e;
    sorter.Add(key, RowPointer{1, 0});
    EXPECT_THROW(sorter.Next(e), Error);
    sorter.Finish();
    EXPECT_THROW(sorter.Add(key, RowPointer{2, 0}), Error);
    EXPECT_THROW(sorter.Finish(), Error);
    ASSERT_TRUE(sorter.Next(e));
    EXPECT_EQ(std::vector<uint8_t>(e.key.begin(), e.key.end()), std::vector<uint8_t>({1, 2}));
    EXPECT_FALSE(sorter.Next(e));
}

}  // namespace
}  // namespace jet::test
