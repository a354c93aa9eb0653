#pragma once
// Damage by a file cut short: at a page boundary, inside the last page, and
// where the catalog's own rows begin (the catalog cut).
#include "tests/malformed/damage/damage_source.h"

namespace malformed::damage {

inline Variant CutAt(const Source& s, size_t bytes) {
    return {Bytes(s.original.begin(), s.original.begin() + static_cast<ptrdiff_t>(bytes)), Below(bytes / s.pageSize)};
}

inline Variants CutAtPageBoundary(const Source& s, Dice&) { return {CutAt(s, s.pages / 2 * s.pageSize)}; }
inline Variants CutInsidePage(const Source& s, Dice&) { return {CutAt(s, s.original.size() - s.pageSize / 2)}; }

// The file cut at the first and at the middle one of MSysObjects' data
// pages: the catalog loses rows while tables before the cut are whole.
inline Variants CatalogCut(const Source& s, Dice&) {
    Variants out;
    for (const PageNumber p : Spread(s.catalogDataPages))
        if (p > kCatalogDefinition) out.push_back(CutAt(s, size_t{p} * s.pageSize));
    return out;
}

}  // namespace malformed::damage
