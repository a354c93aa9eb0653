#include "jet/index/index_reader.h"

#include <string>
#include <vector>
#include <utility>

#include "jet/coding/text_codec.h"

namespace jet {

namespace {

// One index page as the walks hold it: header fields, where each entry lies,
// and (for a leaf whose keys may be asked for) a copy of the page.
struct LoadedPage {
    IndexPage header;  // entries left empty
    std::vector<IndexEntryLayout> entries;
    Bytes bytes;

    // Children of a node page in key order: the entries' children, then the tail.
    std::vector<PageNumber> Children() const {
        std::vector<PageNumber> children;
        if (header.IsLeaf()) return children;
        children.reserve(entries.size() + 1);
        for (const IndexEntryLayout& e : entries) children.push_back(e.child);
        if (header.childTail != 0) children.push_back(header.childTail);
        return children;
    }
};

// Shared guard of both walks: every page is decoded through it, so each page
// is visited once, owned by the table and within the depth bound.
class PageWalk {
public:
    PageWalk(PageSource& pages, const Format& format, IndexLocation where, PageNumber expectedOwner)
        : pages_(pages), format_(format), where_(std::move(where)), expectedOwner_(expectedOwner) {}

    // Decodes page `number` into `page`: header fields and entry layout
    // (buffers reused); with `keep`, the page's bytes too, for its keys.
    void Load(PageNumber number, size_t depth, PageNumber parent, LoadedPage& page, bool keep) {
        if (number == 0 || number >= pages_.PageCount())
            ThrowIndexDamaged(where_, parent,
                              "指向不存在的索引页 " + std::to_string(number) + "（文件共 " +
                                  std::to_string(pages_.PageCount()) + " 页）");
        if (depth >= kMaxIndexDepth)
            ThrowIndexDamaged(where_, number, "索引树超过 " + std::to_string(kMaxIndexDepth) + " 层");
        if (seen_.empty()) seen_.resize(pages_.PageCount());
        if (seen_[number]) ThrowIndexDamaged(where_, number, "索引页被引用了两次（页链成环）");
        seen_[number] = true;
        const std::span<const uint8_t> bytes = pages_.Page(number);
        DecodeIndexPageLayout(bytes, format_, number, where_, page.header, page.entries);
        if (keep && page.header.IsLeaf()) page.bytes.assign(bytes.begin(), bytes.end());
        const IndexPage& header = page.header;
        if (expectedOwner_ != 0 && header.owner != expectedOwner_)
            ThrowIndexDamaged(where_, number,
                              "索引页属于定义页 " + std::to_string(header.owner) + "，而不是本表的定义页 " +
                                  std::to_string(expectedOwner_));
        if (!header.IsLeaf() && page.entries.empty() && header.childTail == 0)
            ThrowIndexDamaged(where_, number, "中间页没有子页");
    }

    // Leaves must sit at one depth: a B-tree grows only at the root.
    void CheckLeafDepth(PageNumber number, size_t depth) {
        if (leafDepth_ == kNoDepth) leafDepth_ = depth;
        if (depth != leafDepth_)
            ThrowIndexDamaged(where_, number,
                              "叶页位于第 " + std::to_string(depth) + " 层，其他叶页位于第 " +
                                  std::to_string(leafDepth_) + " 层");
    }

    const IndexLocation& Where() const { return where_; }
    const Format& GetFormat() const { return format_; }

private:
    static constexpr size_t kNoDepth = static_cast<size_t>(-1);
    PageSource& pages_;
    Format format_;  // a copy: callers may pass a temporary
    IndexLocation where_;
    PageNumber expectedOwner_;
    std::vector<bool> seen_;  // by page number, sized on first use
    size_t leafDepth_ = kNoDepth;
};

}  // namespace

struct IndexReader::State {
    struct Frame {
        std::vector<PageNumber> children;
        size_t nextChild = 0;
        PageNumber page = 0;
    };

    PageWalk walk;
    std::vector<Frame> path;  // node pages from the root down to the current leaf's parent
    LoadedPage leaf;
    LoadedPage loaded;  // the page being descended through; swapped with `leaf` on arrival
    // The current entry's key, made on the first Key() call for that entry.
    mutable Bytes key;
    mutable size_t keyEntry = kNoEntry;
    static constexpr size_t kNoEntry = static_cast<size_t>(-1);
    bool haveLeaf = false;
    size_t nextEntry = 0;
    size_t current = 0;
    PageNumber previousLeaf = 0;
    PageNumber previousLeafNext = 0;
    bool finished = false;

    State(PageSource& pages, const Format& format, IndexLocation where, PageNumber owner)
        : walk(pages, format, std::move(where), owner) {}

    // Descends from `number` to its leftmost leaf, pushing node pages.
    void Descend(PageNumber number, PageNumber parent) {
        for (;;) {
            walk.Load(number, path.size(), parent, loaded, true);
            if (loaded.header.IsLeaf()) {
                EnterLeaf();
                return;
            }
            Frame frame{loaded.Children(), 1, loaded.header.number};
            parent = loaded.header.number;
            number = frame.children[0];
            path.push_back(std::move(frame));
        }
    }

    // Makes `loaded` the current leaf.
    void EnterLeaf() {
        const IndexPage& page = loaded.header;
        walk.CheckLeafDepth(page.number, path.size());
        if (haveLeaf || previousLeaf != 0) {
            if (previousLeafNext != page.number || page.previous != previousLeaf)
                ThrowIndexDamaged(walk.Where(), page.number,
                                  "叶页链接与树的顺序不符（前一叶页 " + std::to_string(previousLeaf) +
                                      " 指向 " + std::to_string(previousLeafNext) + "，本页指回 " +
                                      std::to_string(page.previous) + "）");
        } else if (page.previous != 0) {
            ThrowIndexDamaged(walk.Where(), page.number,
                              "第一个叶页的前向链接指向 " + std::to_string(page.previous));
        }
        previousLeaf = page.number;
        previousLeafNext = page.next;
        std::swap(leaf, loaded);  // both keep their buffers for the pages to come
        haveLeaf = true;
        nextEntry = 0;
        keyEntry = kNoEntry;
    }

    // Moves to the next leaf in tree order; false when the tree is done.
    bool AdvanceLeaf() {
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.nextChild < top.children.size()) {
                const PageNumber child = top.children[top.nextChild++];
                Descend(child, top.page);
                return true;
            }
            path.pop_back();
        }
        if (previousLeafNext != 0)
            ThrowIndexDamaged(walk.Where(), previousLeaf,
                              "最后一个叶页的后向链接指向 " + std::to_string(previousLeafNext));
        return false;
    }
};

IndexReader::IndexReader(PageSource& pages, const Format& format, PageNumber root, IndexLocation where,
                         PageNumber expectedOwner)
    : state_(std::make_unique<State>(pages, format, std::move(where), expectedOwner)) {
    state_->Descend(root, 0);
}

IndexReader::IndexReader(IndexReader&&) noexcept = default;
IndexReader& IndexReader::operator=(IndexReader&&) noexcept = default;
IndexReader::~IndexReader() = default;

bool IndexReader::Next() {
    State& s = *state_;
    if (s.finished) return false;
    while (s.nextEntry >= s.leaf.entries.size()) {
        if (!s.AdvanceLeaf()) {
            s.finished = true;
            return false;
        }
    }
    s.current = s.nextEntry++;
    return true;
}

const Bytes& IndexReader::Key() const {
    const State& s = *state_;
    if (s.keyEntry != s.current) {
        (void)s.leaf.entries.at(s.current);  // no current entry: out_of_range, as from Row()
        IndexEntryKey(s.leaf.bytes, s.walk.GetFormat(), s.leaf.header, s.leaf.entries, s.current, s.key);
        s.keyEntry = s.current;
    }
    return s.key;
}
RowPointer IndexReader::Row() const { return state_->leaf.entries.at(state_->current).row; }
PageNumber IndexReader::LeafPage() const { return state_->leaf.header.number; }

size_t IndexTree::PageCount() const {
    size_t n = 0;
    for (const auto& level : levels) n += level.size();
    return n;
}

IndexTree ReadIndexTree(PageSource& pages, const Format& format, PageNumber root, const IndexLocation& where,
                        PageNumber expectedOwner) {
    PageWalk walk(pages, format, where, expectedOwner);
    IndexTree tree;
    struct Pending {
        PageNumber page;
        PageNumber parent;
    };
    std::vector<Pending> level{{root, 0}};
    LoadedPage loaded;
    const IndexPage& page = loaded.header;
    while (!level.empty()) {
        std::vector<Pending> below;
        std::vector<IndexTreePage> shape;
        shape.reserve(level.size());
        for (const Pending& p : level) {
            walk.Load(p.page, tree.levels.size(), p.parent, loaded, false);
            if (page.IsLeaf()) walk.CheckLeafDepth(page.number, tree.levels.size());
            for (PageNumber child : loaded.Children()) below.push_back({child, page.number});
            shape.push_back({page.number, page.kind, loaded.entries.size(), page.previous, page.next, page.childTail,
                             page.prefixLength, page.level, page.freeSpace});
        }
        tree.levels.push_back(std::move(shape));
        level = std::move(below);
    }
    return tree;
}

IndexLocation LocateIndex(const std::string& file, const TableDef& table, const RealIndexDef& index) {
    IndexLocation where{file, ToUtf8(table.name), {}};
    for (const LogicalIndexDef& logical : table.logicalIndexes) {
        if (logical.realIndex != index.number) continue;
        if (!where.index.empty()) where.index += "、";
        where.index += ToUtf8(logical.name);
    }
    if (where.index.empty()) where.index.append("#").append(std::to_string(index.number));
    return where;
}

IndexReader OpenIndex(PageSource& pages, const Format& format, const std::string& file, const TableDef& table,
                      const RealIndexDef& index) {
    return IndexReader(pages, format, index.firstPage, LocateIndex(file, table, index), table.tdefPage);
}

}  // namespace jet
