#pragma once
// Damage made on purpose, at the level of what it breaks: a page zeroed, a
// usage-map bit cleared, a stored row count made stale, a row marked
// deleted, a torn write. Each edits the bytes of a whole file and leaves
// everything else as it was.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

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

// The byte and bit of `page` in the table's map of owned pages (inline or
// reference form); null when the map does not reach that far.
inline uint8_t* OwnedBit(FileBytes& bytes, jet::Database& db, const jet::TableDef& def, jet::PageNumber page,
                         uint8_t& mask) {
    const size_t pageSize = PageSizeOf(db);
    const jet::RowPointer where = def.ownedPagesMap;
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

inline void SetStoredRowCount(FileBytes& bytes, jet::Database& db, const jet::TableDef& def, uint32_t rows) {
    const size_t at = size_t{def.tdefPage} * PageSizeOf(db) + jet::tdef::LayoutFor(db.Version()).rowCount;
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(rows >> (8 * i));
}

// Sets the deleted flag of a row slot, as Jet does when it deletes the row.
inline void MarkRowDeleted(FileBytes& bytes, jet::Database& db, jet::RowPointer row) {
    const size_t at = size_t{row.page} * PageSizeOf(db) + jet::data_page::RowTableOffset(db.Version()) + 2u * row.row;
    bytes[at + 1] = static_cast<uint8_t>(bytes[at + 1] | (jet::data_page::kRowDeleted >> 8));
}

}  // namespace malformed
