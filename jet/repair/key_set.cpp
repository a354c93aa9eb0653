#include "jet/repair/key_set.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "jet/core/byte_hash.h"
#include "jet/keys/key_order.h"

namespace jet::repair {

std::span<const uint8_t> KeySet::RunKey(size_t n) const {
    return std::span<const uint8_t>(blocks_[n / runPerBlock_]).subspan((n % runPerBlock_) * runWidth_, runWidth_);
}

bool KeySet::InRun(std::span<const uint8_t> key) const {
    if (runCount_ == 0 || key.size() != runWidth_) return false;
    size_t low = 0, high = runCount_;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (keys::KeyLess(RunKey(mid), key))
            low = mid + 1;
        else
            high = mid;
    }
    if (low == runCount_) return false;
    const std::span<const uint8_t> found = RunKey(low);
    return std::equal(found.begin(), found.end(), key.begin(), key.end());
}

void KeySet::AppendToRun(std::span<const uint8_t> key) {
    if (runCount_ == 0) {
        runWidth_ = key.size();
        runPerBlock_ = std::max<size_t>(1, kBlockBytes / std::max<size_t>(1, runWidth_));
    }
    if (runCount_ % runPerBlock_ == 0) {
        blocks_.emplace_back();
        blocks_.back().reserve(runPerBlock_ * runWidth_);
    }
    blocks_.back().insert(blocks_.back().end(), key.begin(), key.end());
    ++runCount_;
}

std::span<const uint8_t> KeySet::HashedAt(uint32_t start) const {
    size_t at = start;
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
        size_t s = static_cast<size_t>(HashBytes(HashedAt(start - 1))) & (capacity - 1);
        while (slots[s] != 0) s = (s + 1) & (capacity - 1);
        slots[s] = start;
    }
    slots_ = std::move(slots);
}

bool KeySet::Hashed(std::span<const uint8_t> key, bool insert) {
    if (slots_.empty() && !insert) return false;
    // At most two thirds full: probes stay short.
    if (insert && 3 * (hashedCount_ + 1) > 2 * slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t s = static_cast<size_t>(HashBytes(key)) & mask;
    for (; slots_[s] != 0; s = (s + 1) & mask) {
        const std::span<const uint8_t> member = HashedAt(slots_[s] - 1);
        if (std::equal(member.begin(), member.end(), key.begin(), key.end())) return true;
    }
    if (!insert) return false;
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
    ++hashedCount_;
    return false;
}

bool KeySet::Insert(std::span<const uint8_t> key) {
    // A key above the whole run, of its width, extends it: unless an
    // out-of-order key already holds it, it is new.
    const bool extendsRun =
        runCount_ == 0 || (key.size() == runWidth_ && keys::KeyLess(RunKey(runCount_ - 1), key));
    if (extendsRun) {
        if (hashedCount_ != 0 && Hashed(key, false)) return false;
        AppendToRun(key);
        return true;
    }
    if (InRun(key)) return false;
    return !Hashed(key, true);
}

}  // namespace jet::repair
