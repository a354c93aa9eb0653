#pragma once
// Building a Jet 4 index B-tree bottom-up from its sorted entries: leaves
// filled in order with prefix compression, linked both ways; node levels
// above them whose entries name each child by its largest entry (the last
// child only through the page's tail field), up to a single root. Entries
// are fed one at a time, in order (IndexTreeWriter).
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

// Writes one index tree as its entries arrive in order, so that an index
// never has to be held in memory whole. Leaves are filled greedily with
// prefix compression and written as soon as the next entry no longer fits;
// a leaf's next-sibling link is then simply the following page. What stays
// in memory is the current leaf's entries and, for every leaf written, its
// largest entry (node pages name children by it); the node levels are
// planned and written by Finish.
//
// Pages: the leaves take consecutive pages from `allocator` as they fill,
// then Finish takes one run for the node levels, the root last; the result
// is page for page what one run for the whole tree would give. Contract:
// nothing else may take pages from `allocator` from the first Add until
// Finish returns (writing two trees at once through one allocator is not
// possible); a page number out of sequence throws std::logic_error.
class IndexTreeWriter {
public:
    // `owner` is the table's definition page.
    IndexTreeWriter(PageNumber owner, PageAllocator& allocator, PageSink& sink);

    // Entries strictly ascending by IndexEntryLess. Throws
    // Error(InvalidArgument) for an entry out of order or equal to the one
    // before, or one too large for an index page; a refused entry leaves the
    // writer as it was. Earlier leaves may already be in the sink by then.
    void Add(std::span<const uint8_t> key, RowPointer row);

    // Writes the last leaf (an empty index is one empty leaf) and the node
    // levels, and returns the root and every page of the tree. Once only.
    BuiltIndex Finish();

private:
    struct Renderer;
    std::span<const uint8_t> LeafEntry(size_t i) const;
    std::span<const uint8_t> LeafLargest(size_t leaf) const;
    void StartLeaf(size_t firstEntrySize);
    void WriteLeaf(size_t count, bool last);
    void WriteNodeLevels(BuiltIndex& built);
    PageNumber TakeLeafPage();

    PageNumber owner_;
    PageAllocator& allocator_;
    PageSink& sink_;
    bool finished_ = false;

    // The leaf being filled: its full entries back to back, and where each ends.
    Bytes leaf_;
    std::vector<size_t> leafEnds_;
    size_t leafShortest_ = 0;  // shortest full entry on the leaf
    size_t leafSum_ = 0;       // full entry bytes before prefix compression
    size_t leafPrefix_ = 0;    // bytes every entry shares with the first (with two or more)
    RowPointer lastRow_;       // row of the entry last added (its key ends leaf_)

    // Leaves written so far: their pages are firstLeaf_ + i.
    PageNumber firstLeaf_ = 0;
    size_t leafCount_ = 0;
    // The largest full entry of every leaf written, back to back.
    Bytes largest_;
    std::vector<size_t> largestEnds_;

    Bytes page_;  // page being rendered, reused
};

}  // namespace jet
