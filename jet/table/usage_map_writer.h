#pragma once
// Encoding usage-map records: the bitmaps that say which pages an object owns,
// and page 1's global free-page map.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/usage_map.h"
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

// Size of the inline record EncodeInlineUsageMap would give.
size_t InlineUsageMapSize(std::span<const PageNumber> pages);

// Pages one bitmap page of a reference map covers (Jet 4: 32736).
size_t PagesPerBitmapPage(size_t pageSize);
// Reference maps cover at most this many bitmap pages (17 in Jet 4).
inline constexpr size_t kReferenceMapWindows = usage_map::kReferencePointersJet4;

// A reference map for objects (or a file) too spread out for an inline
// record: the record lists bitmap pages, each covering a fixed window of
// PagesPerBitmapPage pages, window j from page j * PagesPerBitmapPage.
struct ReferenceUsageMap {
    Bytes record;
    std::vector<std::pair<PageNumber, Bytes>> bitmapPages;  // page number, whole page
};

// Sets the bits of `pages`; every window below `coverUpTo` gets a bitmap page
// even when it holds no set bit (for the global map, where a missing window
// would read as free), and so does every window holding a page. `allocate`
// gives the bitmap pages their numbers, in window order. Throws
// Error(Unsupported) beyond the 17 windows a record holds.
ReferenceUsageMap EncodeReferenceUsageMap(std::span<const PageNumber> pages, PageNumber coverUpTo, size_t pageSize,
                                          const std::function<PageNumber()>& allocate);

}  // namespace jet
