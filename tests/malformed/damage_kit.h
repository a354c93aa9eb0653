#pragma once
// Damage made on purpose, at the level of what it breaks: a page zeroed,
// copied over another or swapped with one, a usage-map bit cleared or set, a
// stored row count made stale, a row marked deleted or brought back, a row
// offset moved, a torn write. Each edits the bytes of a whole file and
// leaves everything else as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/tdef.h"
#include "jet/format/usage_map.h"
#include "jet/table/data_page_rows.h"

namespace malformed {

using FileBytes = std::vector<uint8_t>;

inline size_t PageSizeOf(const jet::Database& db) { return db.GetFormat().pageSize; }

inline void ZeroPage(FileBytes& bytes, size_t pageSize, jet::PageNumber page) {
    std::memset(bytes.data() + size_t{page} * pageSize, 0, pageSize);
}

// The second half of `page` replaced by the second half of `older` (the
// stand-in for the page's earlier version: a file does not keep its
// history): what a write that stopped half-way leaves.
inline void TearPage(FileBytes& bytes, size_t pageSize, jet::PageNumber page, jet::PageNumber older) {
    const size_t half = pageSize / 2;
    std::memcpy(bytes.data() + size_t{page} * pageSize + half, bytes.data() + size_t{older} * pageSize + half, half);
}

// The byte and bit of `page` in the usage map recorded at `where` (inline or
// reference form); null when the map does not reach that far.
inline uint8_t* MapBit(FileBytes& bytes, jet::Database& db, jet::RowPointer where, jet::PageNumber page,
                       uint8_t& mask) {
    const size_t pageSize = PageSizeOf(db);
    const auto host = db.Pages().Page(where.page);
    const jet::RowSlot slot = jet::ReadRowSlotForContent(host, db.GetFormat(), where.row, "", "", where.page);
    const size_t record = size_t{where.page} * pageSize + slot.start;
    const size_t length = slot.end - slot.start;
    const std::span<const uint8_t> all(bytes);
    if (bytes[record] == jet::usage_map::kInline) {
        const uint32_t start = jet::Le32(all, record + 1);
        if (page < start || 5 + (page - start) / 8 >= length) return nullptr;
        mask = static_cast<uint8_t>(1u << ((page - start) % 8));
        return &bytes[record + 5 + (page - start) / 8];
    }
    const size_t perMapPage = (pageSize - 4) * 8;
    const size_t which = page / perMapPage;
    if (1 + 4 * which + 4 > length) return nullptr;
    const uint32_t mapPage = jet::Le32(all, record + 1 + 4 * which);
    if (mapPage == 0 || size_t{mapPage + 1} * pageSize > bytes.size()) return nullptr;
    mask = static_cast<uint8_t>(1u << (page % perMapPage % 8));
    return &bytes[size_t{mapPage} * pageSize + 4 + (page % perMapPage) / 8];
}

// The byte and bit of `page` in the table's map of owned pages.
inline uint8_t* OwnedBit(FileBytes& bytes, jet::Database& db, const jet::TableDef& def, jet::PageNumber page,
                         uint8_t& mask) {
    return MapBit(bytes, db, def.ownedPagesMap, page, mask);
}

// Clears `page`'s bit in the table's map of owned pages; false when the map
// does not hold it.
inline bool ClearOwnedBit(FileBytes& bytes, jet::Database& db, const jet::TableDef& def, jet::PageNumber page) {
    const size_t pageSize = PageSizeOf(db);
    const jet::RowPointer where = def.ownedPagesMap;
    const auto host = db.Pages().Page(where.page);
    const jet::RowSlot slot = jet::ReadRowSlotForContent(host, db.GetFormat(), where.row, "", "", where.page);
    const size_t record = size_t{where.page} * pageSize + slot.start;
    const size_t length = slot.end - slot.start;
    if (bytes[record] == jet::usage_map::kInline) {
        const uint32_t start = jet::Le32(std::span<const uint8_t>(bytes).subspan(record), 1);
        if (page < start) return false;
        const size_t bit = page - start;
        if (5 + bit / 8 >= length) return false;
        uint8_t& b = bytes[record + 5 + bit / 8];
        if ((b & (1u << (bit % 8))) == 0) return false;
        b = static_cast<uint8_t>(b & ~(1u << (bit % 8)));
        return true;
    }
    const size_t perMapPage = (pageSize - 4) * 8;
    const size_t which = page / perMapPage;
    if (1 + 4 * which + 4 > length) return false;
    const uint32_t mapPage = jet::Le32(std::span<const uint8_t>(bytes).subspan(record), 1 + 4 * which);
    if (mapPage == 0) return false;
    const size_t bit = page % perMapPage;
    uint8_t& b = bytes[size_t{mapPage} * pageSize + 4 + bit / 8];
    if ((b & (1u << (bit % 8))) == 0) return false;
    b = static_cast<uint8_t>(b & ~(1u << (bit % 8)));
    return true;
}

// Sets `page`'s bit in the table's map of owned pages (the map then claims a
// page that is not the table's); false when it was set or cannot be.
inline bool SetOwnedBit(FileBytes& bytes, jet::Database& db, const jet::TableDef& def, jet::PageNumber page) {
    uint8_t mask = 0;
    uint8_t* const b = OwnedBit(bytes, db, def, page, mask);
    if (b == nullptr || (*b & mask) != 0) return false;
    *b = static_cast<uint8_t>(*b | mask);
    return true;
}

// Page `from` copied over page `to`.
inline void CopyPage(FileBytes& bytes, size_t pageSize, jet::PageNumber from, jet::PageNumber to) {
    std::memcpy(bytes.data() + size_t{to} * pageSize, bytes.data() + size_t{from} * pageSize, pageSize);
}

inline void SwapPages(FileBytes& bytes, size_t pageSize, jet::PageNumber a, jet::PageNumber b) {
    std::swap_ranges(bytes.begin() + static_cast<ptrdiff_t>(size_t{a} * pageSize),
                     bytes.begin() + static_cast<ptrdiff_t>(size_t{a + 1} * pageSize),
                     bytes.begin() + static_cast<ptrdiff_t>(size_t{b} * pageSize));
}

// The entry of row slot `row` in a data page's row-offset table.
inline size_t RowEntryAt(const jet::Database& db, jet::PageNumber page, int row) {
    return size_t{page} * PageSizeOf(db) + jet::data_page::RowTableOffset(db.Version()) + 2u * static_cast<size_t>(row);
}

// Points row slot `row` at `offset` (its flags kept): an offset past the
// page's end is what a changed offset table shows.
inline void SetRowOffset(FileBytes& bytes, const jet::Database& db, jet::PageNumber page, int row, uint16_t offset) {
    const size_t at = RowEntryAt(db, page, row);
    const uint16_t entry = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    const uint16_t changed =
        static_cast<uint16_t>((entry & ~jet::data_page::kRowOffsetMask) | (offset & jet::data_page::kRowOffsetMask));
    bytes[at] = static_cast<uint8_t>(changed);
    bytes[at + 1] = static_cast<uint8_t>(changed >> 8);
}

// The page as it was before its deleted rows were deleted: Jet leaves a
// deleted row's bytes in place and only flags its slot (deleted, and the
// overflow bit beside it), so clearing the flags gives back the older page
// a lost write would have left. A 4-byte slot that was a real overflow
// pointer keeps its overflow bit. Returns how many rows came back.
inline int UndeleteRows(FileBytes& bytes, jet::Database& db, jet::PageNumber page) {
    const jet::Format& format = db.GetFormat();
    const auto view = db.Pages().Page(page);
    int restored = 0;
    uint16_t slots = 0;
    try {
        slots = jet::RowSlotCount(view, format, "", "", page);
    } catch (const jet::Error&) {
        return 0;
    }
    for (uint16_t r = 0; r < slots; ++r) {
        jet::RowSlot slot;
        try {
            slot = jet::ReadRowSlot(view, format, r, "", "", page);
        } catch (const jet::Error&) {
            continue;
        }
        if (!slot.deleted || !slot.extentValid || slot.end <= slot.start) continue;
        const size_t at = RowEntryAt(db, page, r);
        uint16_t entry = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        entry = static_cast<uint16_t>(entry & ~jet::data_page::kRowDeleted);
        if (slot.end - slot.start != 4) entry = static_cast<uint16_t>(entry & ~jet::data_page::kRowOverflow);
        bytes[at] = static_cast<uint8_t>(entry);
        bytes[at + 1] = static_cast<uint8_t>(entry >> 8);
        ++restored;
    }
    return restored;
}

inline void SetStoredRowCount(FileBytes& bytes, jet::Database& db, const jet::TableDef& def, uint32_t rows) {
    const size_t at = size_t{def.tdefPage} * PageSizeOf(db) + jet::tdef::LayoutFor(db.Version()).rowCount;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(rows >> (8 * i));
}

// Sets the deleted flag of a row slot, as Jet does when it deletes the row.
inline void MarkRowDeleted(FileBytes& bytes, jet::Database& db, jet::RowPointer row) {
    const size_t at = RowEntryAt(db, row.page, row.row);
    bytes[at + 1] = static_cast<uint8_t>(bytes[at + 1] | (jet::data_page::kRowDeleted >> 8));
}

}  // namespace malformed
