#pragma once
// Following a row's overflow pointers to the bytes the row really holds.
// Jet moves a row that grew past its page's free space to another page of
// the same table and leaves a pointer in the row's own slot; index entries
// keep naming the slot. Every reader of a table's rows (the scan, the
// salvage, the audits) takes the row through here, so all of them agree on
// which chains are damage.
#include <cstddef>
#include <span>
#include <string>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"
#include "jet/table/data_page_rows.h"

namespace jet {

// Access points a moved row at its new home directly; a chain longer than
// this is a loop or damage.
inline constexpr size_t kMaxOverflowHops = 8;

// The table a row belongs to and how its errors name it.
struct RowOwner {
    PageSource& pages;
    const Format& format;
    PageNumber tdefPage;      // owner field of every data page of the table
    const std::string& file;  // for messages
    const std::string& object;
};

// Sets `out` to the bytes of the row whose own slot is `self`, found as
// `slot` on `page` (the bytes of page self.page), overflow pointers followed.
// Each hop must land in the file, on a data page `owner` owns, on a row not
// met before, at most kMaxOverflowHops times; otherwise throws
// Error(Damaged) naming the page the bad pointer is on (or the foreign page).
// `page` is read only before any other page is, so it may be a view of the
// page source.
void ReadOverflowedRow(const RowOwner& owner, RowPointer self, std::span<const uint8_t> page, RowSlot slot,
                       Bytes& out);

}  // namespace jet
