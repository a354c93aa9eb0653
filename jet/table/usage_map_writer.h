#pragma once
// Encoding usage-map records: the bitmaps that say which pages an object owns,
// and page 1's global free-page map.
#include <cstddef>
#include <cstdint>
#include <span>

#include "jet/core/value.h"
#include "jet/io/page_source.h"

namespace jet {

// An inline map record whose set bits are exactly `pages` (any order,
// duplicates allowed). Jet 4 maps keep a 64-byte bitmap from page 0 while
// the pages fit in it; a map that does not starts at the lowest page rounded
// down to a multiple of 8 and grows in 4-byte steps. Throws Error(Unsupported)
// when the record would exceed `maxRecord` bytes.
Bytes EncodeInlineUsageMap(std::span<const PageNumber> pages, size_t maxRecord);

// Page 1's free-page map for a file of `pageCount` pages that are all in use:
// the bitmap covers the file (at least 64 bytes) and marks every covered page
// at or beyond the end of the file as free.
Bytes EncodeGlobalFreeMap(PageNumber pageCount, size_t maxRecord);

// An empty inline map record (the released-page map at rest).
Bytes EncodeEmptyUsageMap();

}  // namespace jet
