#include "jet/check/salvaged_row_finder.h"

#include <algorithm>
#include <cstdint>

#include "jet/core/error.h"

namespace jet::check {

SalvagedRowFinder::SalvagedRowFinder(const TableSalvage& salvage) {
    const size_t n = salvage.rows.size();
    if (n > UINT32_MAX) throw Error(ErrorKind::Unsupported, "表的行数超出范围");
    std::vector<Slot> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = {salvage.rows[i].at.Stored(), static_cast<uint32_t>(i)};
    // Salvage reads in page order, then row order; sorting keeps the finder
    // right whatever order it is given, and a pointer read twice finds its
    // last row.
    std::stable_sort(all.begin(), all.end(), [](const Slot& a, const Slot& b) { return a.stored < b.stored; });
    slots_.reserve(n);
    for (const Slot& s : all) {
        if (!slots_.empty() && slots_.back().stored == s.stored)
            slots_.back() = s;
        else
            slots_.push_back(s);
    }
    if (slots_.empty()) return;
    firstPage_ = RowPointer::FromStored(slots_.front().stored).page;
    const PageNumber pages = RowPointer::FromStored(slots_.back().stored).page - firstPage_ + 1;
    pageStart_.assign(size_t{pages} + 1, 0);
    for (const Slot& s : slots_) ++pageStart_[RowPointer::FromStored(s.stored).page - firstPage_ + 1];
    for (size_t i = 1; i < pageStart_.size(); ++i) pageStart_[i] += pageStart_[i - 1];
}

std::optional<size_t> SalvagedRowFinder::Find(RowPointer row) const {
    if (!ReadFrom(row.page)) return std::nullopt;
    const uint32_t wanted = row.Stored();
    // A page's rows are few and ascending: a short scan beats a search.
    for (uint32_t k = pageStart_[row.page - firstPage_], end = pageStart_[row.page - firstPage_ + 1]; k < end; ++k) {
        if (slots_[k].stored == wanted) return slots_[k].position;
        if (slots_[k].stored > wanted) break;
    }
    return std::nullopt;
}

bool SalvagedRowFinder::ReadFrom(PageNumber page) const {
    if (slots_.empty() || page < firstPage_ || page - firstPage_ + 1 >= pageStart_.size()) return false;
    return pageStart_[page - firstPage_] != pageStart_[page - firstPage_ + 1];
}

}  // namespace jet::check
