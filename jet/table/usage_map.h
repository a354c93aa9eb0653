#pragma once
// Reading usage maps: the bitmaps that say which pages belong to an object
// (or, for the global map on page 1, which pages are free).
#include <string>
#include <vector>

#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"

namespace jet {

// The pages whose bit is set in a map, ascending, limited to pages that exist
// in the file.
struct UsageMap {
    std::vector<PageNumber> pages;
    bool isReference = false;  // stored as a list of bitmap pages rather than inline
    // The first page whose bit is set but which lies past the end of the file
    // (0: none). For a map of pages an object owns, that page is missing: the
    // file has been cut short.
    PageNumber firstPastEnd = 0;

    bool Contains(PageNumber p) const;
};

// Reads the map record at `where` (a row on a map host page). A zero pointer
// gives an empty map. `objectName` names the owner in error messages.
// Throws Error(Damaged) for a bad pointer, row, map type or bitmap page.
UsageMap ReadUsageMap(PageSource& pages, const Format& format, RowPointer where, const std::string& objectName);

// Free pages according to the global free-page map (page 1, row 0).
UsageMap ReadGlobalFreeMap(PageSource& pages, const Format& format);

}  // namespace jet
