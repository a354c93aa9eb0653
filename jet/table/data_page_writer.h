#pragma once
// Building one Jet 4 data page: rows fill from the page end downward, their
// start offsets go in the row table after the header. The same layout serves
// table rows, long-value (LVAL) rows, usage-map hosts and page 1.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/core/value.h"

namespace jet {

class DataPageWriter {
public:
    // owner: the table's definition page, or the 4 bytes of 'LVAL' read as a
    // little-endian number, 0 for map hosts, 1 for page 1.
    DataPageWriter(size_t pageSize, uint32_t owner);

    // Whether a row of `length` bytes still fits (row bytes + its 2-byte slot,
    // at most 255 rows).
    bool Fits(size_t length) const;
    // Adds a row and returns its row number. The caller checks Fits() first;
    // a row that does not fit is a writer fault and throws Error(InvalidArgument).
    // A `deleted` row keeps its bytes under a slot flagged deleted, as Jet
    // leaves a deleted row until the next compaction.
    uint8_t Add(std::span<const uint8_t> row, bool deleted = false);

    size_t RowCount() const { return rowStarts_.size(); }
    bool Empty() const { return rowStarts_.empty(); }
    // Bytes still free for rows and slots.
    size_t FreeSpace() const;

    void SetChainStamp(uint32_t stamp) { chainStamp_ = stamp; }

    // The finished page.
    Bytes Finish() const;
    // The same into `page`, reusing its buffer.
    void FinishInto(Bytes& page) const;
    // Empties the page for reuse, as if freshly made with the same owner.
    void Reset();

    // The owner value of long-value pages.
    static uint32_t LongValueOwner();
    // The largest row a fresh page takes.
    static size_t MaxRowOnEmptyPage(size_t pageSize);

private:
    size_t pageSize_;
    uint32_t owner_;
    uint32_t chainStamp_ = 0;
    Bytes page_;
    std::vector<uint16_t> rowStarts_;  // slot entries: offset and flags
    size_t lowest_;
};

}  // namespace jet
