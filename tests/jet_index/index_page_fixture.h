#pragma once
// Hand-made index pages for tests: a page is described by its header fields
// and its full entries (key || row pointer [|| child]); the fixture applies
// the prefix compression, the entry mask and the free-space count.
#include <cstdint>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/index_page.h"
#include "jet/format/jet_version.h"

namespace jet::testing {

struct PageSpec {
    uint8_t type = index_page::kLeafPageType;
    uint32_t owner = 2;
    uint32_t previous = 0;
    uint32_t next = 0;
    uint32_t childTail = 0;
    uint16_t prefix = 0;
    uint8_t level = 0;
    std::vector<Bytes> entries;  // full entries, before prefix compression
};

inline Bytes LeafEntry(Bytes key, uint32_t page, uint8_t row) {
    key.push_back(static_cast<uint8_t>(page >> 16));
    key.push_back(static_cast<uint8_t>(page >> 8));
    key.push_back(static_cast<uint8_t>(page));
    key.push_back(row);
    return key;
}

inline Bytes NodeEntry(Bytes key, uint32_t page, uint8_t row, uint32_t child) {
    Bytes e = LeafEntry(std::move(key), page, row);
    for (int shift = 24; shift >= 0; shift -= 8) e.push_back(static_cast<uint8_t>(child >> shift));
    return e;
}

inline Bytes MakeIndexPage(JetVersion version, const PageSpec& shape) {
    const index_page::Layout& layout = index_page::LayoutFor(version);
    Bytes page(PageSizeOf(version), 0);
    page[0] = shape.type;
    page[1] = 0x01;
    PutLe32(page, index_page::kOwner, shape.owner);
    PutLe32(page, layout.previousPage, shape.previous);
    PutLe32(page, layout.nextPage, shape.next);
    PutLe32(page, layout.childTailPage, shape.childTail);
    if (layout.prefixLengthSize == 1)
        page[layout.prefixLength] = static_cast<uint8_t>(shape.prefix);
    else
        PutLe16(page, layout.prefixLength, shape.prefix);
    page[layout.level] = shape.level;
    size_t at = 0;
    for (size_t i = 0; i < shape.entries.size(); ++i) {
        const Bytes& e = shape.entries[i];
        const size_t skip = i == 0 ? 0 : shape.prefix;
        for (size_t b = skip; b < e.size(); ++b) page.at(layout.entries + at++) = e[b];
        page.at(layout.entryMask + at / 8) |= static_cast<uint8_t>(1U << (at % 8));
    }
    PutLe16(page, index_page::kFreeSpace, static_cast<uint16_t>(page.size() - layout.entries - at));
    return page;
}

// A file image of `pages` pages where page n is pages[n] (empty = zeros).
inline Bytes MakeImage(JetVersion version, const std::vector<Bytes>& pages) {
    const size_t size = PageSizeOf(version);
    Bytes image(size * pages.size(), 0);
    for (size_t n = 0; n < pages.size(); ++n)
        if (!pages[n].empty()) std::copy(pages[n].begin(), pages[n].end(), image.begin() + static_cast<std::ptrdiff_t>(n * size));
    return image;
}

}  // namespace jet::testing
