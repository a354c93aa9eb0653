// The compact key set repair finds repeated unique keys with: it must say
// "already there" exactly for keys inserted before, across its growth, for
// keys of every length (the empty one, and lengths whose stored length
// takes more than one byte).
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

}  // namespace
