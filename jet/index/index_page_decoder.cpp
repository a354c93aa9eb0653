/*
 * Turns the raw bytes of one index page into header fields and entries, using a bit mask that
 * marks where each entry ends. DecodeIndexPageLayout does the checking and reads the pointers but
 * builds no keys; IndexEntryKey then joins prefix and stored bytes for one entry. DecodeIndexPage
 * runs the first once and the second for each entry. IndexEntryKey makes no checks of its own, so
 * it needs a layout that was decoded without error from the same bytes.
 */
#include "jet/index/index_page_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "jet/format/index_page.h"

namespace jet {

std::vector<PageNumber> IndexPage::Children() const {
    std::vector<PageNumber> children;
    if (IsLeaf()) return children;
    children.reserve(entries.size() + 1);
    for (const IndexPageEntry& e : entries) children.push_back(e.child);
    // Zero stands for no tail, so it must not be passed on as a page number.
    if (childTail != 0) children.push_back(childTail);
    return children;
}

namespace {

// Entry boundaries come from the mask, ascending; each is an offset into the
// entry area one past the end of an entry.
class BoundaryScan {
public:
    explicit BoundaryScan(std::span<const uint8_t> mask) : mask_(mask) {}

    // The next boundary; false after the last.
    bool Next(size_t& end) {
        // Skips mask bytes without set bits; an all-zero mask therefore yields no boundary and the
        // page has no entries.
        while (bits_ == 0) {
            if (byte_ >= mask_.size()) return false;
            base_ = byte_ * 8;
            bits_ = mask_[byte_++];
        }
        // The lowest set bit is the next boundary, and the line after clears it. Mask byte 1
        // holding 0x09 gives 8 + 0 = 8, then 8 + 3 = 11.
        end = base_ + static_cast<size_t>(std::countr_zero(bits_));
        bits_ = static_cast<uint8_t>(bits_ & (bits_ - 1));
        return true;
    }

private:
    std::span<const uint8_t> mask_;
    size_t byte_ = 0;
    size_t base_ = 0;
    uint8_t bits_ = 0;
};

// Length of the pointers that end a full entry: a row pointer, followed on node pages by the child
// pointer.
size_t SuffixSize(const IndexPage& page) {
    return page.IsLeaf() ? index_page::kRowPointerSize : index_page::kRowPointerSize + index_page::kChildPointerSize;
}

}  // namespace

IndexPage DecodeIndexPage(std::span<const uint8_t> bytes, const Format& format, PageNumber number,
                          const IndexLocation& where) {
    IndexPage page;
    std::vector<IndexEntryLayout> layout;
    DecodeIndexPageLayout(bytes, format, number, where, page, layout);
    page.entries.resize(layout.size());
    for (size_t n = 0; n < layout.size(); ++n) {
        IndexPageEntry& entry = page.entries[n];
        IndexEntryKey(bytes, format, page, layout, n, entry.key);
        entry.row = layout[n].row;
        entry.child = layout[n].child;
    }
    return page;
}

// Outputs are filled as decoding proceeds, so after a throw `page` may be partly overwritten and
// `entries` may be stale or incomplete.
void DecodeIndexPageLayout(std::span<const uint8_t> bytes, const Format& format, PageNumber number,
                           const IndexLocation& where, IndexPage& page, std::vector<IndexEntryLayout>& entries) {
    const index_page::Layout& layout = index_page::LayoutFor(format.version);
    // Comes first because the header reads below use fixed offsets and count on a full page.
    if (bytes.size() != format.pageSize)
        ThrowIndexDamaged(where, number, "页长度 " + std::to_string(bytes.size()) + " 与文件页大小不符");
    page.number = number;
    if (bytes[0] == index_page::kLeafPageType) {
        page.kind = IndexPageKind::Leaf;
    } else if (bytes[0] == index_page::kNodePageType) {
        page.kind = IndexPageKind::Node;
    } else {
        ThrowIndexDamaged(where, number, "不是索引页（页类型 " + std::to_string(bytes[0]) + "）");
    }
    page.freeSpace = Le16(bytes, index_page::kFreeSpace);
    page.owner = Le32(bytes, index_page::kOwner);
    page.previous = Le32(bytes, layout.previousPage);
    page.next = Le32(bytes, layout.nextPage);
    page.childTail = Le32(bytes, layout.childTailPage);
    page.prefixLength = layout.prefixLengthSize == 1 ? bytes[layout.prefixLength] : Le16(bytes, layout.prefixLength);
    page.level = bytes[layout.level];

    const std::span<const uint8_t> mask = bytes.subspan(layout.entryMask, layout.entryMaskSize);
    const size_t areaSize = bytes.size() - layout.entries;
    const size_t suffixSize = SuffixSize(page);
    const std::span<const uint8_t> area = bytes.subspan(layout.entries);
    {
        // An emptied page may keep a stale prefix length; it only matters once
        // there is an entry to share it with.
        BoundaryScan first(mask);
        size_t firstEnd = 0;
        size_t secondEnd = 0;
        // Together with the end check in the loop, this keeps the shared prefix inside the first
        // entry, and so inside the entry area.
        if (first.Next(firstEnd) && first.Next(secondEnd) && page.prefixLength > firstEnd)
            ThrowIndexDamaged(where, number,
                              "前缀长度 " + std::to_string(page.prefixLength) + " 超过首个条目长度 " +
                                  std::to_string(firstEnd));
    }
    // Every entry after the first is the first entry's leading prefixLength
    // bytes followed by its stored bytes; both parts are read in place.
    entries.clear();
    size_t start = 0;
    size_t end = 0;
    for (BoundaryScan scan(mask); scan.Next(end);) {
        const size_t n = entries.size();
        if (end > areaSize)
            ThrowIndexDamaged(where, number, "条目结束位置 " + std::to_string(end) + " 超出页尾");
        // Boundaries strictly ascend, so this can only catch a first boundary of 0.
        if (end <= start)
            ThrowIndexDamaged(where, number, "第 " + std::to_string(n) + " 个条目为空");
        const std::span<const uint8_t> prefix = area.first(n == 0 ? 0 : page.prefixLength);
        const std::span<const uint8_t> stored = area.subspan(start, end - start);
        const size_t fullSize = prefix.size() + stored.size();
        // Also keeps the subtraction for keySize, here and in IndexEntryKey, from wrapping around.
        if (fullSize < suffixSize)
            ThrowIndexDamaged(where, number,
                              "第 " + std::to_string(n) + " 个条目只有 " + std::to_string(fullSize) +
                                  " 字节，放不下行指针");
        // The pointers are the full entry's last bytes; a short stored part
        // leaves some of them in the prefix.
        std::array<uint8_t, index_page::kRowPointerSize + index_page::kChildPointerSize> suffix{};
        const size_t keySize = fullSize - suffixSize;
        // With a 4-byte suffix, a 10-byte prefix and 2 stored bytes, keySize is 8: the suffix
        // takes prefix bytes 8 and 9, then stored bytes 0 and 1.
        for (size_t k = 0; k < suffixSize; ++k) {
            const size_t at = keySize + k;
            suffix[k] = at < prefix.size() ? prefix[at] : stored[at - prefix.size()];
        }
        IndexEntryLayout& entry = entries.emplace_back();
        entry.start = static_cast<uint16_t>(start);
        entry.end = static_cast<uint16_t>(end);
        entry.row = index_page::DecodeEntryRowPointer(suffix, 0);
        entry.child = page.IsLeaf() ? 0 : index_page::DecodeChildPointer(suffix, index_page::kRowPointerSize);
        // Entries lie back to back, so one end is the next start.
        start = end;
    }
}

void IndexEntryKey(std::span<const uint8_t> bytes, const Format& format, const IndexPage& page,
                   std::span<const IndexEntryLayout> entries, size_t n, Bytes& key) {
    const std::span<const uint8_t> area = bytes.subspan(index_page::LayoutFor(format.version).entries);
    const IndexEntryLayout& entry = entries[n];
    const std::span<const uint8_t> prefix = area.first(n == 0 ? 0 : page.prefixLength);
    const std::span<const uint8_t> stored = area.subspan(entry.start, entry.end - entry.start);
    const size_t keySize = prefix.size() + stored.size() - SuffixSize(page);
    // The key may end inside the prefix. With a 4-byte suffix and a 10-byte prefix, 2 stored bytes
    // give an 8-byte key wholly from the prefix; 7 stored bytes give 13, the last 3 from the
    // stored part.
    const size_t fromPrefix = std::min(keySize, prefix.size());
    key.assign(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(fromPrefix));
    key.insert(key.end(), stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(keySize - fromPrefix));
}

}  // namespace jet
