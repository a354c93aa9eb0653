#include "jet/repair/key_set.h"

#include <algorithm>
#include <stdexcept>

#include "jet/core/byte_hash.h"

namespace jet::repair {

std::span<const uint8_t> KeySet::At(uint32_t start) const {
    size_t at = static_cast<size_t>(start);
    size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = bytes_[at++];
        length |= size_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) break;
    }
    return std::span<const uint8_t>(bytes_).subspan(at, length);
}

void KeySet::Grow() {
    const size_t capacity = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<uint32_t> slots(capacity, 0);
    for (const uint32_t start : slots_) {
        if (start == 0) continue;
        size_t s = static_cast<size_t>(HashBytes(At(start - 1))) & (capacity - 1);
        while (slots[s] != 0) s = (s + 1) & (capacity - 1);
        slots[s] = start;
    }
    slots_ = std::move(slots);
}

bool KeySet::Insert(std::span<const uint8_t> key) {
    // At most two thirds full: probes stay short.
    if (3 * (size_ + 1) > 2 * slots_.size()) Grow();
    const uint64_t h = HashBytes(key);
    const size_t mask = slots_.size() - 1;
    size_t s = static_cast<size_t>(h) & mask;
    for (; slots_[s] != 0; s = (s + 1) & mask) {
        const std::span<const uint8_t> member = At(slots_[s] - 1);
        if (std::equal(member.begin(), member.end(), key.begin(), key.end())) return false;
    }
    if (bytes_.size() + key.size() + 8 >= UINT32_MAX) throw std::length_error("key set over 4 GB");
    slots_[s] = static_cast<uint32_t>(bytes_.size()) + 1;
    for (size_t length = key.size();; length >>= 7) {
        const uint8_t low = static_cast<uint8_t>(length & 0x7F);
        if (length < 0x80) {
            bytes_.push_back(low);
            break;
        }
        bytes_.push_back(low | 0x80);
    }
    bytes_.insert(bytes_.end(), key.begin(), key.end());
    ++size_;
    return true;
}

}  // namespace jet::repair
