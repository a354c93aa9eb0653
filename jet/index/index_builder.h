#pragma once
// Building a Jet 4 index B-tree bottom-up from its sorted entries: leaves
// filled in order with prefix compression, linked both ways; node levels
// above them whose entries name each child by its largest entry (the last
// child only through the page's tail field), up to a single root.
#include <cstdint>
#include <span>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/io/page_sink.h"

namespace jet {

struct IndexEntry {
    Bytes key;       // key bytes, without the row pointer
    RowPointer row;  // the data row the entry names
};

// Orders entries as Jet does: key bytes unsigned, then row pointer.
bool IndexEntryLess(const IndexEntry& a, const IndexEntry& b);

struct BuiltIndex {
    PageNumber root = 0;
    std::vector<PageNumber> pages;  // every page of the tree, ascending
};

// Writes the tree for `sorted` (ordered by IndexEntryLess, no two equal) on
// consecutive pages taken from `allocator`; an empty index is one empty leaf.
// `owner` is the table's definition page. Throws Error(InvalidArgument) for
// unsorted input or an entry too large for an index page.
BuiltIndex WriteIndexTree(std::span<const IndexEntry> sorted, PageNumber owner, PageAllocator& allocator,
                          PageSink& sink);

}  // namespace jet
