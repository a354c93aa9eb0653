#pragma once
// Locating rows on a data page through its row-offset table.
#include <cstdint>
#include <span>
#include <string>

#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"

namespace jet {

struct RowSlot {
    uint16_t start = 0;  // first byte of the row
    uint16_t end = 0;    // one past the last byte
    bool deleted = false;
    bool overflow = false;  // the row holds a pointer to the real row
    // False only for a deleted row whose offsets lie outside the page: scans
    // skip such rows, but nothing may read their bytes (start = end = 0).
    bool extentValid = true;
};

// Number of row slots on a data page; checks that the offset table fits.
uint16_t RowSlotCount(std::span<const uint8_t> page, const Format& format, const std::string& file,
                      const std::string& object, PageNumber pageNumber);

// Slot `row` of a data page: row r ends where row r-1 starts; row 0 ends at
// the page end. Throws Error(Damaged) for a row number past the table or a
// live row whose offsets lie outside the page.
RowSlot ReadRowSlot(std::span<const uint8_t> page, const Format& format, uint16_t row, const std::string& file,
                    const std::string& object, PageNumber pageNumber);

// The same for a row whose bytes will be read even if it is flagged deleted
// (overflow targets, long-value rows): a bad extent is always an error.
RowSlot ReadRowSlotForContent(std::span<const uint8_t> page, const Format& format, uint16_t row,
                              const std::string& file, const std::string& object, PageNumber pageNumber);

}  // namespace jet
