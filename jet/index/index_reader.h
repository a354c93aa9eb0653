#pragma once
// Walking one real index (one B-tree) from its root page in key order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/jet_version.h"
#include "jet/index/index_location.h"
#include "jet/index/index_page_decoder.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet {

// Deeper trees than this cannot come from a file of at most 2^32 pages with
// at least two children per node in practice; a chain this deep is damage.
inline constexpr size_t kMaxIndexDepth = 32;

// Streams the leaf entries of an index in tree order, which is key order:
// node pages are descended child by child (entries' children, then the
// child tail). Memory holds one path from the root plus the set of pages
// seen. Raises Error(Damaged) naming the table, index and page for: a page
// that is not an index page, belongs to another table (when the owner is
// given), is reached twice (a cycle or shared subtree), lies deeper than
// kMaxIndexDepth, leaves at different depths, or leaf sibling links that
// disagree with the tree order (Access walks that chain for full scans).
class IndexReader {
public:
    // expectedOwner: the table's TDEF page, or 0 to accept any owner field.
    IndexReader(PageSource& pages, const Format& format, PageNumber root, IndexLocation where,
                PageNumber expectedOwner = 0);
    IndexReader(IndexReader&&) noexcept;
    IndexReader& operator=(IndexReader&&) noexcept;
    ~IndexReader();

    // Advances to the next entry; false after the last.
    bool Next();
    // The current entry's full key bytes (prefix compression undone), made
    // on the first call for each entry; valid until the next Next().
    const Bytes& Key() const;
    RowPointer Row() const;
    // The leaf page holding the current entry.
    PageNumber LeafPage() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The shape of an index: its pages level by level, root level first, each
// level in key order.
struct IndexTreePage {
    PageNumber number = 0;
    IndexPageKind kind = IndexPageKind::Leaf;
    size_t entryCount = 0;
    PageNumber previous = 0;
    PageNumber next = 0;
    PageNumber childTail = 0;
    uint16_t prefixLength = 0;
    uint8_t level = 0;
    uint16_t freeSpace = 0;
};

struct IndexTree {
    std::vector<std::vector<IndexTreePage>> levels;
    size_t PageCount() const;
};

// Reads the whole tree shape with the same checks as IndexReader.
IndexTree ReadIndexTree(PageSource& pages, const Format& format, PageNumber root, const IndexLocation& where,
                        PageNumber expectedOwner = 0);

// Location of a real index of `table` for messages: the names of the
// logical indexes that use it.
IndexLocation LocateIndex(const std::string& file, const TableDef& table, const RealIndexDef& index);

// A reader over `index` of `table`, checking page owners against the table.
IndexReader OpenIndex(PageSource& pages, const Format& format, const std::string& file, const TableDef& table,
                      const RealIndexDef& index);

}  // namespace jet
