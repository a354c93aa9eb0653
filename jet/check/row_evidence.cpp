#include "jet/check/row_evidence.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/check/entries_ahead.h"
#include "jet/check/recomputed_key.h"
#include "jet/check/salvaged_row_finder.h"
#include "jet/core/error.h"
#include "jet/index/index_reader.h"

namespace jet::check {
namespace {

// What the indexes said of one row read from the table's pages.
struct Witness {
    size_t vouched = 0;     // entries naming it whose key agrees (or cannot be recomputed)
    size_t contradicts = 0; // entries naming it whose key differs
};

// Whether an index is meant to hold an entry for the row at all.
bool Covers(const TableDef& def, const RealIndexDef& index, const SalvagedRow& row) {
    if (!index.IgnoresNulls()) return true;
    for (const IndexColumn& ic : index.columns) {
        const int at = def.FindColumnByNumber(ic.columnNumber);
        if (at >= 0 && !IsNull(row.values[static_cast<size_t>(at)])) return true;
    }
    return false;
}

size_t Unnamed(const RowEvidence& evidence) {
    size_t unnamed = 0;
    for (const DoubtedPage& page : evidence.pages) unnamed += page.unnamed;
    return unnamed;
}

// The stored row count is kept with the indexes: where it equals the rows
// they name (the readable rows but the unnamed ones, and the unreadable
// slots an index names), the unnamed rows were deleted after it was
// written, and a page that shows them again is older than the rest of the
// file. A count that takes them in, or any other (stale) figure, says
// nothing against them.
void MarkUnnamedRowsTheCountLeavesOut(const TableDef& def, size_t rowsNamed, RowEvidence& evidence) {
    if (Unnamed(evidence) == 0 || def.rowCount != rowsNamed) return;
    for (DoubtedPage& page : evidence.pages)
        if (page.unnamed != 0) page.countLeavesOutUnnamed = true;
}

}  // namespace

std::string DoubtedPage::Reason() const {
    std::string why;
    const auto add = [&](const std::string& part) { why += (why.empty() ? "" : "；") + part; };
    if (unnamed) add(std::to_string(unnamed) + " 行不在表的任何索引中");
    if (keysDiffer) add(std::to_string(keysDiffer) + " 行与索引中为它们保存的键不符");
    if (entriesWithoutRow) add("索引中有 " + std::to_string(entriesWithoutRow) + " 个条目指向这一页上不存在的行");
    if (forgottenUnvouched) add("这一页不在表的使用映射中，索引也不记得其中任何一行");
    if (countLeavesOutUnnamed) add("表定义中保存的行数也不含不在索引中的行，它们是已删除的行");
    return why;
}

namespace {

const DoubtedRow* Find(const std::vector<DoubtedPage>& pages, RowPointer row, const DoubtedPage*& on) {
    const auto page = std::lower_bound(pages.begin(), pages.end(), row.page,
                                       [](const DoubtedPage& p, PageNumber n) { return p.page < n; });
    if (page == pages.end() || page->page != row.page) return nullptr;
    on = &*page;
    for (const DoubtedRow& d : page->rows)
        if (d.at == row) return &d;
    return nullptr;
}

}  // namespace

bool RowEvidence::Doubts(RowPointer row) const {
    const DoubtedPage* on = nullptr;
    return Find(pages, row, on) && on->Contradicted();
}

bool RowEvidence::Unindexed(RowPointer row) const {
    const DoubtedPage* on = nullptr;
    return Find(pages, row, on) && !on->Contradicted();
}

RowEvidence WeighRowEvidence(Database& db, const TableDef& def, const TableSalvage& salvage,
                             const std::vector<PageNumber>& forgotten) {
    RowEvidence evidence;
    if (salvage.rows.empty() || def.realIndexes.empty()) return evidence;
    const SalvagedRowFinder rowAt(salvage);
    std::set<uint32_t> unreadable;  // slots whose row is listed lost already
    std::set<uint32_t> namedUnreadable;  // of them, slots an index names
    for (const SalvageLoss& loss : salvage.losses)
        if (loss.kind == SalvageLossKind::RowUnreadable && loss.row >= 0)
            unreadable.insert(RowPointer{loss.page, static_cast<uint8_t>(loss.row)}.Stored());

    std::vector<Witness> witness(salvage.rows.size());
    std::vector<size_t> meant(salvage.rows.size());  // indexes meant to name each row
    std::map<PageNumber, size_t> entriesWithoutRow;
    bool anyNamed = false;
    std::vector<size_t> positions;
    std::vector<Value> values;
    Bytes recomputed;
    for (const RealIndexDef& index : def.realIndexes) {
        const auto columns = RecomputableKey(db, def, index, positions);
        std::vector<Witness> byThis(salvage.rows.size());
        std::map<PageNumber, size_t> missingHere;
        try {
            IndexReader reader = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), def, index);
            ForEachEntryAhead(reader, rowAt, salvage, positions, [&](const EntryAhead& entry) {
                const RowPointer row = entry.row;
                const std::optional<size_t>& found = entry.found;
                if (!found) {
                    if (unreadable.count(row.Stored()))
                        namedUnreadable.insert(row.Stored());
                    else if (rowAt.ReadFrom(row.page))
                        ++missingHere[row.page];
                    return;
                }
                Witness& w = byThis[*found];
                if (w.vouched + w.contradicts != 0) return;  // a second entry for one row says nothing more
                bool agrees = true;
                if (columns) {
                    try {
                        keys::EncodeIndexKey(*columns, KeyValues(salvage.rows[*found], positions, values), recomputed);
                        agrees = recomputed == entry.key;
                    } catch (const Error&) {
                        // a character whose key only the file knows: no evidence either way
                    }
                }
                (agrees ? w.vouched : w.contradicts) = 1;
            });
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            continue;  // an unreadable tree is no witness
        }
        for (size_t i = 0; i < salvage.rows.size(); ++i) {
            if (!Covers(def, index, salvage.rows[i])) continue;
            ++meant[i];
            witness[i].vouched += byThis[i].vouched;
            witness[i].contradicts += byThis[i].contradicts;
            anyNamed = anyNamed || byThis[i].vouched != 0;
        }
        for (const auto& [page, n] : missingHere) entriesWithoutRow[page] = std::max(entriesWithoutRow[page], n);
    }
    // Indexes that name none of the rows say nothing, unless the stored
    // count agrees with them that the table holds none: then the rows are
    // ones deleted since, as below.
    const bool anyMeant = std::any_of(meant.begin(), meant.end(), [](size_t n) { return n != 0; });
    if (!anyNamed && !(anyMeant && def.rowCount == 0)) return evidence;

    // The rows of each page, by slot.
    std::map<PageNumber, std::vector<size_t>> byPage;
    for (size_t i = 0; i < salvage.rows.size(); ++i) byPage[salvage.rows[i].at.page].push_back(i);
    const auto isVouched = [&](size_t i) { return meant[i] == 0 || (witness[i].vouched != 0 && witness[i].contradicts == 0); };
    for (const auto& [page, rows] : byPage) {
        DoubtedPage doubt;
        doubt.page = page;
        bool anyVouched = false;
        for (size_t i : rows) anyVouched = anyVouched || (meant[i] != 0 && isVouched(i));
        for (size_t i : rows) {
            if (isVouched(i)) continue;
            const bool differs = witness[i].contradicts != 0;
            ++(differs ? doubt.keysDiffer : doubt.unnamed);
            doubt.rows.push_back({salvage.rows[i].at, differs ? RowDoubt::KeyDiffers : RowDoubt::Unnamed});
        }
        if (doubt.rows.empty()) continue;
        if (const auto missing = entriesWithoutRow.find(page); missing != entriesWithoutRow.end())
            doubt.entriesWithoutRow = missing->second;
        doubt.forgottenUnvouched = !anyVouched && std::binary_search(forgotten.begin(), forgotten.end(), page);
        evidence.pages.push_back(std::move(doubt));
    }
    MarkUnnamedRowsTheCountLeavesOut(def, salvage.rows.size() - Unnamed(evidence) + namedUnreadable.size(), evidence);
    return evidence;
}

}  // namespace jet::check
