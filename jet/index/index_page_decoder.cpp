#include "jet/index/index_page_decoder.h"

#include <string>

#include "jet/format/index_page.h"

namespace jet {

std::vector<PageNumber> IndexPage::Children() const {
    std::vector<PageNumber> children;
    if (IsLeaf()) return children;
    children.reserve(entries.size() + 1);
    for (const IndexPageEntry& e : entries) children.push_back(e.child);
    if (childTail != 0) children.push_back(childTail);
    return children;
}

namespace {

// Entry boundaries from the mask, ascending; each is an offset into the
// entry area one past the end of an entry.
std::vector<size_t> EntryBoundaries(std::span<const uint8_t> bytes, const index_page::Layout& layout) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < layout.entryMaskSize; ++i) {
        const uint8_t maskByte = bytes[layout.entryMask + i];
        for (unsigned bit = 0; bit < 8; ++bit)
            if ((maskByte >> bit) & 1U) ends.push_back(i * 8 + bit);
    }
    return ends;
}

}  // namespace

IndexPage DecodeIndexPage(std::span<const uint8_t> bytes, const Format& format, PageNumber number,
                          const IndexLocation& where) {
    const index_page::Layout& layout = index_page::LayoutFor(format.version);
    if (bytes.size() != format.pageSize)
        ThrowIndexDamaged(where, number, "页长度 " + std::to_string(bytes.size()) + " 与文件页大小不符");
    IndexPage page;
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

    const std::vector<size_t> ends = EntryBoundaries(bytes, layout);
    const size_t areaSize = bytes.size() - layout.entries;
    const size_t suffixSize = page.IsLeaf() ? index_page::kRowPointerSize
                                            : index_page::kRowPointerSize + index_page::kChildPointerSize;
    std::span<const uint8_t> area = bytes.subspan(layout.entries);
    // An emptied page may keep a stale prefix length; it only matters once
    // there is an entry to share it with.
    if (ends.size() > 1 && page.prefixLength > ends[0])
        ThrowIndexDamaged(where, number,
                          "前缀长度 " + std::to_string(page.prefixLength) + " 超过首个条目长度 " +
                              std::to_string(ends[0]));
    page.entries.reserve(ends.size());
    size_t start = 0;
    Bytes full;
    for (size_t n = 0; n < ends.size(); ++n) {
        const size_t end = ends[n];
        if (end > areaSize)
            ThrowIndexDamaged(where, number, "条目结束位置 " + std::to_string(end) + " 超出页尾");
        if (end <= start)
            ThrowIndexDamaged(where, number, "第 " + std::to_string(n) + " 个条目为空");
        std::span<const uint8_t> stored = area.subspan(start, end - start);
        if (n == 0) {
            full.assign(stored.begin(), stored.end());
        } else {
            full.resize(page.prefixLength);  // every entry starts with the first entry's prefix
            full.insert(full.end(), stored.begin(), stored.end());
        }
        if (full.size() < suffixSize)
            ThrowIndexDamaged(where, number,
                              "第 " + std::to_string(n) + " 个条目只有 " + std::to_string(full.size()) +
                                  " 字节，放不下行指针");
        IndexPageEntry entry;
        const size_t keySize = full.size() - suffixSize;
        entry.key.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(keySize));
        std::span<const uint8_t> suffix(full.data() + keySize, suffixSize);
        entry.row = RowPointer{Be24(suffix, 0), suffix[3]};
        if (!page.IsLeaf()) entry.child = Be32(suffix, index_page::kRowPointerSize);
        page.entries.push_back(std::move(entry));
        start = end;
    }
    return page;
}

}  // namespace jet
