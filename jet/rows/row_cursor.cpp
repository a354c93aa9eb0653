#include "jet/rows/row_cursor.h"

#include "jet/core/error.h"

#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/io/damage.h"
#include "jet/rows/overflow_chain.h"
#include "jet/rows/row_decoder.h"
#include "jet/table/data_page_rows.h"
#include "jet/table/usage_map.h"

namespace jet {

struct RowCursor::State {
    PageSource& pages;
    Format format;
    TableDef table;
    std::string file;
    std::string object;
    std::vector<PageNumber> dataPages;
    size_t nextPageIndex = 0;
    Bytes page;               // copy of the current data page
    PageNumber pageNumber = 0;
    uint16_t rowCount = 0;
    uint16_t nextRow = 0;
    RowPointer pointer;
    Bytes row;                // current row (copied: an overflow target lives on another page)
    std::vector<Value> values;
    bool decoded = false;
    bool skipDamage = false;

    State(PageSource& p, const Format& f, TableDef t, bool skip)
        : pages(p), format(f), table(std::move(t)), skipDamage(skip) {
        file = pages.DisplayName();
        object = TableObjectName(table.name, table.tdefPage);
        UsageMap owned;
        try {
            owned = ReadUsageMap(pages, format, table.ownedPagesMap, object);
        } catch (const Error&) {
            // Repair finds the table's pages by their owner field instead.
            if (!skipDamage) throw;
        }
        // Skipping a page the table owns would lose its rows without a word.
        if (owned.firstPastEnd != 0 && !skipDamage)
            ThrowDamaged(file, object, owned.firstPastEnd, "表的数据页不在文件中（文件不完整）");
        dataPages = std::move(owned.pages);
    }

    bool LoadNextPage() {
        while (nextPageIndex < dataPages.size()) {
            const PageNumber number = dataPages[nextPageIndex++];
            const auto bytes = pages.Page(number);
            // Every page a table's map claims is one of its data pages (so it
            // is in every file Access wrote here: the corpus tests read every
            // table of every corpus file this strictly); anything else there is a
            // page that was zeroed or overwritten, and skipping it would lose
            // its rows without a word.
            if (bytes[0] != data_page::kPageType || Le32(bytes, data_page::kOwner) != table.tdefPage) {
                if (skipDamage) continue;
                ThrowDamaged(file, object, number, "表的使用映射中的这一页不是该表的数据页");
            }
            page.assign(bytes.begin(), bytes.end());
            pageNumber = number;
            try {
                rowCount = RowSlotCount(page, format, file, object, number);
            } catch (const Error&) {
                if (!skipDamage) throw;
                continue;
            }
            nextRow = 0;
            return true;
        }
        return false;
    }

    // Loads a page of this table's for seeking; the page already held is kept.
    void LoadPageForSeek(PageNumber number) {
        if (number == pageNumber && !page.empty()) return;
        if (number == 0 || number >= pages.PageCount())
            ThrowDamaged(file, object, number, "行指针指向的页不在文件中");
        const auto bytes = pages.Page(number);
        if (bytes[0] != data_page::kPageType || Le32(bytes, data_page::kOwner) != table.tdefPage)
            ThrowDamaged(file, object, number, "行指针指向的页不属于该表");
        page.assign(bytes.begin(), bytes.end());
        pageNumber = number;
        rowCount = RowSlotCount(page, format, file, object, number);
        nextRow = rowCount;  // a seek ends any scan of this page
    }

    // Follows overflow pointers from a live slot to the row's bytes.
    void LoadRow(const RowSlot& first) {
        ReadOverflowedRow(RowOwner{pages, format, table.tdefPage, file, object}, pointer, page, first, row);
    }
};

// Skipping damage: a value that cannot be decoded (a long value whose
// chain is gone, most often) is Null rather than the row's end.
static std::vector<Value> DecodeSkippingDamage(const TableDef& table, const Format& format, std::span<const uint8_t> row,
                                               PageSource& pages, PageNumber page, const std::string& object) {
    try {
        return DecodeRow(table, format, row, pages, page);
    } catch (const Error&) {
    }
    const std::vector<ColumnSpan> spans = SplitRow(table, format, row, page, pages.DisplayName());
    const size_t stored = format.version == JetVersion::Jet3 ? row[0] : Le16(row, 0);
    std::vector<Value> values(table.columns.size());
    for (size_t k = 0; k < table.columns.size(); ++k) {
        const ColumnDef& c = table.columns[k];
        if (c.IsBoolean()) {
            if (c.number < stored) values[k] = spans[k].present;
            continue;
        }
        if (!spans[k].present) continue;
        try {
            values[k] = DecodeColumnValue(c, format, row.subspan(spans[k].start, spans[k].length), pages, object);
        } catch (const Error&) {
        }
    }
    return values;
}

RowCursor::RowCursor(PageSource& pages, const Format& format, TableDef table, Tolerance tolerance)
    : state_(std::make_unique<State>(pages, format, std::move(table), tolerance == Tolerance::SkipDamage)) {}
RowCursor::RowCursor(RowCursor&&) noexcept = default;
RowCursor& RowCursor::operator=(RowCursor&&) noexcept = default;
RowCursor::~RowCursor() = default;

bool RowCursor::Next() {
    State& s = *state_;
    s.decoded = false;
    s.values.clear();
    while (true) {
        if (s.nextRow >= s.rowCount) {
            if (!s.LoadNextPage()) {
                s.row.clear();
                return false;
            }
            continue;
        }
        const uint16_t row = s.nextRow++;
        try {
            const RowSlot slot = ReadRowSlot(s.page, s.format, row, s.file, s.object, s.pageNumber);
            if (slot.deleted) continue;
            s.pointer = RowPointer{s.pageNumber, static_cast<uint8_t>(row)};
            s.LoadRow(slot);
            // A row whose layout does not even split is no row to hand out.
            if (s.skipDamage) SplitRow(s.table, s.format, s.row, s.pointer.page, s.file);
        } catch (const Error&) {
            if (!s.skipDamage) throw;
            continue;
        }
        return true;
    }
}

RowPointer RowCursor::Pointer() const { return state_->pointer; }
std::span<const uint8_t> RowCursor::RawRow() const { return state_->row; }
const TableDef& RowCursor::Table() const { return state_->table; }

const std::vector<Value>& RowCursor::Values() {
    State& s = *state_;
    if (!s.decoded) {
        s.values = s.skipDamage ? DecodeSkippingDamage(s.table, s.format, s.row, s.pages, s.pointer.page, s.object)
                                : DecodeRow(s.table, s.format, s.row, s.pages, s.pointer.page);
        s.decoded = true;
    }
    return s.values;
}

std::vector<Value> RowCursor::TakeValues() {
    State& s = *state_;
    std::vector<Value> values = s.decoded      ? std::move(s.values)
                                : s.skipDamage ? DecodeSkippingDamage(s.table, s.format, s.row, s.pages, s.pointer.page, s.object)
                                               : DecodeRow(s.table, s.format, s.row, s.pages, s.pointer.page);
    s.values.clear();
    s.decoded = false;
    return values;
}

void RowCursor::ValuesAt(std::span<const size_t> positions, std::vector<Value>& out) {
    State& s = *state_;
    out.assign(positions.size(), Value{});
    if (s.decoded) {
        for (size_t k = 0; k < positions.size(); ++k) out[k] = s.values[positions[k]];
        return;
    }
    const std::vector<ColumnSpan> spans = SplitRow(s.table, s.format, s.row, s.pointer.page, s.file);
    // The stored column count decides whether a boolean the row lacks is null
    // (column added later) or false, as in a full decode.
    const size_t stored = s.format.version == JetVersion::Jet3 ? s.row.at(0) : Le16(s.row, 0);
    for (size_t k = 0; k < positions.size(); ++k) {
        const size_t at = positions[k];
        if (at >= spans.size()) throw Error(ErrorKind::InvalidArgument, "列位置超出表定义");
        const ColumnDef& c = s.table.columns[at];
        const ColumnSpan& span = spans[at];
        if (c.IsBoolean()) {
            if (c.number < stored) out[k] = span.present;
            continue;
        }
        if (!span.present) continue;
        out[k] = DecodeColumnValue(c, s.format, std::span<const uint8_t>(s.row).subspan(span.start, span.length),
                                   s.pages, s.object);
    }
}

bool RowCursor::MoveTo(RowPointer pointer) {
    State& s = *state_;
    s.decoded = false;
    s.values.clear();
    s.LoadPageForSeek(pointer.page);
    if (pointer.row >= s.rowCount)
        ThrowDamaged(s.file, s.object, pointer.page, "行指针指向的行号 " + std::to_string(pointer.row) + " 不存在");
    const RowSlot slot = ReadRowSlot(s.page, s.format, pointer.row, s.file, s.object, s.pageNumber);
    if (slot.deleted) return false;
    s.pointer = pointer;
    s.LoadRow(slot);
    return true;
}

}  // namespace jet
