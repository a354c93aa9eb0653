#include "jet/index/index_builder.h"

#include <algorithm>
#include <cstring>

#include "jet/core/error.h"
#include "jet/format/index_page.h"

namespace jet {
namespace {

constexpr const index_page::Layout& kLayout = index_page::kJet4;

// A full entry: key, then the row pointer as page (3 bytes) and row, big-endian.
Bytes FullEntry(const IndexEntry& e) {
    Bytes out = e.key;
    out.push_back(static_cast<uint8_t>(e.row.page >> 16));
    out.push_back(static_cast<uint8_t>(e.row.page >> 8));
    out.push_back(static_cast<uint8_t>(e.row.page));
    out.push_back(e.row.row);
    return out;
}

void PutBe32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

size_t CommonPrefix(const Bytes& a, const Bytes& b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// One page before numbering: its stored entries and, for node pages, the
// indexes (within the level below) of its children.
struct PagePlan {
    std::vector<Bytes> entries;      // full entries (leaf) or entry + child (node)
    size_t prefix = 0;
    std::vector<size_t> children;    // node pages: children in order; the last is the tail
    Bytes largest;                   // largest full leaf entry in the subtree
};

// Takes the entries over: each moves onto its leaf rather than being copied.
std::vector<PagePlan> PlanLeaves(std::vector<Bytes>&& full) {
    std::vector<PagePlan> leaves;
    size_t i = 0;
    while (i < full.size()) {
        PagePlan page;
        size_t shortest = full[i].size();
        size_t sum = full[i].size();
        page.entries.push_back(std::move(full[i++]));
        while (i < full.size()) {
            // In sorted order the first and last entries share the page's
            // common prefix; it never swallows a whole entry.
            const size_t prefix = std::min({CommonPrefix(page.entries.front(), full[i]), shortest - 1,
                                            full[i].size() - 1});
            const size_t size = sum + full[i].size() - prefix * page.entries.size();
            if (size > kLayout.maxEntryBytes) break;
            shortest = std::min(shortest, full[i].size());
            sum += full[i].size();
            page.entries.push_back(std::move(full[i++]));
        }
        page.prefix = page.entries.size() > 1
                          ? std::min({CommonPrefix(page.entries.front(), page.entries.back()), shortest - 1})
                          : 0;
        page.largest = page.entries.back();
        leaves.push_back(std::move(page));
    }
    if (leaves.empty()) leaves.emplace_back();
    return leaves;
}

// Groups a level's pages under node pages. Entries need the children's page
// numbers, known once the whole tree is planned, so here only sizes matter.
std::vector<PagePlan> PlanNodes(const std::vector<PagePlan>& level) {
    std::vector<PagePlan> nodes;
    size_t bytes = 0;
    for (size_t c = 0; c < level.size(); ++c) {
        if (!nodes.empty()) {
            PagePlan& node = nodes.back();
            // Adding child c turns the current tail into an entry.
            const size_t tailEntry = level[node.children.back()].largest.size() + 4;
            if (bytes + tailEntry <= kLayout.maxEntryBytes) {
                bytes += tailEntry;
                node.children.push_back(c);
                node.largest = level[c].largest;
                continue;
            }
        }
        PagePlan node;
        node.children.push_back(c);
        node.largest = level[c].largest;
        nodes.push_back(std::move(node));
        bytes = 0;
    }
    // A last node with a single child borrows one from its neighbour so that
    // every node page ends in a tail child.
    if (nodes.size() > 1 && nodes.back().children.size() == 1 && nodes[nodes.size() - 2].children.size() > 2) {
        PagePlan& previous = nodes[nodes.size() - 2];
        nodes.back().children.insert(nodes.back().children.begin(), previous.children.back());
        previous.children.pop_back();
        previous.largest = level[previous.children.back()].largest;
    }
    return nodes;
}

Bytes RenderPage(const PagePlan& plan, bool leaf, uint8_t level, PageNumber owner, PageNumber previous,
                 PageNumber next, PageNumber tail, size_t pageSize) {
    Bytes page(pageSize, 0);
    page[0] = leaf ? index_page::kLeafPageType : index_page::kNodePageType;
    page[1] = 0x01;
    PutLe32(page, index_page::kOwner, owner);
    PutLe32(page, kLayout.previousPage, previous);
    PutLe32(page, kLayout.nextPage, next);
    PutLe32(page, kLayout.childTailPage, tail);
    PutLe16(page, kLayout.prefixLength, static_cast<uint16_t>(plan.prefix));
    page[kLayout.level] = level;
    size_t used = 0;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const Bytes& e = plan.entries[i];
        const size_t skip = i == 0 ? 0 : plan.prefix;
        std::copy(e.begin() + static_cast<std::ptrdiff_t>(skip), e.end(),
                  page.begin() + static_cast<std::ptrdiff_t>(kLayout.entries + used));
        used += e.size() - skip;
        // The mask marks where each entry ends.
        page[kLayout.entryMask + used / 8] |= static_cast<uint8_t>(1u << (used % 8));
    }
    PutLe16(page, index_page::kFreeSpace, static_cast<uint16_t>(pageSize - kLayout.entries - used));
    return page;
}

}  // namespace

bool IndexEntryLess(const IndexEntry& a, const IndexEntry& b) {
    // One pass over the common bytes; a key that is a prefix of the other sorts first.
    const size_t common = std::min(a.key.size(), b.key.size());
    if (common != 0) {
        if (const int order = std::memcmp(a.key.data(), b.key.data(), common); order != 0) return order < 0;
    }
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
    return a.row < b.row;
}

BuiltIndex WriteIndexTree(std::span<const IndexEntry> sorted, PageNumber owner, PageAllocator& allocator,
                          PageSink& sink) {
    std::vector<Bytes> full;
    full.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && !IndexEntryLess(sorted[i - 1], sorted[i]))
            throw Error(ErrorKind::InvalidArgument, "索引项未排序或重复");
        full.push_back(FullEntry(sorted[i]));
        // A node entry adds a 4-byte child pointer; both must fit a page.
        if (full.back().size() + 4 > kLayout.maxEntryBytes / 2)
            throw Error(ErrorKind::InvalidArgument, "索引键过长");
    }

    std::vector<std::vector<PagePlan>> levels;
    levels.push_back(PlanLeaves(std::move(full)));
    while (levels.back().size() > 1) levels.push_back(PlanNodes(levels.back()));

    // Number the pages: leaves first, then each level above; the root is last.
    std::vector<PageNumber> firstOfLevel;
    size_t total = 0;
    for (const auto& level : levels) total += level.size();
    PageNumber next = allocator.AllocateRun(static_cast<PageNumber>(total));
    BuiltIndex built;
    for (const auto& level : levels) {
        firstOfLevel.push_back(next);
        for (size_t i = 0; i < level.size(); ++i) built.pages.push_back(next++);
    }
    built.root = built.pages.back();

    const size_t pageSize = sink.PageSize();
    for (size_t l = 0; l < levels.size(); ++l) {
        auto& level = levels[l];
        const bool leaf = l == 0;
        for (size_t i = 0; i < level.size(); ++i) {
            PagePlan& plan = level[i];
            PageNumber tail = 0;
            if (!leaf) {
                const PageNumber below = firstOfLevel[l - 1];
                const auto& children = levels[l - 1];
                const size_t entryChildren = plan.children.size() == 1 ? 1 : plan.children.size() - 1;
                for (size_t c = 0; c < entryChildren; ++c) {
                    const size_t child = plan.children[c];
                    Bytes entry = children[child].largest;
                    PutBe32(entry, below + static_cast<PageNumber>(child));
                    plan.entries.push_back(std::move(entry));
                }
                if (plan.children.size() > 1) tail = below + static_cast<PageNumber>(plan.children.back());
            }
            const PageNumber self = firstOfLevel[l] + static_cast<PageNumber>(i);
            const PageNumber previous = i == 0 ? 0 : self - 1;
            const PageNumber following = i + 1 == level.size() ? 0 : self + 1;
            sink.WritePage(self, RenderPage(plan, leaf, static_cast<uint8_t>(l), owner, previous, following, tail,
                                            pageSize));
        }
    }
    return built;
}

}  // namespace jet
