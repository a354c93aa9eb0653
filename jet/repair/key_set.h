#pragma once
// A set of byte strings held compactly: the bytes one after another in one
// buffer, an open-addressing table of where each starts. A few bytes beyond
// the keys themselves a member, where a node set costs a node, a string and
// an allocation each: repair holds the keys of every row of a unique index.
// Up to 4 GB of keys (more than any file Jet writes holds).
#include <cstdint>
#include <span>
#include <vector>

namespace jet::repair {

class KeySet {
public:
    // Adds `key`; false when it was a member already.
    bool Insert(std::span<const uint8_t> key);
    size_t Size() const { return size_; }

private:
    std::span<const uint8_t> At(uint32_t start) const;
    void Grow();

    std::vector<uint8_t> bytes_;    // each key: its length (LEB128), then its bytes
    std::vector<uint32_t> slots_;   // start in bytes_ + 1, 0 for an empty slot
    size_t size_ = 0;
};

}  // namespace jet::repair
