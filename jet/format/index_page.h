#pragma once
// Layout of index pages (0x03 intermediate node, 0x04 leaf), shared by the
// index reader and the B-tree builder.
//
// Entry area: entries are packed from `entries`; bit p of the entry mask
// (LSB first) is set where an entry ends, p counted from the start of the
// entry area, so an entry occupies [previous boundary, p) and the first one
// starts at 0. Free space = page size - (entries + last boundary).
// Leaf entry = key || data page (3 bytes BE) || row (1 byte).
// Node entry = key || data page || row || child page (4 bytes BE), where the
// key and row pointer are those of the last entry in the child's subtree; the
// node's last child is named only by the child-tail field.
// Prefix compression: the first entry on a page is stored whole; every later
// entry leaves off the first `prefixLength` bytes it shares with the first
// entry (the prefix may reach into the row pointer bytes).
#include <cstddef>
#include <cstdint>

#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"

namespace jet::index_page {

inline constexpr uint8_t kNodePageType = 0x03;
inline constexpr uint8_t kLeafPageType = 0x04;
inline constexpr size_t kFreeSpace = 2;  // u16
inline constexpr size_t kOwner = 4;      // u32 owner TDEF page
inline constexpr size_t kRowPointerSize = 4;    // page (3, BE) + row (1)
inline constexpr size_t kChildPointerSize = 4;  // u32 BE, node entries only

// The row pointer after an entry's key: page (3 bytes) and row, big-endian,
// so that entries with equal keys sort by row.
inline RowPointer DecodeEntryRowPointer(std::span<const uint8_t> b, size_t at) { return {Be24(b, at), b[at + 3]}; }
inline void EncodeEntryRowPointer(std::span<uint8_t> b, size_t at, RowPointer row) {
    PutBe24(b, at, row.page);
    b[at + 3] = row.row;
}
// A node entry's child page, after its row pointer.
inline uint32_t DecodeChildPointer(std::span<const uint8_t> b, size_t at) { return Be32(b, at); }
inline void EncodeChildPointer(std::span<uint8_t> b, size_t at, uint32_t page) { PutBe32(b, at, page); }

struct Layout {
    size_t previousPage;   // u32
    size_t nextPage;       // u32
    size_t childTailPage;  // u32 (node pages only)
    size_t prefixLength;   // 1 byte in Jet 3 (its next byte is the level), u16 in Jet 4
    size_t prefixLengthSize;
    size_t level;          // u8: 0 on leaves, 1 on node pages (all 4211 and 54 of the corpus)
    size_t entryMask;      // bitmask: bit p set = an entry ends just before entry byte p
    size_t entryMaskSize;
    size_t entries;        // first entry byte
    size_t maxEntryBytes;  // usable entry bytes per page
};

inline constexpr Layout kJet3{
    .previousPage = 8,
    .nextPage = 12,
    .childTailPage = 16,
    .prefixLength = 20,
    .prefixLengthSize = 1,
    .level = 21,
    .entryMask = 0x16,
    .entryMaskSize = 226,
    .entries = 0xF8,
    .maxEntryBytes = 1800,
};
inline constexpr Layout kJet4{
    .previousPage = 12,
    .nextPage = 16,
    .childTailPage = 20,
    .prefixLength = 24,
    .prefixLengthSize = 2,
    .level = 26,
    .entryMask = 0x1B,
    .entryMaskSize = 453,
    .entries = 0x1E0,
    .maxEntryBytes = 3616,
};

inline constexpr const Layout& LayoutFor(JetVersion v) { return v == JetVersion::Jet3 ? kJet3 : kJet4; }

}  // namespace jet::index_page
