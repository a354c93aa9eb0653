// The compact key set repair finds repeated unique keys with: it must say
// "already there" exactly for keys inserted before, across its growth, for
// keys of every length (the empty one, and lengths whose stored length
// takes more than one byte), whether they come in any order or mostly
// rising (a primary key's order) with repeats, stragglers and a key of
// another width among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "jet/repair/key_set.h"

namespace {

std::vector<uint8_t> KeyOf(uint32_t n) {
    // Lengths 0..299 and contents that share prefixes with other keys.
    std::vector<uint8_t> key(n % 300, static_cast<uint8_t>(n % 7));
    for (size_t i = 0; i < key.size() && i < 4; ++i) key[i] = static_cast<uint8_t>(n >> (8 * i));
    return key;
}

TEST(KeySet, AnswersAsAnOrderedSetDoesThroughGrowth) {
    jet::repair::KeySet keys;
    std::set<std::vector<uint8_t>> truth;
    // Every key offered twice, the second time far later, past several growths.
    for (int round = 0; round < 2; ++round)
        for (uint32_t n = 0; n < 20000; ++n) {
            const std::vector<uint8_t> key = KeyOf(n * 2654435761u);
            ASSERT_EQ(keys.Insert(key), truth.insert(key).second) << "key " << n << " round " << round;
        }
    EXPECT_EQ(keys.Size(), truth.size());
    EXPECT_FALSE(keys.Insert({}));  // the empty key went in on the first round
}

// A big-endian counter of `width` bytes.
std::vector<uint8_t> Counter(uint64_t n, size_t width) {
    std::vector<uint8_t> key(width);
    for (size_t i = 0; i < width && i < 8; ++i) key[width - 1 - i] = static_cast<uint8_t>(n >> (8 * i));
    return key;
}

TEST(KeySet, AnswersAsAnOrderedSetDoesForRisingKeys) {
    jet::repair::KeySet keys;
    std::set<std::vector<uint8_t>> truth;
    // Past several blocks of the run: 300,000 five-byte keys.
    for (uint64_t n = 1; n <= 300000; ++n) {
        std::vector<std::vector<uint8_t>> offered{Counter(n * 3, 5)};
        if (n % 1000 == 0) offered.push_back(Counter(n * 3 - 2999, 5));  // a repeat of an earlier key
        if (n % 1777 == 0) offered.push_back(Counter(n * 3 - 1, 5));      // a straggler, then its repeat
        if (n % 1777 == 0) offered.push_back(Counter(n * 3 - 1, 5));
        if (n % 50000 == 0) offered.push_back(Counter(n, 9));             // another width
        if (n % 4099 == 0) offered.push_back(Counter(n * 3 + 3, 5));      // the next key, early
        for (const std::vector<uint8_t>& key : offered)
            ASSERT_EQ(keys.Insert(key), truth.insert(key).second) << "key " << n;
    }
    EXPECT_EQ(keys.Size(), truth.size());
}

}  // namespace
