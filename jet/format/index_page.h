#pragma once
// Layout of index pages (0x03 intermediate node, 0x04 leaf).
#include <cstddef>
#include <cstdint>

#include "jet/format/jet_version.h"

namespace jet::index_page {

inline constexpr uint8_t kNodePageType = 0x03;
inline constexpr uint8_t kLeafPageType = 0x04;
inline constexpr size_t kFreeSpace = 2;  // u16
inline constexpr size_t kOwner = 4;      // u32 owner TDEF page

struct Layout {
    size_t previousPage;   // u32
    size_t nextPage;       // u32
    size_t childTailPage;  // u32 (node pages only)
    size_t prefixLength;   // 1 byte in Jet 3, u16 in Jet 4
    size_t prefixLengthSize;
    size_t level;          // u8: 0 on leaves, 1 on node pages
    size_t entryMask;      // bitmask: bit p set = an entry ends at entry byte p
    size_t entryMaskSize;
    size_t entries;        // first entry byte
    size_t maxEntryBytes;  // usable entry bytes per page
};

inline constexpr Layout kJet3{8, 12, 16, 20, 1, 21, 0x16, 226, 0xF8, 1800};
inline constexpr Layout kJet4{12, 16, 20, 24, 2, 26, 0x1B, 453, 0x1E0, 3616};

inline constexpr const Layout& LayoutFor(JetVersion v) { return v == JetVersion::Jet3 ? kJet3 : kJet4; }

}  // namespace jet::index_page
