#pragma once
// A 64-bit hash of a byte string, for the engine's own in-memory sets and
// digests (never stored in a file). Eight bytes a step, one multiply on the
// chain, a full avalanche at the end: keys that differ in one bit hash to
// unrelated values.
#include <cstdint>
#include <cstring>
#include <span>

namespace jet {

// splitmix64's finaliser: every input bit reaches every output bit.
inline uint64_t MixBits(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

inline uint64_t HashBytes(std::span<const uint8_t> bytes, uint64_t seed = 0) {
    constexpr uint64_t kOdd1 = 0x87c37b91114253d5ULL, kOdd2 = 0x4cf5ad432745937fULL;
    uint64_t h = seed ^ (uint64_t{bytes.size()} * 0x9e3779b97f4a7c15ULL);
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        h ^= word * kOdd1;
        h = ((h << 31) | (h >> 33)) * kOdd2;
    }
    if (i < bytes.size()) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, bytes.size() - i);
        h ^= word * kOdd1;
        h = ((h << 31) | (h >> 33)) * kOdd2;
    }
    return MixBits(h);
}

}  // namespace jet
