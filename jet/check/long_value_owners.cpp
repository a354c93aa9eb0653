#include "jet/check/long_value_owners.h"

#include <algorithm>
#include <set>
#include <string>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/rows/long_value_reader.h"
#include "jet/table/data_page_rows.h"
#include "jet/table/usage_map.h"

namespace jet::check {
namespace {

namespace lv = long_value;

}  // namespace


LongValueOwners LongValueOwners::Read(Database& db, const std::vector<const TableDef*>& tables) {
    LongValueOwners owners;
    if (db.Version() == JetVersion::Jet3) return owners;
    const PageNumber end = db.Pages().PageCount();
    for (const TableDef* def : tables) {
        bool readable = true;
        std::vector<PageNumber> held;
        for (const ColumnDef& c : def->columns) {
            if (!c.IsLongValue()) continue;
            if (c.longValueOwnedMap.IsZero()) {
                readable = false;
                continue;
            }
            try {
                const UsageMap map = ReadUsageMap(db.Pages(), db.GetFormat(), c.longValueOwnedMap, "");
                held.insert(held.end(), map.pages.begin(), map.pages.end());
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
                readable = false;
            }
        }
        for (PageNumber p : held)
            if (p < end) owners.holders_.emplace_back(p, def->tdefPage);
        if (readable) owners.known_.insert(def->tdefPage);
    }
    std::sort(owners.holders_.begin(), owners.holders_.end());
    owners.holders_.erase(std::unique(owners.holders_.begin(), owners.holders_.end()), owners.holders_.end());
    owners.holders_.shrink_to_fit();
    return owners;
}

std::optional<PageNumber> LongValueOwners::ForeignOwner(PageNumber page, PageNumber table) const {
    if (!known_.count(table)) return std::nullopt;
    const auto first = std::lower_bound(holders_.begin(), holders_.end(), std::pair<PageNumber, PageNumber>{page, 0});
    if (first == holders_.end() || first->first != page) return std::nullopt;
    for (auto it = first; it != holders_.end() && it->first == page; ++it)
        if (it->second == table) return std::nullopt;
    return first->second;
}

std::vector<PageNumber> LongValuePages(Database& db, std::span<const uint8_t> field) {
    std::vector<PageNumber> pages;
    if (field.size() < lv::kDescriptorSize) return pages;
    const LongValueForm form = LongValueFormOf(field);
    if (form == LongValueForm::Inline) return pages;
    RowPointer at = RowPointer::FromStored(Le32(field, lv::kPointer));
    const PageNumber end = db.Pages().PageCount();
    if (form == LongValueForm::SinglePage) {
        if (at.page != 0 && at.page < end) pages.push_back(at.page);
        return pages;
    }
    const uint64_t length = LongValueLength(field);
    uint64_t held = 0;
    std::set<RowPointer> visited;
    try {
        while (held < length && !at.IsZero() && at.page < end && visited.insert(at).second) {
            const auto page = db.Pages().Page(at.page);
            if (page[0] != data_page::kPageType) break;
            pages.push_back(at.page);
            const RowSlot slot = ReadRowSlotForContent(page, db.GetFormat(), at.row, {}, {}, at.page);
            const size_t size = static_cast<size_t>(slot.end - slot.start);
            if (slot.end < slot.start || size < lv::kChunkHeader) break;
            held += size - lv::kChunkHeader;
            at = RowPointer::FromStored(Le32(page, slot.start));
        }
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
    }
    return pages;
}

}  // namespace jet::check
