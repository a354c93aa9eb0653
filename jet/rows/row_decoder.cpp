#include "jet/rows/row_decoder.h"

#include <array>
#include <optional>
#include <utility>

#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/io/damage.h"
#include "jet/rows/long_value_reader.h"
#include "jet/coding/scalar_codec.h"
#include "jet/coding/text_codec.h"

namespace jet {
namespace {

// Var offsets of rows up to this many var columns stay on the stack; a row
// this wide cannot come from Access, only from a damaged or odd file.
constexpr size_t kInlineVarOffsets = 256;
// Likewise the spans of a row of up to this many columns; wider tables take
// the heap. (ColumnSpan initialises itself, so the array costs its length.)
constexpr size_t kInlineSpans = 64;

struct RowShape {
    size_t columnCount = 0;  // columns stored in this row
    size_t nullMaskStart = 0;
    size_t varCount = 0;
    size_t varTableStart = 0;  // first byte of the var offset table (or of the null mask)
    size_t fixedEnd = 0;       // end of the fixed area

    std::array<size_t, kInlineVarOffsets + 1> inlineOffsets;  // left uninitialised: filled per row
    std::vector<size_t> wideOffsets;
    // varCount + 1 entries, the last one is the end of the var data.
    size_t* varOffsets = inlineOffsets.data();

    RowShape() = default;
    RowShape(const RowShape&) = delete;
    RowShape& operator=(const RowShape&) = delete;

    void SizeOffsets(size_t count) {
        if (count <= inlineOffsets.size()) return;
        wideOffsets.resize(count);
        varOffsets = wideOffsets.data();
    }
};

class RowParser {
public:
    // The file's name is asked of `pages` (when given) only for a message.
    RowParser(const TableDef& table, const Format& format, std::span<const uint8_t> row, const std::string& file,
              PageSource* pages, PageNumber page)
        : table_(table), format_(format), row_(row), file_(file), pages_(pages), page_(page) {}

    [[noreturn]] void Fail(const std::string& detail) const {
        ThrowDamaged(pages_ != nullptr ? pages_->DisplayName() : file_, TableObjectName(table_.name, table_.tdefPage),
                     page_, detail);
    }

    // Reads the row's layout into s and checks it against the row.
    void Shape(RowShape& s) const {
        ReadLayout(s);
        s.fixedEnd = table_.varColumnCount == 0 ? s.nullMaskStart
                                                : (s.varCount > 0 ? s.varOffsets[0] : s.varTableStart);
    }

    // The span of column c (of table_.columns) in a row of shape s.
    ColumnSpan SpanOf(const ColumnDef& c, const RowShape& s) const {
        ColumnSpan span;
        if (c.number >= s.columnCount) return span;  // column added after the row was written
        const bool bit = (row_[s.nullMaskStart + c.number / 8] >> (c.number % 8)) & 1;
        if (c.IsBoolean()) {
            span.present = bit;
            return span;
        }
        if (!bit) return span;
        if (c.IsFixed()) {
            const size_t field = data_page::RowFieldSize(format_.version);
            const size_t size = FixedValueSize(c.type) != 0 ? FixedValueSize(c.type) : c.length;
            const size_t start = field + c.fixedOffset;
            if (start + size > s.fixedEnd) {
                Fail("列“" + ToUtf8(c.name) + "”的定长数据（偏移 " + std::to_string(c.fixedOffset) + "，长度 " +
                     std::to_string(size) + "）超出行的定长区");
            }
            return {true, static_cast<uint16_t>(start), static_cast<uint16_t>(size)};
        }
        if (c.varIndex >= s.varCount) return span;  // the row predates this column
        const size_t start = s.varOffsets[c.varIndex];
        const size_t end = s.varOffsets[c.varIndex + 1];
        return {true, static_cast<uint16_t>(start), static_cast<uint16_t>(end - start)};
    }

    std::vector<ColumnSpan> Spans(const RowShape& s) const {
        std::vector<ColumnSpan> spans(table_.columns.size());
        for (size_t i = 0; i < table_.columns.size(); ++i) spans[i] = SpanOf(table_.columns[i], s);
        return spans;
    }

private:
    void ReadLayout(RowShape& s) const {
        const size_t field = data_page::RowFieldSize(format_.version);
        if (row_.size() < field) Fail("行长度 " + std::to_string(row_.size()) + " 不足以容纳列数");
        s.columnCount = field == 1 ? row_[0] : Le16(row_, 0);
        const size_t maskBytes = (s.columnCount + 7) / 8;
        if (maskBytes + field > row_.size()) Fail("行的空值位图超出行（列数 " + std::to_string(s.columnCount) + "）");
        s.nullMaskStart = row_.size() - maskBytes;
        s.varTableStart = s.nullMaskStart;
        if (table_.varColumnCount == 0) return;

        if (s.nullMaskStart < 2 * field) Fail("行太短，无法容纳变长列表");
        const size_t countAt = s.nullMaskStart - field;
        s.varCount = field == 1 ? row_[countAt] : Le16(row_, countAt);
        if (field == 2) {
            // Jet 4: 2-byte offsets, slot 0 nearest the count, then the end-of-data entry.
            if ((s.varCount + 1) * 2 > countAt) Fail("变长列数 " + std::to_string(s.varCount) + " 超出行");
            s.varTableStart = countAt - (s.varCount + 1) * 2;
            s.SizeOffsets(s.varCount + 1);
            for (size_t i = 0; i <= s.varCount; ++i) s.varOffsets[i] = Le16(row_, countAt - 2 * (i + 1));
        } else {
            ReadJet3Offsets(s, countAt);
        }
        // Offsets must rise through the var area, which lies between ncols and the offset table.
        size_t previous = field;
        for (size_t i = 0; i <= s.varCount; ++i) {
            if (s.varOffsets[i] < previous || s.varOffsets[i] > s.varTableStart) {
                Fail("变长列偏移量 " + std::to_string(s.varOffsets[i]) + " 不在行内");
            }
            previous = s.varOffsets[i];
        }
    }

    // Jet 3 offsets are single bytes; a jump table before the count says
    // where each further 256 bytes of the row begins.
    void ReadJet3Offsets(RowShape& s, size_t countAt) const {
        const size_t jumpCount = (row_.size() - 1) / data_page::kJet3JumpSpan;
        if (jumpCount + s.varCount + 1 > countAt) Fail("变长列数 " + std::to_string(s.varCount) + " 超出行");
        const size_t firstOffsetAt = countAt - jumpCount - 1;  // slot 0
        const size_t endEntryAt = firstOffsetAt - s.varCount;  // end-of-data entry
        s.varTableStart = endEntryAt;
        size_t usableJumps = jumpCount;
        // When the offsets table itself starts below the last 256-byte boundary the final jump byte is a filler.
        if (usableJumps > 0 && endEntryAt / data_page::kJet3JumpSpan < usableJumps) --usableJumps;
        s.SizeOffsets(s.varCount + 1);
        size_t jumpsPassed = 0;
        for (size_t i = 0; i <= s.varCount; ++i) {
            while (jumpsPassed < usableJumps && row_[countAt - 1 - jumpsPassed] == i) ++jumpsPassed;
            s.varOffsets[i] = row_[firstOffsetAt - i] + data_page::kJet3JumpSpan * jumpsPassed;
        }
    }

    const TableDef& table_;
    const Format& format_;
    std::span<const uint8_t> row_;
    const std::string& file_;
    PageSource* pages_;
    PageNumber page_;
};

// Whether decoding this value can reach a use of its name: a long value, or
// bytes that DecodeColumnValue refuses.
bool NeedsName(const ColumnDef& c, std::span<const uint8_t> bytes) {
    if (c.type == ColumnType::Memo || c.type == ColumnType::Ole) return !bytes.empty();
    const size_t need = FixedValueSize(c.type);
    if (need != 0 && bytes.size() < need) return true;
    return c.type == ColumnType::Numeric && !DecimalFits(bytes);
}

}  // namespace

std::vector<ColumnSpan> SplitRow(const TableDef& table, const Format& format, std::span<const uint8_t> row,
                                 PageNumber page, const std::string& fileName) {
    const RowParser parser(table, format, row, fileName, nullptr, page);
    RowShape shape;
    parser.Shape(shape);
    return parser.Spans(shape);
}

Value DecodeColumnValue(const ColumnDef& column, const Format& format, std::span<const uint8_t> bytes,
                        PageSource& pages, const std::string& objectName) {
    const size_t need = FixedValueSize(column.type);
    if (need != 0 && bytes.size() < need) {
        ThrowDamaged(pages.DisplayName(), objectName, 0,
                     "列“" + ToUtf8(column.name) + "”的数据只有 " + std::to_string(bytes.size()) + " 字节");
    }
    switch (column.type) {
        case ColumnType::Boolean: return !bytes.empty();
        case ColumnType::Numeric:
            // Access keeps a decimal's top word zero.
            if (!DecimalFits(bytes)) {
                ThrowDamaged(pages.DisplayName(), objectName, 0, "列“" + ToUtf8(column.name) + "”的小数值超出 96 位");
            }
            return DecodeScalar(column.type, bytes, column.scale);
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Guid: return DecodeScalar(column.type, bytes);
        case ColumnType::Text: return DecodeText(bytes, format, column.codePage);
        case ColumnType::Memo: {
            if (bytes.empty()) return std::u16string();
            const Bytes stored = ReadLongValue(pages, format, bytes, objectName);
            return DecodeText(stored, format, column.codePage);
        }
        case ColumnType::Ole: {
            if (bytes.empty()) return Bytes();
            return ReadLongValue(pages, format, bytes, objectName);
        }
        case ColumnType::Binary:
        default: return Bytes(bytes.begin(), bytes.end());
    }
}

std::vector<Value> DecodeRow(const TableDef& table, const Format& format, std::span<const uint8_t> row,
                             PageSource& pages, PageNumber page) {
    static const std::string kUnnamed;
    const RowParser parser(table, format, row, kUnnamed, &pages, page);
    RowShape shape;
    parser.Shape(shape);
    // Every span is checked before any value is decoded, so that a damaged
    // row reports its layout fault first.
    const size_t count = table.columns.size();
    std::array<ColumnSpan, kInlineSpans> inlineSpans;
    std::vector<ColumnSpan> wideSpans;
    ColumnSpan* spans = inlineSpans.data();
    if (count > inlineSpans.size()) {
        wideSpans.resize(count);
        spans = wideSpans.data();
    }
    for (size_t i = 0; i < count; ++i) spans[i] = parser.SpanOf(table.columns[i], shape);
    std::vector<Value> values(table.columns.size());
    // The column's full name is only needed by a message or a long-value
    // read; build it for those alone, not for every value of every row.
    std::optional<std::string> object;
    const auto nameOf = [&](const ColumnDef& c) {
        if (!object) object = TableObjectName(table.name, table.tdefPage);
        return *object + "第 " + std::to_string(page) + " 页中的列“" + ToUtf8(c.name) + "”";
    };
    for (size_t i = 0; i < count; ++i) {
        const ColumnDef& c = table.columns[i];
        const ColumnSpan& s = spans[i];
        if (c.IsBoolean()) {
            // A boolean has no null state; a row older than the column reads as null.
            if (c.number < shape.columnCount) values[i] = s.present;
            continue;
        }
        if (!s.present) continue;
        const std::span<const uint8_t> bytes = row.subspan(s.start, s.length);
        values[i] = DecodeColumnValue(c, format, bytes, pages, NeedsName(c, bytes) ? nameOf(c) : kUnnamed);
    }
    return values;
}

}  // namespace jet
