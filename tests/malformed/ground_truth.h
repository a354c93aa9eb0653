#pragma once
// The undamaged original as ground truth for the repair measurement: every
// user table's live rows, each with the pages it is stored on (its own slot's
// page, an overflow target, the pages of its long values), and the rows its
// data pages still hold in deleted slots, decoded as far as their bytes allow,
// so that a repaired output's rows can be told apart as the original's live
// rows, deleted rows brought back, or rows the damage altered.
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_cursor.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"
#include "tests/jet_read/corpus_support.h"

namespace malformed {

// One value as a comparable string (its alternative and its bytes; Null,
// an empty struct, has none).
inline std::string ValueKey(const jet::Value& v) {
    std::string key(1, static_cast<char>('A' + v.index()));
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, jet::Bytes>) {
                key.append(x.begin(), x.end());
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                key.append(reinterpret_cast<const char*>(x.data()), x.size() * 2);
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                // Field by field: the struct has padding.
                key.append(reinterpret_cast<const char*>(x.magnitude.data()), sizeof x.magnitude);
                key += static_cast<char>(x.negative);
                key += static_cast<char>(x.scale);
            } else if constexpr (!std::is_same_v<T, jet::Null>) {
                // Scalars, Currency, DateTime, Guid: no padding.
                key.append(reinterpret_cast<const char*>(&x), sizeof x);
            }
        },
        v);
    return key;
}

// A row as the keys of its columns, in the definition's order.
struct RowKeys {
    std::vector<std::string> columns;
    std::string Whole() const {
        std::string all;
        for (const std::string& c : columns) all += c + '\x1F';
        return all;
    }
    // The row without its memo and OLE values: what a deleted row whose long
    // values are gone can still be recognised by.
    std::string WithoutLongValues(const jet::TableDef& def) const {
        std::string all;
        for (size_t k = 0; k < columns.size(); ++k)
            all += (k < def.columns.size() && def.columns[k].IsLongValue() ? std::string("?") : columns[k]) + '\x1F';
        return all;
    }
};

inline RowKeys KeysOf(const std::vector<jet::Value>& values) {
    RowKeys keys;
    for (const jet::Value& v : values) keys.columns.push_back(ValueKey(v));
    return keys;
}

struct OriginalRow {
    RowKeys keys;
    std::string whole;
    std::vector<jet::PageNumber> pages;  // every page the row's bytes lie on
    jet::RowPointer at;                  // its slot
};

struct OriginalTable {
    jet::TableDef def;
    std::vector<OriginalRow> live;
    std::vector<jet::PageNumber> dataPages;  // pages holding live rows, ascending
    std::set<std::string> deletedWhole;      // deleted rows decoded with their long values
    std::set<std::string> deletedShort;      // every decodable deleted row, long values left out
    std::set<std::string> liveShort;         // live rows, long values left out
    size_t deletedSlots = 0;                 // deleted slots seen, decodable or not
};

struct Truth {
    std::vector<std::u16string> order;  // user tables in catalog order
    std::map<std::u16string, OriginalTable> tables;
    std::map<jet::PageNumber, std::u16string> byDefinition;  // tdef page -> name
};

namespace ground_truth_detail {

using jet::PageNumber;
using jet::RowPointer;

// Pages of a long value's chain (or its single page); damage ends the walk.
inline void AddLongValuePages(jet::Database& db, std::span<const uint8_t> field, std::vector<PageNumber>& pages) {
    namespace lv = jet::long_value;
    if (field.size() < lv::kDescriptorSize) return;
    const jet::LongValueForm form = jet::LongValueFormOf(field);
    if (form == jet::LongValueForm::Inline) return;
    RowPointer at = RowPointer::DecodeFrom(field, lv::kPointer);
    if (form == jet::LongValueForm::SinglePage) {
        pages.push_back(at.page);
        return;
    }
    std::set<RowPointer> visited;
    try {
        while (!at.IsZero() && visited.insert(at).second && at.page < db.Pages().PageCount()) {
            pages.push_back(at.page);
            const auto page = db.Pages().Page(at.page);
            const jet::RowSlot slot = jet::ReadRowSlotForContent(page, db.GetFormat(), at.row, "", "", at.page);
            if (size_t{slot.end} < size_t{slot.start} + lv::kChunkHeader) break;
            at = RowPointer::DecodeFrom(page, slot.start);
        }
    } catch (const jet::Error&) {
    }
}

// The pages a live row occupies: its slot's page, an overflow target, and
// the pages of its long values.
inline std::vector<PageNumber> RowPages(jet::Database& db, const jet::TableDef& def, RowPointer at,
                                        std::span<const uint8_t> raw) {
    std::vector<PageNumber> pages{at.page};
    try {
        const auto page = db.Pages().Page(at.page);
        const jet::RowSlot slot = jet::ReadRowSlot(page, db.GetFormat(), at.row, "", "", at.page);
        if (slot.overflow && size_t{slot.end} >= size_t{slot.start} + 4) pages.push_back(RowPointer::DecodeFrom(page, slot.start).page);
        const std::vector<jet::ColumnSpan> spans = jet::SplitRow(def, db.GetFormat(), raw, at.page);
        for (size_t k = 0; k < def.columns.size(); ++k)
            if (def.columns[k].IsLongValue() && spans[k].present)
                AddLongValuePages(db, raw.subspan(spans[k].start, spans[k].length), pages);
    } catch (const jet::Error&) {
    }
    return pages;
}

// A deleted row's keys column by column, as the repair's row salvage would
// decode it; a long value that no longer reads is left empty, and `whole`
// says whether all of them read.
inline RowKeys DecodeDeleted(jet::Database& db, const jet::TableDef& def, std::span<const uint8_t> row,
                             PageNumber page, bool& whole) {
    const jet::Format& format = db.GetFormat();
    const std::vector<jet::ColumnSpan> spans = jet::SplitRow(def, format, row, page);
    if (row.empty()) throw jet::Error(jet::ErrorKind::Damaged, "empty row");
    const size_t stored = format.version == jet::JetVersion::Jet3 ? row[0] : jet::Le16(row, 0);
    std::vector<jet::Value> values(def.columns.size());
    whole = true;
    for (size_t k = 0; k < def.columns.size(); ++k) {
        const jet::ColumnDef& c = def.columns[k];
        if (c.IsBoolean()) {
            if (c.number < stored) values[k] = spans[k].present;
            continue;
        }
        if (!spans[k].present) continue;
        const auto bytes = row.subspan(spans[k].start, spans[k].length);
        try {
            values[k] = jet::DecodeColumnValue(c, format, bytes, db.Pages(), "deleted row");
        } catch (const jet::Error&) {
            if (!c.IsLongValue()) throw;
            whole = false;
        }
    }
    return KeysOf(values);
}

// Deleted slots on the table's data pages, each decoded from its own bytes
// (Jet leaves a deleted row's bytes where they were) or, for a deleted
// overflow pointer, from the row it pointed to.
inline void ReadDeletedRows(jet::Database& db, OriginalTable& table) {
    const jet::Format& format = db.GetFormat();
    const size_t count = db.Pages().PageCount();
    const auto record = [&](std::span<const uint8_t> bytes, PageNumber p) {
        bool whole = false;
        const RowKeys keys = DecodeDeleted(db, table.def, bytes, p, whole);
        if (whole) table.deletedWhole.insert(keys.Whole());
        table.deletedShort.insert(keys.WithoutLongValues(table.def));
    };
    for (PageNumber p = 1; p < count; ++p) {
        const auto page = db.Pages().Page(p);
        if (page[0] != jet::data_page::kPageType || jet::Le32(page, jet::data_page::kOwner) != table.def.tdefPage) continue;
        uint16_t slots = 0;
        try {
            slots = jet::RowSlotCount(page, format, "", "", p);
        } catch (const jet::Error&) {
            continue;
        }
        for (uint16_t r = 0; r < slots; ++r) {
            jet::RowSlot slot;
            try {
                slot = jet::ReadRowSlot(page, format, r, "", "", p);
            } catch (const jet::Error&) {
                continue;
            }
            if (!slot.deleted) continue;
            ++table.deletedSlots;
            if (!slot.extentValid || slot.end <= slot.start) continue;
            const auto bytes = page.subspan(slot.start, slot.end - slot.start);
            try {
                record(bytes, p);
                continue;
            } catch (const jet::Error&) {
            }
            if (!slot.overflow || bytes.size() < 4) continue;
            try {
                const RowPointer target = RowPointer::DecodeFrom(bytes, 0);
                if (target.page == 0 || target.page >= count) continue;
                const auto there = db.Pages().Page(target.page);
                const jet::RowSlot to = jet::ReadRowSlotForContent(there, format, target.row, "", "", target.page);
                record(there.subspan(to.start, to.end - to.start), target.page);
            } catch (const jet::Error&) {
            }
        }
    }
}

}  // namespace ground_truth_detail

inline Truth TakeTruth(jet::Database& db) {
    Truth t;
    for (const auto& listed : jet::testing::ListTables(db)) {
        if (listed.system) continue;
        OriginalTable table;
        table.def = db.ReadTableDef(listed.tdefPage, listed.name);
        std::set<jet::PageNumber> pages;
        for (jet::RowCursor c = db.Rows(table.def); c.Next();) {
            OriginalRow row;
            row.keys = KeysOf(c.Values());
            row.whole = row.keys.Whole();
            row.pages = ground_truth_detail::RowPages(db, table.def, c.Pointer(), c.RawRow());
            row.at = c.Pointer();
            table.liveShort.insert(row.keys.WithoutLongValues(table.def));
            table.live.push_back(std::move(row));
            pages.insert(c.Pointer().page);
        }
        table.dataPages.assign(pages.begin(), pages.end());
        ground_truth_detail::ReadDeletedRows(db, table);
        const std::u16string name = table.def.name;
        t.byDefinition[table.def.tdefPage] = name;
        t.order.push_back(name);
        t.tables.emplace(name, std::move(table));
    }
    return t;
}

}  // namespace malformed
