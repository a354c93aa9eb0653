#pragma once
// Decoding one index page (leaf or intermediate node) into its header fields
// and its entries with prefix compression undone.
#include <cstdint>
#include <span>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"
#include "jet/index/index_location.h"
#include "jet/io/page_source.h"

namespace jet {

enum class IndexPageKind : uint8_t { Node = 0x03, Leaf = 0x04 };

struct IndexPageEntry {
    Bytes key;           // key bytes only (row pointer and child removed)
    RowPointer row;      // the data row, or on a node page the last row of the child's subtree
    PageNumber child = 0;  // node pages: the child page this entry leads to
};

struct IndexPage {
    PageNumber number = 0;
    IndexPageKind kind = IndexPageKind::Leaf;
    uint16_t freeSpace = 0;
    PageNumber owner = 0;      // TDEF page of the table
    PageNumber previous = 0;   // sibling links at this level, 0 = none
    PageNumber next = 0;
    PageNumber childTail = 0;  // node pages: last child, not listed among the entries
    uint16_t prefixLength = 0;
    uint8_t level = 0;
    std::vector<IndexPageEntry> entries;

    bool IsLeaf() const { return kind == IndexPageKind::Leaf; }
    // Children of a node page in key order: the entries' children, then the tail.
    std::vector<PageNumber> Children() const;
};

// Decodes `bytes` (one whole page) as index page `number`. Every boundary,
// the prefix length and each entry's size are checked against the page;
// violations raise Error(Damaged) naming `where` and the page.
IndexPage DecodeIndexPage(std::span<const uint8_t> bytes, const Format& format, PageNumber number,
                          const IndexLocation& where);

// Where one entry's stored bytes lie in the page's entry area, with its
// pointers already read: enough to walk a tree, the key made only on demand.
struct IndexEntryLayout {
    uint16_t start = 0;  // stored bytes [start, end) of the entry area
    uint16_t end = 0;
    RowPointer row;
    PageNumber child = 0;  // node pages only
};

// The header fields into `page` (its entries left alone) and the entries'
// layout into `entries` (its buffer reused), with every check DecodeIndexPage
// makes. A walk decoding page after page this way allocates nothing per entry.
void DecodeIndexPageLayout(std::span<const uint8_t> bytes, const Format& format, PageNumber number,
                           const IndexLocation& where, IndexPage& page, std::vector<IndexEntryLayout>& entries);

// Replaces `key` with the full key of entry `n` of a page decoded by
// DecodeIndexPageLayout (`bytes` the same page).
void IndexEntryKey(std::span<const uint8_t> bytes, const Format& format, const IndexPage& page,
                   std::span<const IndexEntryLayout> entries, size_t n, Bytes& key);

}  // namespace jet
