#include "jet/index/index_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "jet/core/error.h"
#include "jet/format/index_page.h"
#include "jet/keys/key_order.h"

namespace jet {
namespace {

constexpr const index_page::Layout& kLayout = index_page::kJet4;
// A node entry adds a 4-byte child pointer to a full entry; two of those
// must fit a page, or a node could not hold even one entry and a tail.
constexpr size_t kMaxFullEntry = kLayout.maxEntryBytes / 2 - index_page::kChildPointerSize;


size_t CommonPrefix(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

void CheckEntrySize(size_t keySize) {
    if (keySize + index_page::kRowPointerSize > kMaxFullEntry)
        throw Error(ErrorKind::InvalidArgument, "索引键过长");
}

[[noreturn]] void ThrowUnsorted() { throw Error(ErrorKind::InvalidArgument, "索引项未排序或重复"); }

// A node page: children [first, end) of the level below; all but the last
// are entries, the last is the tail (a lone child is an entry, no tail).
struct NodePlan {
    size_t first = 0;
    size_t end = 0;
    size_t Size() const { return end - first; }
};

// One node level, and for each of its pages the leaf holding its largest entry.
struct NodeLevel {
    std::vector<NodePlan> nodes;
    std::vector<size_t> largestLeaf;
};

// Groups `childCount` pages under node pages. Only sizes matter here: the
// entries need page numbers, known once the whole tree is planned.
template <typename LargestSize>
std::vector<NodePlan> PlanNodes(size_t childCount, LargestSize&& largestSize) {
    std::vector<NodePlan> nodes;
    size_t bytes = 0;
    for (size_t c = 0; c < childCount; ++c) {
        if (!nodes.empty()) {
            NodePlan& node = nodes.back();
            // Adding child c turns the current tail into an entry.
            const size_t tailEntry = largestSize(node.end - 1) + index_page::kChildPointerSize;
            if (bytes + tailEntry <= kLayout.maxEntryBytes) {
                bytes += tailEntry;
                node.end = c + 1;
                continue;
            }
        }
        nodes.push_back(NodePlan{c, c + 1});
        bytes = 0;
    }
    // A last node with a single child borrows one from its neighbour so that
    // every node page ends in a tail child.
    if (nodes.size() > 1 && nodes.back().Size() == 1 && nodes[nodes.size() - 2].Size() > 2) {
        --nodes.back().first;
        --nodes[nodes.size() - 2].end;
    }
    return nodes;
}

}  // namespace

// Lays one page out in the writer's page buffer: header, then entries
// appended piece by piece, each closed by its bit in the entry mask.
struct IndexTreeWriter::Renderer {
    Bytes& page;
    size_t used = 0;

    Renderer(Bytes& buffer, size_t pageSize, bool leaf, uint8_t level, PageNumber owner, PageNumber previous,
             PageNumber next, PageNumber tail, size_t prefix)
        : page(buffer) {
        page.assign(pageSize, 0);
        page[0] = leaf ? index_page::kLeafPageType : index_page::kNodePageType;
        page[1] = 0x01;
        PutLe32(page, index_page::kOwner, owner);
        PutLe32(page, kLayout.previousPage, previous);
        PutLe32(page, kLayout.nextPage, next);
        PutLe32(page, kLayout.childTailPage, tail);
        PutLe16(page, kLayout.prefixLength, static_cast<uint16_t>(prefix));
        page[kLayout.level] = level;
    }
    void Append(std::span<const uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(kLayout.entries + used));
        used += bytes.size();
    }
    void EndEntry() { page[kLayout.entryMask + used / 8] |= static_cast<uint8_t>(1u << (used % 8)); }
    void WriteTo(PageSink& sink, PageNumber number) {
        PutLe16(page, index_page::kFreeSpace, static_cast<uint16_t>(page.size() - kLayout.entries - used));
        sink.WritePage(number, page);
    }
};

bool IndexEntryLess(const IndexEntry& a, const IndexEntry& b) { return keys::EntryLess(a.key, a.row, b.key, b.row); }

IndexTreeWriter::IndexTreeWriter(PageNumber owner, PageAllocator& allocator, PageSink& sink)
    : owner_(owner), allocator_(allocator), sink_(sink) {}

std::span<const uint8_t> IndexTreeWriter::LeafEntry(size_t i) const {
    const size_t begin = i == 0 ? 0 : leafEnds_[i - 1];
    return std::span<const uint8_t>(leaf_).subspan(begin, leafEnds_[i] - begin);
}

std::span<const uint8_t> IndexTreeWriter::LeafLargest(size_t leaf) const {
    const size_t begin = leaf == 0 ? 0 : largestEnds_[leaf - 1];
    return std::span<const uint8_t>(largest_).subspan(begin, largestEnds_[leaf] - begin);
}

void IndexTreeWriter::Add(std::span<const uint8_t> key, RowPointer row) {
    if (finished_) throw std::logic_error("IndexTreeWriter::Add after Finish");
    if (!leafEnds_.empty()) {
        const std::span<const uint8_t> last = LeafEntry(leafEnds_.size() - 1);
        if (!keys::EntryLess(last.first(last.size() - index_page::kRowPointerSize), lastRow_, key, row)) ThrowUnsorted();
    }
    CheckEntrySize(key.size());

    // The candidate goes onto the leaf buffer first; if the leaf cannot take
    // it, the leaf is written without it and it starts the next one.
    const size_t before = leaf_.size();
    std::array<uint8_t, index_page::kRowPointerSize> pointer{};
    index_page::EncodeEntryRowPointer(pointer, 0, row);
    leaf_.insert(leaf_.end(), key.begin(), key.end());
    leaf_.insert(leaf_.end(), pointer.begin(), pointer.end());
    const size_t size = leaf_.size() - before;
    lastRow_ = row;

    const size_t count = leafEnds_.size();
    if (count == 0) {
        StartLeaf(size);
        return;
    }
    const std::span<const uint8_t> candidate = std::span<const uint8_t>(leaf_).subspan(before);
    // The page prefix is what every entry shares with the first one, and it
    // never swallows a whole entry. Usually the last entry shares the least;
    // but a key followed by longer keys that continue with its own row
    // pointer bytes shares more with the first entry than the entries
    // between them do, so the minimum is kept over all of them.
    const size_t prefix =
        std::min({leafPrefix_, CommonPrefix(LeafEntry(0), candidate), leafShortest_ - 1, size - 1});
    if (leafSum_ + size - prefix * count <= kLayout.maxEntryBytes) {
        leafEnds_.push_back(leaf_.size());
        leafShortest_ = std::min(leafShortest_, size);
        leafSum_ += size;
        leafPrefix_ = prefix;
        return;
    }
    WriteLeaf(count, false);
    std::copy(leaf_.begin() + static_cast<std::ptrdiff_t>(before), leaf_.end(), leaf_.begin());
    leaf_.resize(size);
    StartLeaf(size);
}

void IndexTreeWriter::StartLeaf(size_t firstEntrySize) {
    leafEnds_.assign(1, firstEntrySize);
    leafShortest_ = leafSum_ = firstEntrySize;
    leafPrefix_ = SIZE_MAX;
}

PageNumber IndexTreeWriter::TakeLeafPage() {
    const PageNumber page = allocator_.Allocate();
    if (leafCount_ == 0) {
        firstLeaf_ = page;
    } else if (page != firstLeaf_ + static_cast<PageNumber>(leafCount_)) {
        // The previous leaf already names the page after it as its sibling.
        throw std::logic_error("index tree pages are not consecutive: the allocator was shared while writing");
    }
    return page;
}

// Writes the first `count` entries of the leaf buffer as the next leaf.
void IndexTreeWriter::WriteLeaf(size_t count, bool last) {
    const PageNumber self = TakeLeafPage();
    const size_t prefix = count > 1 ? leafPrefix_ : 0;
    Renderer page(page_, sink_.PageSize(), true, 0, owner_, leafCount_ == 0 ? 0 : self - 1, last ? 0 : self + 1, 0,
                  prefix);
    for (size_t i = 0; i < count; ++i) {
        page.Append(LeafEntry(i).subspan(i == 0 ? 0 : prefix));
        page.EndEntry();
    }
    page.WriteTo(sink_, self);

    if (count > 0) {
        const std::span<const uint8_t> largest = LeafEntry(count - 1);
        largest_.insert(largest_.end(), largest.begin(), largest.end());
    }
    largestEnds_.push_back(largest_.size());
    ++leafCount_;
}

void IndexTreeWriter::WriteNodeLevels(BuiltIndex& built) {
    std::vector<NodeLevel> levels;
    size_t below = leafCount_;
    while (below > 1) {
        // The largest entry of a page below is that of a leaf: itself on the
        // leaf level, else the one its node recorded.
        const std::vector<size_t>* belowLargest = levels.empty() ? nullptr : &levels.back().largestLeaf;
        const auto leafOf = [belowLargest](size_t child) { return belowLargest ? (*belowLargest)[child] : child; };
        NodeLevel level;
        level.nodes = PlanNodes(below, [&](size_t child) { return LeafLargest(leafOf(child)).size(); });
        for (const NodePlan& node : level.nodes) level.largestLeaf.push_back(leafOf(node.end - 1));
        below = level.nodes.size();
        levels.push_back(std::move(level));
    }

    size_t total = 0;
    for (const auto& level : levels) total += level.nodes.size();
    PageNumber next = allocator_.AllocateRun(static_cast<PageNumber>(total));
    if (next != firstLeaf_ + static_cast<PageNumber>(leafCount_))
        throw std::logic_error("index tree pages are not consecutive: the allocator was shared while writing");

    PageNumber firstBelow = firstLeaf_;
    for (size_t l = 0; l < levels.size(); ++l) {
        const NodeLevel& level = levels[l];
        const std::vector<size_t>* belowLargest = l == 0 ? nullptr : &levels[l - 1].largestLeaf;
        const PageNumber first = next;
        for (size_t i = 0; i < level.nodes.size(); ++i) {
            const NodePlan& node = level.nodes[i];
            const PageNumber self = next++;
            built.pages.push_back(self);
            const PageNumber tail = node.Size() > 1 ? firstBelow + static_cast<PageNumber>(node.end - 1) : 0;
            Renderer page(page_, sink_.PageSize(), false, static_cast<uint8_t>(l + 1), owner_, i == 0 ? 0 : self - 1,
                          i + 1 == level.nodes.size() ? 0 : self + 1, tail, 0);
            const size_t entryEnd = node.Size() == 1 ? node.end : node.end - 1;
            for (size_t c = node.first; c < entryEnd; ++c) {
                page.Append(LeafLargest(belowLargest ? (*belowLargest)[c] : c));
                std::array<uint8_t, index_page::kChildPointerSize> child{};
                index_page::EncodeChildPointer(child, 0, firstBelow + static_cast<PageNumber>(c));
                page.Append(child);
                page.EndEntry();
            }
            page.WriteTo(sink_, self);
        }
        firstBelow = first;
    }
}

BuiltIndex IndexTreeWriter::Finish() {
    if (finished_) throw std::logic_error("IndexTreeWriter::Finish called twice");
    finished_ = true;
    WriteLeaf(leafEnds_.size(), true);
    BuiltIndex built;
    built.pages.reserve(leafCount_);
    for (size_t i = 0; i < leafCount_; ++i) built.pages.push_back(firstLeaf_ + static_cast<PageNumber>(i));
    WriteNodeLevels(built);
    built.root = built.pages.back();
    return built;
}

}  // namespace jet
