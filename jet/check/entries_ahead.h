#pragma once
// Walks an index's entries with the rows they name fetched ahead. Entries
// come in key order, which jumps about the table, so every row they name is
// far from the last one: reading each row's values when its entry comes up
// waits on memory three times (the row, its values, the text they hold).
// Here entries are read a window ahead of their turn, and each step of that
// chain is started while earlier entries are judged, so the wait overlaps
// other work. The entries are still handed over one by one in index order,
// exactly as read; a failure of the reader comes after every entry read
// before it.
#include <array>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "jet/check/salvaged_row_finder.h"
#include "jet/check/table_salvage.h"
#include "jet/core/value.h"
#include "jet/index/index_reader.h"

namespace jet::check {

struct EntryAhead {
    Bytes key;
    RowPointer row;
    PageNumber leafPage = 0;
    std::optional<size_t> found;  // the salvaged row it names, if any
};

// The values of `row` at `positions`, a key's parts: the row's own value
// when the key has one part, else gathered into `scratch` (assigned in
// place, so text keeps its buffer from row to row).
inline std::span<const Value> KeyValues(const SalvagedRow& row, std::span<const size_t> positions,
                                        std::vector<Value>& scratch) {
    if (positions.size() == 1 && positions[0] < row.values.size()) return {&row.values[positions[0]], 1};
    scratch.resize(positions.size());
    for (size_t k = 0; k < positions.size(); ++k) scratch[k] = row.values[positions[k]];
    return scratch;
}

// visit(const EntryAhead&) for every entry of `reader` in order; `columns`
// are the row values the visitor will read.
template <class Visit>
void ForEachEntryAhead(IndexReader& reader, const SalvagedRowFinder& finder, const TableSalvage& salvage,
                       std::span<const size_t> columns, Visit&& visit) {
    // Entries between the steps of a row's fetch: the directory, the page's
    // rows, the row, its values, their text; then the entry's turn.
    constexpr size_t kStage = 6, kWindow = 5 * kStage;
    std::array<EntryAhead, kWindow> ring;
    size_t read = 0, handed = 0;
    const auto row = [&](size_t n) -> const SalvagedRow* {
        const EntryAhead& e = ring[n % kWindow];
        return e.found ? &salvage.rows[*e.found] : nullptr;
    };
    const auto find = [&](size_t n) {
        EntryAhead& e = ring[n % kWindow];
        e.found = finder.Find(e.row);
        if (e.found) __builtin_prefetch(&salvage.rows[*e.found]);
    };
    const auto values = [&](size_t n) {
        if (const SalvagedRow* r = row(n))
            for (size_t c : columns)
                if (c < r->values.size()) __builtin_prefetch(&r->values[c]);
    };
    const auto text = [&](size_t n) {
        if (const SalvagedRow* r = row(n))
            for (size_t c : columns)
                if (c < r->values.size())
                    if (const auto* s = std::get_if<std::u16string>(&r->values[c])) __builtin_prefetch(s->data());
    };
    // Brings entry n up to date with the stages it has passed, read - 1 - n.
    const auto advance = [&](size_t newest) {
        if (newest >= kStage) finder.Prefetch(ring[(newest - kStage) % kWindow].row, 1);
        if (newest >= 2 * kStage) find(newest - 2 * kStage);
        if (newest >= 3 * kStage) values(newest - 3 * kStage);
        if (newest >= 4 * kStage) text(newest - 4 * kStage);
    };
    const auto hand = [&] {
        // An entry handed before it went through every stage (the last few
        // of the index) is found here.
        EntryAhead& e = ring[handed % kWindow];
        if (read - handed <= 2 * kStage) e.found = finder.Find(e.row);
        visit(static_cast<const EntryAhead&>(e));
        ++handed;
    };
    // Only the reader's failure waits for the entries before it; the
    // visitor's own goes straight out.
    std::exception_ptr failure;
    for (;;) {
        EntryAhead& e = ring[read % kWindow];
        try {
            if (!reader.Next()) break;
            const Bytes& key = reader.Key();
            e.key.assign(key.begin(), key.end());
            e.row = reader.Row();
            e.leafPage = reader.LeafPage();
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        e.found.reset();
        finder.Prefetch(e.row, 0);
        advance(read);
        ++read;
        if (read == handed + kWindow) hand();
    }
    while (handed < read) hand();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace jet::check
