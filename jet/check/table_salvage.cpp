#include "jet/check/table_salvage.h"

#include <algorithm>
#include <optional>
#include <set>

#include "jet/coding/text_codec.h"
#include "jet/check/long_value_owners.h"
#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/io/damage.h"
#include "jet/rows/column_limits.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/overflow_chain.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"

namespace jet::check {
namespace {

namespace lv = long_value;

// The page type alone is not enough, as data pages of other tables and long-value pages share it;
// the owner field must name this table's definition page.
bool IsTableDataPage(std::span<const uint8_t> page, PageNumber tdef) {
    return page[0] == data_page::kPageType && Le32(page, data_page::kOwner) == tdef;
}

class Salvager {
public:
    Salvager(Database& db, const TableDef& table, const LongValueOwners* owners)
        : db_(db), table_(table), owners_(owners), file_(db.FileName()), object_(TableObjectName(table.name, table.tdefPage)) {}

    void Page(PageNumber number, TableSalvage& out) {
        PageSource& pages = db_.Pages();
        if (number == 0 || number >= pages.PageCount()) {
            // Row -1 marks a loss that concerns the page as a whole.
            out.losses.push_back({SalvageLossKind::PageNotData, number, -1, {}, "页不在文件中"});
            return;
        }
        const auto view = pages.Page(number);
        if (!IsTableDataPage(view, table_.tdefPage)) {
            out.losses.push_back({SalvageLossKind::PageNotData, number, -1, {}, "这一页不是该表的数据页"});
            return;
        }
        // Decoding a row can read other pages, for overflow targets and long values, so the rows
        // are taken from a copy that does not depend on the view staying valid.
        const Bytes page(view.begin(), view.end());
        uint16_t count = 0;
        // Without a slot count no row on the page can be located, so the page becomes a single
        // loss.
        try {
            count = RowSlotCount(page, db_.GetFormat(), file_, object_, number);
        } catch (const Error& e) {
            out.losses.push_back({SalvageLossKind::RowTable, number, -1, {}, e.what()});
            return;
        }
        for (uint16_t r = 0; r < count; ++r) Row(page, number, r, out);
    }

private:
    void Row(const Bytes& page, PageNumber number, uint16_t r, TableSalvage& out) {
        try {
            const RowSlot slot = ReadRowSlot(page, db_.GetFormat(), r, file_, object_, number);
            if (slot.deleted) return;
            const Bytes row = RowBytes(page, slot, RowPointer{number, static_cast<uint8_t>(r)});
            std::vector<SalvageLoss> valueLosses;
            std::vector<Value> values = Decode(row, number, r, valueLosses);
            out.rows.push_back({RowPointer{number, static_cast<uint8_t>(r)}, std::move(values)});
            out.losses.insert(out.losses.end(), valueLosses.begin(), valueLosses.end());
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            out.losses.push_back({SalvageLossKind::RowUnreadable, number, r, {}, e.what()});
        }
    }

    // The row's bytes, overflow pointers followed within the table's pages.
    Bytes RowBytes(const Bytes& page, RowSlot slot, RowPointer self) {
        Bytes row;
        ReadOverflowedRow(RowOwner{db_.Pages(), db_.GetFormat(), table_.tdefPage, file_, object_}, self, page, slot, row);
        return row;
    }

    std::vector<Value> Decode(const Bytes& row, PageNumber number, uint16_t r, std::vector<SalvageLoss>& losses) {
        const Format& format = db_.GetFormat();
        const std::vector<ColumnSpan> spans = SplitRow(table_, format, row, number, file_);
        if (row.empty()) ThrowDamaged(file_, object_, number, "空行");
        const size_t stored = format.version == JetVersion::Jet3 ? row[0] : Le16(row, 0);
        // A row keeps the column count of its day, never more than the table
        // ever had: one with more is another table's row read in this one's
        // layout.
        size_t everHad = std::max<size_t>(table_.maxColumns, table_.columns.size());
        for (const ColumnDef& c : table_.columns) everHad = std::max<size_t>(everHad, size_t{c.number} + 1);
        if (stored > everHad)
            ThrowDamaged(file_, object_, number,
                         "行中保存的列数 " + std::to_string(stored) + " 多于该表曾有过的列数 " + std::to_string(everHad) +
                             "，这一行不是该表的");
        std::vector<Value> values(table_.columns.size());
        for (size_t k = 0; k < table_.columns.size(); ++k) {
            const ColumnDef& c = table_.columns[k];
            const ColumnSpan& span = spans[k];
            if (c.IsBoolean()) {
                if (c.number < stored) values[k] = span.present;
                continue;
            }
            if (!span.present) continue;
            const std::span<const uint8_t> bytes = std::span<const uint8_t>(row).subspan(span.start, span.length);
            if (!c.IsLongValue()) {
                values[k] = DecodeColumnValue(c, format, bytes, db_.Pages(), object_);
                // The column cannot hold it, so neither can the file written
                // from this one: the value goes, the row stays.
                if (const auto tooLong = ValueTooLong(c, format.version, values[k])) {
                    losses.push_back({SalvageLossKind::ValueTooLong, number, r, c.name,
                                      "列“" + ToUtf8(c.name) + "”" + *tooLong});
                    values[k] = Null{};
                }
                continue;
            }
            if (owners_) {
                std::optional<PageNumber> foreign;
                for (PageNumber p : LongValuePages(db_, bytes))
                    if (!foreign) foreign = owners_->ForeignOwner(p, table_.tdefPage);
                if (foreign) {
                    losses.push_back({SalvageLossKind::LongValueForeign, number, r, c.name,
                                      "值存放在第 " + std::to_string(*foreign) + " 页的表的长值页上"});
                    continue;
                }
            }
            try {
                values[k] = DecodeColumnValue(c, format, bytes, db_.Pages(), object_);
            } catch (const Error& e) {
                // Only the value's own storage failing costs the value alone:
                // text this engine cannot decode (Unsupported) costs the row,
                // as in any other column.
                if (e.Kind() != ErrorKind::Damaged) throw;
                std::u16string text = c.type == ColumnType::Memo ? ReadableStart(bytes) : std::u16string{};
                if (!text.empty()) {
                    values[k] = std::move(text);
                    losses.push_back({SalvageLossKind::MemoTruncated, number, r, c.name, e.what()});
                } else {
                    losses.push_back({SalvageLossKind::LongValueLost, number, r, c.name, e.what()});
                }
            }
        }
        return values;
    }

    // The part of a memo's chain that can still be read, decoded as text; a
    // chunk that is not an LVAL row of this file ends it.
    std::u16string ReadableStart(std::span<const uint8_t> field) {
        // The size test comes first because the form is read from the field. Only a chain can be
        // partly readable; the other forms give nothing here.
        if (field.size() < lv::kDescriptorSize || LongValueFormOf(field) != LongValueForm::Chain) return {};
        const uint32_t length = LongValueLength(field);
        PageSource& pages = db_.Pages();
        Bytes value;
        std::set<RowPointer> visited;
        RowPointer at = RowPointer::FromStored(Le32(field, lv::kPointer));
        // An error ends the walk but keeps the chunks gathered so far, as bytes are added only
        // after their slot has been read and checked.
        try {
            while (value.size() < length && !at.IsZero() && visited.insert(at).second) {
                if (at.page >= pages.PageCount()) break;
                const auto page = pages.Page(at.page);
                if (page[0] != data_page::kPageType) break;
                const RowSlot slot = ReadRowSlotForContent(page, db_.GetFormat(), at.row, file_, object_, at.page);
                const auto row = page.subspan(slot.start, slot.end - slot.start);
                if (row.size() < lv::kChunkHeader) break;
                // Cuts the last chunk to the stated length: with 4000 of 5000 bytes held and a
                // payload of 1200, only 1000 are taken.
                const size_t take = std::min<size_t>(row.size() - lv::kChunkHeader, length - value.size());
                value.insert(value.end(), row.begin() + lv::kChunkHeader,
                             row.begin() + static_cast<std::ptrdiff_t>(lv::kChunkHeader + take));
                at = RowPointer::FromStored(Le32(row, 0));
            }
        } catch (const Error&) {
        }
        // Chains hold plain UTF-16 in Jet 4 (code-page bytes in Jet 3): keep
        // whole characters only.
        if (db_.Version() != JetVersion::Jet3) value.resize(value.size() & ~size_t{1});
        // Tested after the rounding, which can leave nothing: a single byte becomes zero bytes.
        if (value.empty()) return {};
        // Text that cannot be decoded comes back empty, which Decode records as a lost value.
        try {
            return db_.DecodeText(value);
        } catch (const Error&) {
            return {};
        }
    }

    Database& db_;
    const TableDef& table_;
    const LongValueOwners* owners_;
    std::string file_;
    std::string object_;
};

}  // namespace

// Counts only rows that were found and could not be read. A page given up whole adds nothing here,
// because the number of rows on it is not known.
size_t TableSalvage::RowsLost() const {
    return static_cast<size_t>(std::count_if(losses.begin(), losses.end(), [](const SalvageLoss& l) {
        return l.kind == SalvageLossKind::RowUnreadable;
    }));
}

size_t TableSalvage::ValuesLost() const {
    return static_cast<size_t>(std::count_if(losses.begin(), losses.end(), [](const SalvageLoss& l) {
        return l.kind == SalvageLossKind::MemoTruncated || l.kind == SalvageLossKind::LongValueLost ||
               l.kind == SalvageLossKind::ValueTooLong ||
               l.kind == SalvageLossKind::LongValueForeign;
    }));
}

TableSalvage SalvageTable(Database& db, const TableDef& table, const std::vector<PageNumber>& pages,
                          const LongValueOwners* owners) {
    TableSalvage out;
    Salvager salvager(db, table, owners);
    for (PageNumber p : pages) salvager.Page(p, out);
    return out;
}

}  // namespace jet::check
