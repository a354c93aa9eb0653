#pragma once
// Finds the salvaged row an index entry names. Entries come in key order,
// which jumps about the table; a directory by page (where each page's rows
// begin in the table's row list) finds a row in one step and a short scan
// of its page's few rows, where a tree of row pointers would miss the cache
// at every level.
#include <cstdint>
#include <optional>
#include <vector>

#include "jet/check/table_salvage.h"
#include "jet/format/byte_order.h"

namespace jet::check {

class SalvagedRowFinder {
public:
    explicit SalvagedRowFinder(const TableSalvage& salvage);

    // The position in salvage.rows of the row at `row`, if one was read there.
    std::optional<size_t> Find(RowPointer row) const;
    // Starts fetching what Find(row) reads: with `level` 0 the page's
    // place in the directory, with 1 (once that has come) its rows.
    void Prefetch(RowPointer row, int level) const {
        if (row.page < firstPage_ || row.page - firstPage_ + 1 >= pageStart_.size()) return;
        if (level == 0)
            __builtin_prefetch(&pageStart_[row.page - firstPage_]);
        else
            __builtin_prefetch(slots_.data() + pageStart_[row.page - firstPage_]);
    }
    // Whether any row was read from `page`.
    bool ReadFrom(PageNumber page) const;

private:
    struct Slot {
        uint32_t stored;    // the row's stored pointer
        uint32_t position;  // its place in salvage.rows
    };
    std::vector<Slot> slots_;  // by stored pointer, ascending; one cache line holds a page's few rows
    PageNumber firstPage_ = 0;
    std::vector<uint32_t> pageStart_;  // by page - firstPage_, into slots_; one past the end for the last page
};

}  // namespace jet::check
