#pragma once
// Layout of data pages (table rows, usage-map hosts, page 1, LVAL pages) and
// of the rows stored on them.
#include <cstddef>
#include <cstdint>

#include "jet/format/jet_version.h"

namespace jet::data_page {

inline constexpr uint8_t kPageType = 0x01;
inline constexpr uint8_t kReleasedPageType = 0x09;
// u16: lowest row start - end of the row-offset table, deleted rows counted as
// used (all 12431 data pages of the corpus).
inline constexpr size_t kFreeSpace = 2;
inline constexpr size_t kOwner = 4;      // u32 owner TDEF page ('LVAL' on long-value pages, 0 on map hosts)
inline constexpr size_t kChainStamp = 8; // u32, Jet 4: first page of a long-value chain

inline constexpr size_t RowCountOffset(JetVersion v) { return v == JetVersion::Jet3 ? 8 : 12; }
inline constexpr size_t RowTableOffset(JetVersion v) { return v == JetVersion::Jet3 ? 10 : 14; }

// Row-offset table entries.
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflow = 0x4000;  // the row holds a 4-byte pointer to the real data
inline constexpr size_t kMaxRowsPerPage = 255;

// Rows: [column count][fixed area][var data][eod][var offsets, reversed][(Jet 3 jump table)][var count][null mask].
// Counts and offsets are 1 byte in Jet 3 and 2 bytes in Jet 4.
inline constexpr size_t RowFieldSize(JetVersion v) { return v == JetVersion::Jet3 ? 1 : 2; }
inline constexpr size_t kJet3JumpSpan = 256;

inline constexpr size_t MaxRowSize(JetVersion v) { return v == JetVersion::Jet3 ? 2012 : 4060; }

}  // namespace jet::data_page
