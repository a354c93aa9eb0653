#pragma once
// The order of index keys, as Jet's seeks assume it: key bytes compared
// unsigned, a key that is a prefix of another first; entries with equal keys
// by their row pointer. The B-tree builder, the entry sorter, the rebuild's
// row order and the tests all compare through these.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "jet/format/byte_order.h"

namespace jet::keys {

// <0, 0 or >0 as `a` sorts before, with or after `b`.
inline int CompareKeys(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    // memcmp on the common bytes; also keeps the optimiser from warning
    // about the standard comparison's bounds.
    const size_t common = std::min(a.size(), b.size());
    if (common != 0) {
        if (const int order = std::memcmp(a.data(), b.data(), common); order != 0) return order < 0 ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

inline bool KeyLess(std::span<const uint8_t> a, std::span<const uint8_t> b) { return CompareKeys(a, b) < 0; }

// Index entries: key, then row pointer.
inline bool EntryLess(std::span<const uint8_t> aKey, RowPointer aRow, std::span<const uint8_t> bKey, RowPointer bRow) {
    if (const int order = CompareKeys(aKey, bKey); order != 0) return order < 0;
    return aRow < bRow;
}

}  // namespace jet::keys
