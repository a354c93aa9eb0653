#pragma once
// Damage to what locates rows: a table's usage map losing a page or naming
// another table's, a row offset pointing outside its page, a torn write,
// stale row counts.
#include "tests/malformed/damage/damage_source.h"
#include "tests/malformed/damage_kit.h"

namespace malformed::damage {

// The first user table with live rows whose map holds a middle data page
// loses that page's bit.
inline Variants UsageMapBitCleared(const Source& s, Dice&) {
    for (const std::u16string& name : s.truth.order) {
        const OriginalTable& table = s.truth.tables.at(name);
        if (table.dataPages.empty()) continue;
        Variant v = s.Copy(Everything());
        if (ClearOwnedBit(v.bytes, s.db, table.def, table.dataPages[table.dataPages.size() / 2])) return {std::move(v)};
    }
    return {};
}

// A user table's map naming a data page of another table (a user table's
// where there is one, else a system table's).
inline Variants UsageMapNamingAnothersPage(const Source& s, Dice&) {
    for (const std::u16string& name : s.truth.order) {
        const OriginalTable& table = s.truth.tables.at(name);
        std::vector<PageNumber> foreign;
        for (const auto& [page, owner] : s.userDataPages)
            if (owner != name) foreign.push_back(page);
        if (foreign.empty()) foreign = s.otherDataPages;
        for (const PageNumber p : Spread(foreign)) {
            Variant v = s.Copy(Everything());
            if (SetOwnedBit(v.bytes, s.db, table.def, p)) return {std::move(v)};
        }
    }
    return {};
}

// One row slot of a user data page pointed past the page's end: its first
// slot on the first page, its middle slot on the middle page.
inline Variants RowOffsetsOutsidePage(const Source& s, Dice& dice) {
    Variants out;
    const std::vector<PageNumber> chosen = Spread(Source::Keys(s.userDataPages));
    for (size_t i = 0; i < chosen.size(); ++i) {
        const PageNumber p = chosen[i];
        uint16_t slots = 0;
        try {
            slots = jet::RowSlotCount(s.db.Pages().Page(p), s.db.GetFormat(), "", "", p);
        } catch (const jet::Error&) {
            continue;
        }
        if (slots == 0) continue;
        Variant v = s.Copy(AllBut({p}));
        const auto beyond = static_cast<uint16_t>(s.pageSize + dice.Below(jet::data_page::kRowOffsetMask + 1 - s.pageSize));
        SetRowOffset(v.bytes, s.db, p, i == 0 ? 0 : slots / 2, beyond);
        out.push_back(std::move(v));
    }
    return out;
}

// The last data page of the first user table with two of them: its second
// half is the first page's (a write that stopped half-way).
inline Variants TornWrite(const Source& s, Dice&) {
    for (const std::u16string& name : s.truth.order) {
        const OriginalTable& table = s.truth.tables.at(name);
        if (table.dataPages.size() < 2) continue;
        Variant v = s.Copy(AllBut({table.dataPages.back()}));
        TearPage(v.bytes, s.pageSize, table.dataPages.back(), table.dataPages.front());
        return {std::move(v)};
    }
    return {};
}

// Every user table's stored row count five too high.
inline Variants StaleRowCounts(const Source& s, Dice&) {
    Variant v = s.Copy(Everything());
    for (const auto& [name, table] : s.truth.tables) SetStoredRowCount(v.bytes, s.db, table.def, table.def.rowCount + 5);
    return {std::move(v)};
}

}  // namespace malformed::damage
