#pragma once
// Damage by whole pages: zeroed, replaced by a page of another table or by
// the page's own older version, two index leaves swapped, a definition
// partly overwritten, pages of several kinds at once, everything after the
// first two pages gone.
#include <algorithm>
#include <optional>

#include "tests/malformed/damage/damage_source.h"
#include "tests/malformed/damage_kit.h"

namespace malformed::damage {

inline Variants DataPageZeroed(const Source& s, Dice&) {
    Variants out;
    for (const PageNumber p : Spread(Source::Keys(s.userDataPages))) {
        Variant v = s.Copy(AllBut({p}));
        ZeroPage(v.bytes, s.pageSize, p);
        out.push_back(std::move(v));
    }
    return out;
}

// A data page of another table: of another user table where there is one,
// else of a system table.
inline std::optional<PageNumber> ForeignDataPage(const Source& s, const std::u16string& table) {
    for (const auto& [page, owner] : s.userDataPages)
        if (owner != table) return page;
    if (!s.otherDataPages.empty()) return s.otherDataPages[s.otherDataPages.size() / 2];
    return std::nullopt;
}

// A data page written over by a page of another table of the same file
// (a write that went to the wrong place).
inline Variants PageOfAnotherTable(const Source& s, Dice&) {
    Variants out;
    for (const PageNumber p : Spread(Source::Keys(s.userDataPages))) {
        const auto foreign = ForeignDataPage(s, s.userDataPages.at(p));
        if (!foreign) continue;
        Variant v = s.Copy(AllBut({p}));
        CopyPage(v.bytes, s.pageSize, *foreign, p);
        out.push_back(std::move(v));
    }
    return out;
}

// A data page as it was before rows on it were deleted: the write that
// deleted them was lost, while the indexes and counts went on.
inline Variants PageFromOlderCopy(const Source& s, Dice&) {
    std::vector<PageNumber> withDeleted;
    for (const auto& [page, owner] : s.userDataPages) {
        Bytes probe = s.original;
        if (UndeleteRows(probe, s.db, page) > 0) withDeleted.push_back(page);
    }
    Variants out;
    for (const PageNumber p : Spread(withDeleted)) {
        Variant v = s.Copy(AllBut({p}));
        UndeleteRows(v.bytes, s.db, p);
        out.push_back(std::move(v));
    }
    return out;
}

// A long-value page of one table written over by one of another table.
inline Variants LongValuePageOfAnotherTable(const Source& s, Dice&) {
    Variants out;
    std::vector<PageNumber> pages = Source::Keys(s.longValuePages);
    for (const PageNumber p : Spread(pages)) {
        const std::u16string& table = s.longValuePages.at(p);
        const auto foreign = std::find_if(s.longValuePages.begin(), s.longValuePages.end(),
                                          [&](const auto& entry) { return entry.second != table; });
        if (foreign == s.longValuePages.end()) continue;
        Variant v = s.Copy(AllBut({p}));
        CopyPage(v.bytes, s.pageSize, foreign->first, p);
        out.push_back(std::move(v));
    }
    return out;
}

// A leaf of one index swapped with a leaf of another (of another table
// where there is one): no row is touched, both indexes now name the wrong
// rows.
inline Variants IndexLeavesSwapped(const Source& s, Dice&) {
    if (s.indexes.size() < 2) return {};
    const IndexLeaves& first = s.indexes.front();
    const auto other = std::find_if(s.indexes.begin() + 1, s.indexes.end(),
                                    [&](const IndexLeaves& i) { return i.table != first.table; });
    const IndexLeaves& second = other != s.indexes.end() ? *other : s.indexes[1];
    const PageNumber a = first.leaves[first.leaves.size() / 2], b = second.leaves[second.leaves.size() / 2];
    if (a == b) return {};
    Variant v = s.Copy(AllBut({a, b}));
    SwapPages(v.bytes, s.pageSize, a, b);
    return {std::move(v)};
}

// A user table's definition partly overwritten: its second half by the
// bytes of a data page, and a run of 64 chance bytes in its first half.
inline Variants DefinitionPartlyOverwritten(const Source& s, Dice& dice) {
    Variants out;
    std::vector<PageNumber> definitions;
    for (const std::u16string& name : s.truth.order) definitions.push_back(s.truth.tables.at(name).def.tdefPage);
    std::sort(definitions.begin(), definitions.end());
    for (const PageNumber p : Spread(definitions)) {
        const size_t at = size_t{p} * s.pageSize, half = s.pageSize / 2;
        if (!s.userDataPages.empty()) {
            Variant tail = s.Copy(AllBut({p}));
            const size_t from = size_t{s.userDataPages.begin()->first} * s.pageSize;
            std::copy_n(s.original.begin() + static_cast<ptrdiff_t>(from + half), half,
                        tail.bytes.begin() + static_cast<ptrdiff_t>(at + half));
            out.push_back(std::move(tail));
        }
        Variant run = s.Copy(AllBut({p}));
        const size_t start = 16 + dice.Below(half - 16 - 64);
        for (size_t i = 0; i < 64; ++i) run.bytes[at + start + i] = static_cast<uint8_t>(dice.Next());
        out.push_back(std::move(run));
    }
    return out;
}

// A user data page zeroed, four bytes changed on a long-value page and on
// an index leaf, and the tail quarter of a definition zeroed, all at once.
inline Variants PagesOfSeveralKinds(const Source& s, Dice& dice) {
    if (s.userDataPages.empty() || s.truth.order.empty()) return {};
    std::set<PageNumber> hit;
    Bytes bytes = s.original;
    const std::vector<PageNumber> data = Source::Keys(s.userDataPages);
    const PageNumber zeroed = data[data.size() / 2];
    ZeroPage(bytes, s.pageSize, zeroed);
    hit.insert(zeroed);
    const auto change = [&](const std::vector<PageNumber>& pages) {
        if (pages.empty()) return;
        const PageNumber p = pages[pages.size() / 2];
        for (int i = 0; i < 4; ++i) bytes[size_t{p} * s.pageSize + dice.Below(s.pageSize)] ^= dice.NonZeroByte();
        hit.insert(p);
    };
    change(s.allLongValuePages);
    if (!s.indexes.empty()) change(s.indexes.back().leaves);
    const PageNumber definition = s.truth.tables.at(s.truth.order.back()).def.tdefPage;
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(size_t{definition} * s.pageSize + s.pageSize * 3 / 4), s.pageSize / 4, 0);
    hit.insert(definition);
    return {{std::move(bytes), AllBut(std::move(hit))}};
}

// Only the header and page 1 left; the file keeps its length.
inline Variants AllAfterTwoPagesZeroed(const Source& s, Dice&) {
    Variant v = s.Copy(Below(2));
    std::fill(v.bytes.begin() + static_cast<ptrdiff_t>(2 * s.pageSize), v.bytes.end(), 0);
    return {std::move(v)};
}

}  // namespace malformed::damage
