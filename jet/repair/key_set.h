#pragma once
// A set of byte strings held compactly, for repair to find the rows that
// repeat a unique key. Keys mostly arrive in order (a table's rows come in
// the order of its primary key, whose keys rise): those are kept as one
// sorted run of equal-length keys, packed end to end with nothing beside
// them, found again by binary search. Any other key goes to an
// open-addressing table: its bytes one after another in one buffer, the
// table holding where each starts. A node set costs a node, a string and an
// allocation each. Up to 4 GB of keys (more than any file Jet writes holds).
#include <cstdint>
#include <span>
#include <vector>

namespace jet::repair {

class KeySet {
public:
    // Adds `key`; false when it was a member already.
    bool Insert(std::span<const uint8_t> key);
    size_t Size() const { return runCount_ + hashedCount_; }

private:
    bool InRun(std::span<const uint8_t> key) const;
    std::span<const uint8_t> RunKey(size_t n) const;
    void AppendToRun(std::span<const uint8_t> key);
    bool Hashed(std::span<const uint8_t> key, bool insert);
    std::span<const uint8_t> HashedAt(uint32_t start) const;
    void Grow();

    // The run: keys of runWidth_ bytes each, rising, in blocks of a fixed size.
    static constexpr size_t kBlockBytes = size_t{1} << 20;
    std::vector<std::vector<uint8_t>> blocks_;
    size_t runWidth_ = 0;
    size_t runPerBlock_ = 0;
    size_t runCount_ = 0;

    // The others.
    std::vector<uint8_t> bytes_;   // each key: its length (LEB128), then its bytes
    std::vector<uint32_t> slots_;  // start in bytes_ + 1, 0 for an empty slot
    size_t hashedCount_ = 0;
};

}  // namespace jet::repair
