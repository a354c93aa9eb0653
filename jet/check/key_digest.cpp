#include "jet/check/key_digest.h"

#include <algorithm>

#include "jet/core/byte_hash.h"

namespace jet::check {

uint64_t PairDigest(RowPointer at, std::span<const uint8_t> key) {
    return HashBytes(key, MixBits(uint64_t{at.Stored()} + 0x9e3779b97f4a7c15ULL));
}

PageKeyDigests::PageKeyDigests(const std::vector<PageNumber>& pages, size_t indexes, PageNumber pageCount)
    : indexes_(indexes) {
    const auto holdsRows = [&](PageNumber p) { return p != 0 && p < pageCount; };
    PageNumber low = 0, high = 0;
    bool any = false;
    for (PageNumber p : pages) {
        if (!holdsRows(p)) continue;
        low = any ? std::min(low, p) : p;
        high = any ? std::max(high, p) : p;
        any = true;
    }
    if (!any) return;
    first_ = low;
    slotOf_.assign(size_t{high - low} + 1, 0);
    size_t slots = 0;
    std::vector<size_t> twice;
    for (PageNumber p : pages) {
        if (!holdsRows(p)) continue;
        uint32_t& slot = slotOf_[p - first_];
        if (slot != 0) {
            twice.push_back(slot - 1);
            continue;
        }
        slot = static_cast<uint32_t>(++slots);
    }
    rowSums_.assign(slots * indexes_, 0);
    entrySums_.assign(slots * indexes_, 0);
    doubted_.assign(slots, 0);
    for (size_t s : twice) doubted_[s] = 1;
    readTwice_ = !twice.empty();
}

size_t PageKeyDigests::Slot(PageNumber page) const {
    if (page < first_ || page - first_ >= slotOf_.size()) return kNotRead;
    const uint32_t slot = slotOf_[page - first_];
    return slot == 0 ? kNotRead : size_t{slot} - 1;
}

void PageKeyDigests::AddRow(size_t index, RowPointer at, std::span<const uint8_t> key) {
    if (const size_t slot = Slot(at.page); slot != kNotRead) rowSums_[slot * indexes_ + index] += PairDigest(at, key);
}

void PageKeyDigests::AddEntry(size_t index, RowPointer at, std::span<const uint8_t> key) {
    if (const size_t slot = Slot(at.page); slot != kNotRead) entrySums_[slot * indexes_ + index] += PairDigest(at, key);
}

void PageKeyDigests::Doubt(PageNumber page) {
    if (const size_t slot = Slot(page); slot != kNotRead) doubted_[slot] = 1;
}

bool PageKeyDigests::Agrees(PageNumber page, const std::vector<bool>& counted) const {
    const size_t slot = Slot(page);
    if (slot == kNotRead || doubted_[slot]) return false;
    for (size_t i = 0; i < indexes_ && i < counted.size(); ++i)
        if (counted[i] && rowSums_[slot * indexes_ + i] != entrySums_[slot * indexes_ + i]) return false;
    return true;
}

}  // namespace jet::check
