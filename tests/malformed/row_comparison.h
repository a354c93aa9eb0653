#pragma once
// One table of a repaired output against the undamaged original's
// (ground_truth.h): which original rows came out unchanged, and what every
// other output row is — a deleted row of the original brought back
// (resurrected) or a row the damage altered, with whether the original row
// it most likely came from lay on pages the damage did not touch.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/malformed/ground_truth.h"

namespace malformed {

// A row of the repaired output.
struct OutputRow {
    RowKeys keys;
    std::string whole;
};

inline OutputRow MakeOutputRow(const std::vector<jet::Value>& values) {
    OutputRow row{KeysOf(values), {}};
    row.whole = row.keys.Whole();
    return row;
}

// Whether the damage left a page as it was.
using PageTest = std::function<bool(jet::PageNumber)>;

inline bool RowUntouched(const OriginalRow& row, const PageTest& untouched) {
    return std::all_of(row.pages.begin(), row.pages.end(), untouched);
}

// The original row an output row most likely came from: the one left
// unmatched that shares the most column values with it (none shared: -1).
inline long NearestUnmatched(const OriginalTable& table, const std::vector<bool>& matched, const RowKeys& keys) {
    long best = -1;
    size_t bestShared = 0;
    for (size_t i = 0; i < table.live.size(); ++i) {
        if (matched[i]) continue;
        const auto& columns = table.live[i].keys.columns;
        size_t shared = 0;
        for (size_t k = 0; k < columns.size() && k < keys.columns.size(); ++k) shared += columns[k] == keys.columns[k];
        if (shared > bestShared) {
            bestShared = shared;
            best = static_cast<long>(i);
        }
    }
    return best;
}

// An altered row that shares no value with any original row left unmatched:
// damage explains it when it copies a live row (bytes of a row read again
// through a damaged page) or when some unmatched row lies on a damaged page
// (damage to a row's null mask or column count changes every value).
inline bool UnexplainedExtra(const OriginalTable& table, const std::vector<bool>& matched, const std::string& whole,
                             const PageTest& untouched) {
    for (size_t i = 0; i < table.live.size(); ++i) {
        if (table.live[i].whole == whole) return false;
        if (!matched[i] && !RowUntouched(table.live[i], untouched)) return false;
    }
    return true;
}

struct TableComparison {
    long recovered = 0;         // original rows on untouched pages the output holds unchanged
    long resurrected = 0;       // output rows equal to a deleted row of the original
    long altered = 0;           // output rows that are no row of the original, live or deleted
    long alteredUntouched = 0;  // of them, rows nothing but a change to untouched pages explains
    long gone = 0;              // original rows that did not come out, unchanged or altered
    std::vector<std::string> notes;  // one line per resurrected, unexplained or lost untouched row
};

inline TableComparison CompareTable(const OriginalTable& table, const std::vector<OutputRow>& output,
                                    const PageTest& untouched) {
    TableComparison c;
    // Original rows by content, each matched at most once.
    std::multimap<std::string, size_t> unmatched;
    for (size_t i = 0; i < table.live.size(); ++i) unmatched.emplace(table.live[i].whole, i);
    std::vector<bool> matched(table.live.size(), false);
    std::vector<const OutputRow*> foreign;
    for (const OutputRow& row : output) {
        const auto it = unmatched.find(row.whole);
        if (it == unmatched.end()) {
            foreign.push_back(&row);
            continue;
        }
        matched[it->second] = true;
        if (RowUntouched(table.live[it->second], untouched)) ++c.recovered;
        unmatched.erase(it);
    }
    for (const OutputRow* row : foreign) {
        const std::string shortKey = row->keys.WithoutLongValues(table.def);
        if (table.deletedWhole.count(row->whole) ||
            (table.deletedShort.count(shortKey) && !table.liveShort.count(shortKey))) {
            ++c.resurrected;
            // The live row it stands in for says whether the damage explains
            // it (a damaged page now holding a deleted row's bytes) or the
            // repair read a deleted slot.
            const long instead = NearestUnmatched(table, matched, row->keys);
            if (instead >= 0) matched[static_cast<size_t>(instead)] = true;
            c.notes.push_back(instead < 0 ? "resurrected, standing in for no live row"
                              : RowUntouched(table.live[static_cast<size_t>(instead)], untouched)
                                  ? "resurrected, standing in for a live row the damage did not touch"
                                  : "resurrected, standing in for a live row on a damaged page");
            continue;
        }
        ++c.altered;
        const long source = NearestUnmatched(table, matched, row->keys);
        if (source >= 0) matched[static_cast<size_t>(source)] = true;
        if (source >= 0 ? RowUntouched(table.live[static_cast<size_t>(source)], untouched)
                        : UnexplainedExtra(table, matched, row->whole, untouched)) {
            ++c.alteredUntouched;
            c.notes.push_back(source < 0 ? "altered, no original row like it"
                                         : "altered, its nearest original row on untouched pages");
        }
    }
    for (size_t i = 0; i < table.live.size(); ++i)
        if (!matched[i] && RowUntouched(table.live[i], untouched)) c.notes.push_back("lost, on untouched pages");
    const long kept = static_cast<long>(output.size() - foreign.size());
    c.gone = std::max<long>(0, static_cast<long>(table.live.size()) - kept - c.altered);
    return c;
}

}  // namespace malformed
