#include "jet/check/index_tree_audit.h"

#include <algorithm>
#include <map>
#include <optional>

#include "jet/core/error.h"
#include "jet/index/index_page_decoder.h"
#include "jet/index/index_reader.h"
#include "jet/table/usage_map.h"

namespace jet::check {
namespace {

// An entry as the tree orders them: key bytes, then the row pointer.
struct Entry {
    Bytes key;
    RowPointer row;
};

bool Less(const Entry& a, const Entry& b) {
    // The two comparisons with swapped arguments settle unequal keys, so only equal keys reach the
    // row pointer. Key 7F 01 on a later row still comes before 7F 02 on an earlier one.
    if (std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end())) return true;
    if (std::lexicographical_compare(b.key.begin(), b.key.end(), a.key.begin(), a.key.end())) return false;
    return a.row < b.row;
}

// The smallest and largest leaf entries below a page.
struct Range {
    bool any = false;
    Entry first;
    Entry last;

    // Children must be handed over from left to right: first stays with the first child that has
    // entries, and last is replaced by each later one. A child without entries changes nothing.
    void Extend(Range&& below) {
        if (!below.any) return;
        if (!any) first = std::move(below.first);
        last = std::move(below.last);
        any = true;
    }
};

// What the later passes need to know of a page, kept so that they need not decode it again.
struct WalkedPage {
    PageNumber number = 0;
    IndexPageKind kind = IndexPageKind::Leaf;
    uint8_t level = 0;
    PageNumber previous = 0;
    PageNumber next = 0;
    size_t depth = 0;
};

std::string PageText(PageNumber p) { return "第 " + std::to_string(p) + " 页"; }

class TreeAudit {
public:
    TreeAudit(Database& db, const TableDef& def, const RealIndexDef& index, const std::u16string& name)
        : db_(db), def_(def), index_(index), name_(name), where_(LocateIndex(db.FileName(), def, index)),
          seen_(db.Pages().PageCount()) {}

    // The result is moved out at the end, so one object serves one run.
    IndexTreeAudit Run() {
        Walk(index_.firstPage, 0);
        Levels();
        NodeLinks();
        InOwnMap();
        return std::move(out_);
    }

private:
    void Add(PageNumber page, std::string expected, std::string seen) {
        out_.findings.push_back(
            {FindingKind::IndexUnreadable, def_.name, name_, page, -1, std::move(expected), std::move(seen)});
    }

    Range Walk(PageNumber number, size_t depth) {
        Range range;
        if (number == 0 || number >= seen_.size() || depth >= kMaxIndexDepth || seen_[number]) return range;
        seen_[number] = true;
        // Most pages are leaves, and of a leaf only its first and last
        // entries count here: its layout is decoded (with every check of a
        // whole decoding) and only those two keys made; node pages whole.
        IndexPage page;
        try {
            const auto bytes = db_.Pages().Page(number);
            DecodeIndexPageLayout(bytes, db_.GetFormat(), number, where_, page, layout_);
            if (page.IsLeaf() && !layout_.empty()) {
                range.any = true;
                IndexEntryKey(bytes, db_.GetFormat(), page, layout_, 0, range.first.key);
                range.first.row = layout_.front().row;
                IndexEntryKey(bytes, db_.GetFormat(), page, layout_, layout_.size() - 1, range.last.key);
                range.last.row = layout_.back().row;
            } else if (!page.IsLeaf()) {
                page = DecodeIndexPage(bytes, db_.GetFormat(), number, where_);
            }
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            return Range{};
        }
        out_.pages.push_back(number);
        at_[number] = walked_.size();
        walked_.push_back({number, page.kind, page.level, page.previous, page.next, depth});
        if (page.IsLeaf()) {
            if (leafDepth_ < 0) leafDepth_ = static_cast<int>(depth);
            return range;
        }
        // Every entry under a child lies after the node's entry before it
        // and not after the entry that leads to it (Jet writes that one as
        // the subtree's largest entry; only the bound is demanded). The
        // child tail's entries follow the last entry.
        const Entry* before = nullptr;
        Entry separator;
        for (size_t i = 0; i < page.entries.size(); ++i) {
            IndexPageEntry& e = page.entries[i];
            Range child = Walk(e.child, depth + 1);
            Bounds(number, i, e.child, child, before, Entry{e.key, e.row});
            separator = {std::move(e.key), e.row};
            before = &separator;
            range.Extend(std::move(child));
        }
        if (page.childTail != 0) {
            Range child = Walk(page.childTail, depth + 1);
            Bounds(number, page.entries.size(), page.childTail, child, before, std::nullopt);
            range.Extend(std::move(child));
        }
        return range;
    }

    void Bounds(PageNumber node, size_t slot, PageNumber child, const Range& below, const Entry* before,
                const std::optional<Entry>& self) {
        if (!below.any) return;
        // The lower bound is strict and the upper one is not: between separators 10 and 20, a
        // child may hold 11 to 20, but not 10.
        if (before && !Less(*before, below.first))
            Add(node, "子页" + PageText(child) + "的条目都在前一个条目之后",
                "第 " + std::to_string(slot) + " 个子页的首个条目不在前一个条目之后");
        if (self && Less(*self, below.last))
            Add(node, "第 " + std::to_string(slot) + " 个条目是子页" + PageText(child) + "中最大的条目",
                "子页中有更大的条目");
    }

    // Leaves say 0; a node page says how far above the leaves it stands.
    void Levels() {
        if (leafDepth_ < 0) return;
        for (const WalkedPage& p : walked_) {
            // With the first leaf at depth 2, the root should say 2 and its child nodes 1. A node
            // deeper than that leaf gives a negative number and is not reported.
            const int expected = p.kind == IndexPageKind::Leaf ? 0 : leafDepth_ - static_cast<int>(p.depth);
            if (expected >= 0 && p.level != expected)
                Add(p.number, "层号 " + std::to_string(expected), "层号 " + std::to_string(p.level));
        }
    }

    // Node pages link to neighbours of their own level, and each link is
    // answered by the page it names. (Leaf links the index reader checks.)
    void NodeLinks() {
        for (const WalkedPage& p : walked_) {
            if (p.kind != IndexPageKind::Node) continue;
            for (const bool forward : {true, false}) {
                const PageNumber link = forward ? p.next : p.previous;
                if (link == 0) continue;
                // Only pages the walk recorded are found here, so a link to a page outside the
                // tree fails, as does one to a page that could not be decoded.
                const auto found = at_.find(link);
                const char* which = forward ? "后向链接" : "前向链接";
                if (found == at_.end() || walked_[found->second].kind != IndexPageKind::Node ||
                    walked_[found->second].depth != p.depth) {
                    Add(p.number, std::string(which) + "指向同一层的中间页",
                        std::string(which) + "指向" + PageText(link) + "，它不是本索引同一层的中间页");
                    continue;
                }
                const WalkedPage& other = walked_[found->second];
                if ((forward ? other.previous : other.next) != p.number)
                    Add(p.number, PageText(link) + "的" + (forward ? "前向链接" : "后向链接") + "指回本页",
                        "指向" + PageText(forward ? other.previous : other.next));
            }
        }
    }

    // Every page of the tree is one the index's usage map holds.
    void InOwnMap() {
        if (index_.usedPagesMap.IsZero()) return;
        UsageMap map;
        try {
            map = ReadUsageMap(db_.Pages(), db_.GetFormat(), index_.usedPagesMap, {});
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            Add(index_.usedPagesMap.page, "可读的索引页面使用表", e.what());
            return;
        }
        for (const WalkedPage& p : walked_)
            if (!map.Contains(p.number)) Add(p.number, "该索引的页面使用表中的页", "索引树中的页不在该索引的页面使用表中");
    }

    Database& db_;
    const TableDef& def_;
    const RealIndexDef& index_;
    std::u16string name_;
    IndexLocation where_;
    std::vector<bool> seen_;
    std::vector<IndexEntryLayout> layout_;  // the page being decoded's, its buffer reused
    std::vector<WalkedPage> walked_;
    std::map<PageNumber, size_t> at_;
    // Stays -1 until a leaf is decoded; Levels then has no base to measure from and does nothing.
    int leafDepth_ = -1;
    IndexTreeAudit out_;
};

}  // namespace

IndexTreeAudit AuditIndexTree(Database& db, const TableDef& def, const RealIndexDef& index, const std::u16string& name) {
    return TreeAudit(db, def, index, name).Run();
}

}  // namespace jet::check
