#pragma once
// Layout of table definition (TDEF) pages and the structures inside them.
// Offsets differ between Jet 3 and Jet 4, so each is given per version.
#include <cstddef>
#include <cstdint>

#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"

namespace jet::tdef {

inline constexpr uint8_t kPageType = 0x02;
inline constexpr uint8_t kReleasedPageType = 0x08;  // first page of a dropped table
inline constexpr size_t kNextPage = 4;               // u32 continuation page, 0 = none
inline constexpr size_t kLength = 8;                 // u32 logical length of the whole definition
inline constexpr size_t kContinuationHeader = 8;     // bytes skipped on each continuation page
// Jet 4 constants: 0x659 in the definition's header (1994 of the corpus'
// 2039 first pages), in every column descriptor and logical index, 0x783
// before every real index (all 18589, 3854 and 3783 of the corpus).
inline constexpr uint32_t kMagic659 = 0x659;
inline constexpr uint32_t kIndexMagic783 = 0x783;

inline constexpr uint8_t kTableTypeUser = 0x4E;    // 'N'
inline constexpr uint8_t kTableTypeSystem = 0x53;  // 'S'

struct Layout {
    size_t rowCount;           // u32
    size_t autoNumber;         // u32 last long AutoNumber handed out
    size_t autoNumberIncrement;// u32 (Jet 4 only; 0 = absent)
    size_t complexAutoNumber;  // u32 (ACE only; 0 = absent)
    size_t tableType;          // u8
    size_t maxColumns;         // u16 column-number high-water
    size_t varColumns;         // u16 size of the row var-offset table
    size_t columnCount;        // u16 live columns
    size_t logicalIndexCount;  // u32
    size_t realIndexCount;     // u32
    size_t ownedPagesMap;      // u32 row pointer
    size_t freePagesMap;       // u32 row pointer
    size_t body;               // first index-statistics block
    size_t indexStatsSize;     // per real index
    size_t columnSize;         // column descriptor
    size_t nameLengthSize;     // 1 (Jet 3) or 2 (Jet 4)
    size_t realIndexSize;
    size_t logicalIndexSize;
};

inline constexpr Layout kJet3{
    .rowCount = 12,
    .autoNumber = 16,
    .autoNumberIncrement = 0,
    .complexAutoNumber = 0,
    .tableType = 20,
    .maxColumns = 21,
    .varColumns = 23,
    .columnCount = 25,
    .logicalIndexCount = 27,
    .realIndexCount = 31,
    .ownedPagesMap = 35,
    .freePagesMap = 39,
    .body = 43,
    .indexStatsSize = 8,
    .columnSize = 18,
    .nameLengthSize = 1,
    .realIndexSize = 39,
    .logicalIndexSize = 20,
};
inline constexpr Layout kJet4{
    .rowCount = 16,
    .autoNumber = 20,
    .autoNumberIncrement = 24,
    .complexAutoNumber = 28,
    .tableType = 40,
    .maxColumns = 41,
    .varColumns = 43,
    .columnCount = 45,
    .logicalIndexCount = 47,
    .realIndexCount = 51,
    .ownedPagesMap = 55,
    .freePagesMap = 59,
    .body = 63,
    .indexStatsSize = 12,
    .columnSize = 25,
    .nameLengthSize = 2,
    .realIndexSize = 52,
    .logicalIndexSize = 28,
};

inline constexpr const Layout& LayoutFor(JetVersion v) { return v == JetVersion::Jet3 ? kJet3 : kJet4; }

// Column descriptor offsets (relative to the descriptor's start).
struct ColumnLayout {
    size_t type;          // u8
    size_t number;        // u16 column id (null-mask bit)
    size_t varIndex;      // u16
    size_t secondNumber;  // u16 second copy of the id (meaning unclear; kept as is)
    size_t sortOrder;     // u16 LANGID; Jet 4 NUMERIC: precision at +0, scale at +1
    size_t sortId;        // u8 (Jet 4 only; 0 = absent)
    size_t sortVersion;   // u8 (Jet 4 only; 0 = absent)
    size_t codePage;      // u16 (Jet 3 only; 0 = absent)
    size_t flags;         // u8
    size_t extFlags;      // u8 (Jet 4 only; 0 = absent)
    size_t fixedOffset;   // u16
    size_t length;        // u16 bytes
};

inline constexpr ColumnLayout kJet3Column{
    .type = 0,
    .number = 1,
    .varIndex = 3,
    .secondNumber = 5,
    .sortOrder = 9,
    .sortId = 0,
    .sortVersion = 0,
    .codePage = 11,
    .flags = 13,
    .extFlags = 0,
    .fixedOffset = 14,
    .length = 16,
};
inline constexpr ColumnLayout kJet4Column{
    .type = 0,
    .number = 5,
    .varIndex = 7,
    .secondNumber = 9,
    .sortOrder = 11,
    .sortId = 13,
    .sortVersion = 14,
    .codePage = 0,
    .flags = 15,
    .extFlags = 16,
    .fixedOffset = 21,
    .length = 23,
};

inline constexpr const ColumnLayout& ColumnLayoutFor(JetVersion v) {
    return v == JetVersion::Jet3 ? kJet3Column : kJet4Column;
}

// Column flags byte.
inline constexpr uint8_t kColumnFixed = 0x01;
// Also read as "can be null" by other readers; set on every column seen (all
// 19364 columns of the corpus files, Jet 3 and Jet 4).
inline constexpr uint8_t kColumnUpdatable = 0x02;
inline constexpr uint8_t kColumnAutoNumber = 0x04;
inline constexpr uint8_t kColumnReplication = 0x10;
inline constexpr uint8_t kColumnGuidAutoNumber = 0x40;  // only with type GUID
inline constexpr uint8_t kColumnHyperlink = 0x80;
// Jet 4 extended flags byte.
inline constexpr uint8_t kColumnExtCompressedUnicode = 0x01;

// Index statistics, one block a real index before the column descriptors
// (Jet 4 adds 4 bytes after these two counts).
struct IndexStats {
    uint32_t entryCount = 0;   // u32
    uint32_t uniqueCount = 0;  // u32
    bool operator==(const IndexStats&) const = default;
};
inline constexpr size_t kIndexStatsCountsSize = 8;
inline IndexStats DecodeIndexStats(std::span<const uint8_t> b, size_t at) { return {Le32(b, at), Le32(b, at + 4)}; }
inline void EncodeIndexStats(std::span<uint8_t> b, size_t at, IndexStats stats) {
    PutLe32(b, at, stats.entryCount);
    PutLe32(b, at + 4, stats.uniqueCount);
}

// Real-index block offsets.
struct RealIndexLayout {
    size_t columns;       // 10 x IndexColumnSlot
    size_t usedPagesMap;  // u32 row pointer
    size_t firstPage;     // u32 root page
    size_t flags;         // u8
};
inline constexpr size_t kIndexColumnSlots = 10;
inline constexpr uint16_t kUnusedIndexColumn = 0xFFFF;
// One of a real index's column slots: [column number:2][order:1], order
// nonzero = ascending; an unused slot holds kUnusedIndexColumn and order 0.
struct IndexColumnSlot {
    uint16_t columnNumber = kUnusedIndexColumn;
    bool ascending = false;
    bool IsUsed() const { return columnNumber != kUnusedIndexColumn; }
    bool operator==(const IndexColumnSlot&) const = default;
};
inline constexpr size_t kIndexColumnSlotSize = 3;
inline IndexColumnSlot DecodeIndexColumnSlot(std::span<const uint8_t> b, size_t at) {
    return {Le16(b, at), b[at + 2] != 0};
}
inline void EncodeIndexColumnSlot(std::span<uint8_t> b, size_t at, IndexColumnSlot slot) {
    PutLe16(b, at, slot.columnNumber);
    b[at + 2] = slot.ascending ? 0x01 : 0x00;
}
inline constexpr RealIndexLayout kJet3RealIndex{
    .columns = 0,
    .usedPagesMap = 30,
    .firstPage = 34,
    .flags = 38,
};
inline constexpr RealIndexLayout kJet4RealIndex{
    .columns = 4,
    .usedPagesMap = 34,
    .firstPage = 38,
    .flags = 46,
};
inline constexpr const RealIndexLayout& RealIndexLayoutFor(JetVersion v) {
    return v == JetVersion::Jet3 ? kJet3RealIndex : kJet4RealIndex;
}
inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;
// Set on every Jet 4 index, on no Jet 3 one (all 3783 and 183 of the corpus).
inline constexpr uint8_t kIndexJet4Marker = 0x80;

// Logical-index block offsets.
struct LogicalIndexLayout {
    size_t number;              // u32
    size_t realIndex;           // u32 ordinal of the real index used
    size_t foreignKeyRole;      // u8: 0 none, 1 referenced side, 2 foreign-key side
    size_t relatedIndex;        // u32 logical index number in the other table, -1 if none
    size_t relatedTablePage;    // u32 other table's TDEF page
    size_t updateAction;        // u8
    size_t deleteAction;        // u8
    size_t kind;                // u8: 0 normal, 1 primary key, 2 foreign key
};
inline constexpr LogicalIndexLayout kJet3LogicalIndex{
    .number = 0,
    .realIndex = 4,
    .foreignKeyRole = 8,
    .relatedIndex = 9,
    .relatedTablePage = 13,
    .updateAction = 17,
    .deleteAction = 18,
    .kind = 19,
};
inline constexpr LogicalIndexLayout kJet4LogicalIndex{
    .number = 4,
    .realIndex = 8,
    .foreignKeyRole = 12,
    .relatedIndex = 13,
    .relatedTablePage = 17,
    .updateAction = 21,
    .deleteAction = 22,
    .kind = 23,
};
inline constexpr const LogicalIndexLayout& LogicalIndexLayoutFor(JetVersion v) {
    return v == JetVersion::Jet3 ? kJet3LogicalIndex : kJet4LogicalIndex;
}
inline constexpr uint8_t kCascadeAction = 0x01;
inline constexpr uint8_t kCascadeNullAction = 0x02;
// What Access writes in both action bytes of an index that is no foreign key
// (all 3971 such logical indexes of the corpus, Jet 3 and Jet 4).
inline constexpr uint8_t kNoForeignKeyAction = 0x04;

// Long-value column map list: [column number:2][owned map:4][free map:4], ended by FF FF.
inline constexpr size_t kLongValueMapEntrySize = 10;
inline constexpr uint16_t kLongValueMapEnd = 0xFFFF;
struct LongValueMapEntry {
    uint16_t columnNumber = 0;
    RowPointer ownedMap;
    RowPointer freeMap;
    bool operator==(const LongValueMapEntry&) const = default;
};
inline LongValueMapEntry DecodeLongValueMapEntry(std::span<const uint8_t> b, size_t at) {
    return {Le16(b, at), RowPointer::DecodeFrom(b, at + 2), RowPointer::DecodeFrom(b, at + 6)};
}
inline void EncodeLongValueMapEntry(std::span<uint8_t> b, size_t at, const LongValueMapEntry& entry) {
    PutLe16(b, at, entry.columnNumber);
    entry.ownedMap.EncodeTo(b, at + 2);
    entry.freeMap.EncodeTo(b, at + 6);
}

}  // namespace jet::tdef
