#include "jet/rows/row_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/coding/scalar_codec.h"
#include "jet/coding/text_codec.h"
#include "jet/coding/text_writer.h"
#include "jet/rows/column_limits.h"

namespace jet {
namespace {

constexpr size_t kField = data_page::RowFieldSize(JetVersion::Jet4);

// Points into the variant without copying; null on a type mismatch, which callers turn into a
// Fail.
template <typename T>
const T* As(const Value& v) {
    return std::get_if<T>(&v);
}

std::string ColumnName(const ColumnDef& c) { return ToUtf8(c.name); }

// Writes a fixed-width number or date straight into its slot of the row when
// the value has the column's type and fits; returns false to leave anything
// else (a mismatch, a type with its own rules) to the general path and its
// messages.
bool StoreFixedScalar(const ColumnDef& c, const Value& v, uint8_t* at) {
    if (c.type == ColumnType::Guid || c.type == ColumnType::Numeric) return false;
    const size_t width = FixedValueSize(c.type);
    // `at` carries no length, so this check is what keeps the write inside the column's own slot.
    if (width == 0 || width > c.length) return false;
    return EncodeScalar(c.type, v, std::span<uint8_t>(at, width)) != 0;
}

}  // namespace

MemoStorage PlanMemoStorage(const ColumnDef& column, std::u16string_view text, size_t inlineBudget) {
    // Access decides the place by the length of the plain text, and only
    // then whether the bytes are compressed there.
    const size_t plainSize = text.size() * 2;
    if (plainSize <= kMaxInlineLongValue) {
        Bytes stored = EncodeJet4Text(text, TextCompression::Memo);
        // A short memo in a crowded row is not an error: it falls through to a page of its own,
        // encoded again under the column's compression setting.
        if (stored.size() + long_value::kDescriptorSize <= inlineBudget) return {LongValueForm::Inline, std::move(stored)};
    }
    if (plainSize <= kMaxSingleRowLongValue)
        return {LongValueForm::SinglePage, EncodeJet4Text(text, column.AllowsCompressedUnicode() ? TextCompression::Memo : TextCompression::Never)};
    return {LongValueForm::Chain, EncodeUtf16Le(text)};
}

// Has to use the same limit as PlanMemoStorage; text exactly at the limit still fits a single row.
bool MemoStoredAsChain(std::u16string_view text) { return text.size() * 2 > kMaxSingleRowLongValue; }

RowWriter::RowWriter(const TableDef& table, LongValueWriter& longValues, uint32_t tableKey)
    : table_(table), longValues_(longValues), tableKey_(tableKey) {
    // The area ends where the furthest column ends: columns at offset 0, length 4 and offset 4,
    // length 8 give 12. Booleans take no room because their value is a null mask bit.
    for (const ColumnDef& c : table_.columns)
        if (c.IsFixed() && !c.IsBoolean())
            fixedAreaSize_ = std::max<size_t>(fixedAreaSize_, size_t{c.fixedOffset} + c.length);
}

// Never returns, so callers dereference the checked pointer right after it.
void RowWriter::Fail(const ColumnDef& column, const std::string& why) const {
    throw Error(ErrorKind::InvalidArgument, "表“" + ToUtf8(table_.name) + "”的列“" + ColumnName(column) + "”" + why);
}

Bytes RowWriter::EncodeLongValue(const ColumnDef& column, const Value& value, size_t inlineBudget) {
    const uint64_t key = LongValueKey(tableKey_, column.number);
    if (column.type == ColumnType::Memo) {
        const auto* text = As<std::u16string>(value);
        if (!text) Fail(column, "的值应为文本");
        MemoStorage memo = PlanMemoStorage(column, *text, inlineBudget);
        if (memo.form == LongValueForm::Inline) return InlineLongValue(memo.bytes);
        return longValues_.Store(key, memo.bytes, memo.form);
    }
    const auto* bytes = As<Bytes>(value);
    if (!bytes) Fail(column, "的值应为二进制数据");
    if (bytes->size() <= kMaxInlineLongValue && bytes->size() + 12 <= inlineBudget) return InlineLongValue(*bytes);
    return longValues_.Store(key, *bytes, OutOfRowFormFor(bytes->size()));
}

void RowWriter::SetVarField(const ColumnDef& column, std::span<const uint8_t> field) {
    if (column.varIndex >= varFields_.size()) Fail(column, "的变长序号无效");
    VarField& slot = varFields_[column.varIndex];
    // The slot's old size is already in the total, so the subtraction cannot wrap. If a slot is
    // set twice, the later field wins and the earlier bytes stay in varData_ unreferenced.
    varBytes_ = varBytes_ - slot.size + field.size();
    slot = {varData_.size(), field.size()};
    varData_.insert(varData_.end(), field.begin(), field.end());
}

Bytes RowWriter::Pack(std::span<const Value> values) {
    const auto& columns = table_.columns;
    if (values.size() != columns.size())
        throw Error(ErrorKind::InvalidArgument, "表“" + ToUtf8(table_.name) + "”的记录列数不符");
    const size_t maxRow = data_page::MaxRowSize(JetVersion::Jet4);
    const size_t columnCount = table_.maxColumns;
    const size_t nullMaskSize = (columnCount + 7) / 8;
    const size_t varCount = table_.varColumnCount;

    nullMask_.assign(nullMaskSize, 0);
    fixed_.clear();
    AppendLe(fixed_, columnCount, kField);
    fixed_.resize(kField + fixedAreaSize_, 0);
    varData_.clear();
    varFields_.assign(varCount, VarField{});
    varBytes_ = 0;
    longValueColumns_.clear();

    // Var-area fields by slot; long values are encoded last so that they
    // know how much room the rest of the row leaves for inline data.
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        const Value& v = values[i];
        if (c.IsBoolean()) {
            const auto* b = As<bool>(v);
            if (!b && !IsNull(v)) Fail(c, "的值应为是/否");
            if (b && *b) nullMask_[c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
            continue;
        }
        if (IsNull(v)) continue;
        nullMask_[c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
        if (c.IsLongValue()) {
            longValueColumns_.push_back(i);
            continue;
        }
        if (c.IsFixed() && StoreFixedScalar(c, v, fixed_.data() + kField + c.fixedOffset)) continue;
        field_.clear();
        if (c.type == ColumnType::Text) {
            const auto* text = As<std::u16string>(v);
            if (!text) Fail(c, "的值应为文本");
            if (const auto tooLong = ValueTooLong(c, JetVersion::Jet4, v)) Fail(c, *tooLong);
            AppendJet4Text(field_, *text,
                           c.AllowsCompressedUnicode() && !c.IsFixed() ? TextCompression::TextColumn : TextCompression::Never);
            if (c.IsFixed())
                while (field_.size() + 2 <= c.length) field_.insert(field_.end(), {0x20, 0x00});
        } else if (c.type == ColumnType::Binary || static_cast<uint8_t>(c.type) == 0x0D ||
                   static_cast<uint8_t>(c.type) == 0x0E || static_cast<uint8_t>(c.type) == 0x11) {
            const auto* b = As<Bytes>(v);
            if (!b) Fail(c, "的值应为二进制数据");
            if (const auto tooLong = ValueTooLong(c, JetVersion::Jet4, v)) Fail(c, *tooLong);
            field_.assign(b->begin(), b->end());
            if (c.IsFixed()) field_.resize(c.length, 0);
        } else {
            if (!AppendScalar(field_, c.type, v)) Fail(c, "的值类型不符");
        }
        if (c.IsFixed()) {
            if (field_.size() > c.length) Fail(c, "的值超过列长度");
            std::copy(field_.begin(), field_.end(), fixed_.begin() + static_cast<std::ptrdiff_t>(kField + c.fixedOffset));
        } else {
            SetVarField(c, field_);
        }
    }

    const auto currentSize = [&] {
        size_t size = fixed_.size() + nullMaskSize;
        if (varCount > 0) size += kField * (varCount + 2) + varBytes_;
        return size;
    };
    size_t pendingDescriptors = 12 * longValueColumns_.size();
    for (size_t i : longValueColumns_) {
        const ColumnDef& c = columns[i];
        pendingDescriptors -= 12;
        const size_t used = currentSize() + pendingDescriptors;
        const size_t budget = used < maxRow ? maxRow - used : 0;
        if (c.varIndex >= varCount) Fail(c, "的变长序号无效");
        SetVarField(c, EncodeLongValue(c, values[i], budget));
    }

    Bytes row;
    row.reserve(currentSize());  // the row's final size: its only allocation
    row.insert(row.end(), fixed_.begin(), fixed_.end());
    if (varCount > 0) {
        // Fields in slot order; offsets are written last slot first.
        for (const VarField& f : varFields_) {
            const auto from = varData_.begin() + static_cast<std::ptrdiff_t>(f.offset);
            row.insert(row.end(), from, from + static_cast<std::ptrdiff_t>(f.size));
        }
        AppendLe(row, row.size(), kField);  // eod
        size_t offset = row.size() - kField;
        for (size_t s = varCount; s-- > 0;) {
            offset -= varFields_[s].size;
            AppendLe(row, offset, kField);
        }
        AppendLe(row, varCount, kField);
    }
    row.insert(row.end(), nullMask_.begin(), nullMask_.end());
    if (row.size() > maxRow)
        throw Error(ErrorKind::InvalidArgument, "表“" + ToUtf8(table_.name) + "”的一条记录超过 " +
                                                    std::to_string(maxRow) + " 字节");
    return row;
}

}  // namespace jet
