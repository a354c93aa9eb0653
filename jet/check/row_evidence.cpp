#include "jet/check/row_evidence.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/check/index_witness.h"

namespace jet::check {
namespace {

// What the indexes said of one row read from the table's pages.
struct Witness {
    size_t vouched = 0;     // indexes naming it with the key it gives (or a key not recomputed)
    size_t contradicts = 0; // indexes naming it only with keys it does not give
};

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
                             const std::vector<PageNumber>& forgotten, const RowsElsewhere* elsewhere) {
    RowEvidence evidence;
    if (salvage.rows.empty() || def.realIndexes.empty()) return evidence;
    const SalvagedRowsAt at(salvage);
    std::set<uint32_t> namedUnreadable;  // unreadable slots an index names

    std::vector<Witness> witness(salvage.rows.size());
    std::vector<size_t> meant(salvage.rows.size());  // indexes meant to name each row
    std::map<PageNumber, size_t> entriesWithoutRow;
    bool anyNamed = false;
    bool anyMeant = false;
    for (size_t k = 0; k < def.realIndexes.size(); ++k) {
        const RealIndexDef& index = def.realIndexes[k];
        const IndexWitness heard = HearIndex(db, def, index, salvage, at, elsewhere);
        if (!heard.readable) continue;
        // The rows not held are each named by every index with their key.
        if (elsewhere && k < elsewhere->covered.size() && elsewhere->covered[k] != 0) anyNamed = anyMeant = true;
        namedUnreadable.insert(heard.namedUnreadable.begin(), heard.namedUnreadable.end());
        for (size_t i = 0; i < salvage.rows.size(); ++i) {
            if (!IndexCovers(def, index, salvage, salvage.rows[i])) continue;
            // An index with damage of its own may have lost any row's entry.
            if (heard.damaged && heard.says[i] == IndexSays::Silent) continue;
            ++meant[i];
            if (heard.says[i] == IndexSays::Vouches) ++witness[i].vouched;
            if (heard.says[i] == IndexSays::Contradicts) ++witness[i].contradicts;
            anyNamed = anyNamed || heard.says[i] == IndexSays::Vouches;
        }
        for (const auto& [page, n] : heard.entriesWithoutRow) entriesWithoutRow[page] = std::max(entriesWithoutRow[page], n);
    }
    // Indexes that name none of the rows say nothing, unless the stored
    // count agrees with them that the table holds none: then the rows are
    // ones deleted since, as below.
    anyMeant = anyMeant || std::any_of(meant.begin(), meant.end(), [](size_t n) { return n != 0; });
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
    const size_t rowsRead = salvage.rows.size() + (elsewhere ? elsewhere->rows : 0);
    MarkUnnamedRowsTheCountLeavesOut(def, rowsRead - Unnamed(evidence) + namedUnreadable.size(), evidence);
    return evidence;
}

}  // namespace jet::check
