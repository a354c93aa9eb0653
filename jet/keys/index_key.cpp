/*
 * Turns column values into index key bytes meant for an unsigned byte-by-byte comparison.
 * EncodeIndexKey() appends the columns one after another, so an earlier column outweighs a later
 * one. AppendColumnKey() writes a prefix byte, then encodes the value by its type, mostly through
 * a helper; text goes to AppendTextKeyValue(), which also takes the ideograph codes. For
 * descending columns the helpers here use Invert() on the bytes from the position where their part
 * began.
 */
#include "jet/keys/index_key.h"

#include <bit>
#include <cstring>
#include <string>

#include "jet/core/error.h"
#include "jet/keys/text_key.h"

namespace jet::keys {
namespace {

// The prefix bytes place NULL: 00 comes before 7F in an ascending key, and FF comes after 80 in a
// descending one.
constexpr uint8_t kAscValue = 0x7F;
constexpr uint8_t kAscNull = 0x00;
constexpr uint8_t kDescValue = 0x80;
constexpr uint8_t kDescNull = 0xFF;
// Larger than the highest count, 8, so a value that goes on sorts after one that ends with the
// same full chunk. In a descending key that count is inverted to F7, and the plain 09 sorts before
// it.
constexpr uint8_t kBinaryMoreFollows = 0x09;
constexpr std::size_t kBinaryChunk = 8;

void Invert(Bytes& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

void PutBigEndian(uint64_t v, int bytes, Bytes& out) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Two's complement integers: big-endian with the sign bit flipped, so that
// unsigned byte order is numeric order.
void AppendSigned(int64_t v, int bytes, bool ascending, Bytes& out) {
    const std::size_t from = out.size();
    const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
    // As two bytes, -1 becomes 7F FF and 1 becomes 80 01. PutBigEndian() drops the sign-extended
    // high bytes of the 64-bit value.
    PutBigEndian(static_cast<uint64_t>(v) ^ sign, bytes, out);
    if (!ascending) Invert(out, from);
}

// IEEE numbers: positives get the sign bit set, negatives are inverted whole.
void AppendFloating(uint64_t bits, int bytes, bool ascending, Bytes& out) {
    const std::size_t from = out.size();
    const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
    const bool negative = (bits & sign) != 0;
    PutBigEndian(negative ? bits : bits ^ sign, bytes, out);
    // A descending negative would be inverted twice, so it is left as it is. Ascending, 1.0f gives
    // BF 80 00 00, -1.0f gives 40 7F FF FF and -2.0f gives 3F FF FF FF.
    if (negative == ascending) Invert(out, from);
}

// Binary data in 8-byte chunks, each followed by 09 when more data follows,
// else by the count of real bytes in it (the chunk zero-padded). A
// descending key inverts the data and the last count, never the 09 markers.
void AppendChunked(std::span<const uint8_t> data, bool ascending, Bytes& out) {
    std::size_t pos = 0;
    // The comparison is strict so that exactly 8 bytes form a last chunk with count 08. Ascending,
    // ten bytes give 8 bytes, 09, 2 bytes, six zeros and 02.
    while (data.size() - pos > kBinaryChunk) {
        const std::size_t from = out.size();
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + kBinaryChunk));
        if (!ascending) Invert(out, from);
        out.push_back(kBinaryMoreFollows);
        pos += kBinaryChunk;
    }
    const std::size_t rest = data.size() - pos;
    // True for empty data alone, which adds nothing after the caller's prefix byte.
    if (rest == 0) return;
    const std::size_t from = out.size();
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
    out.insert(out.end(), kBinaryChunk - rest, uint8_t{0});
    out.push_back(static_cast<uint8_t>(rest));
    if (!ascending) Invert(out, from);
}

// Stored replication IDs keep the first three groups little-endian; keys use
// the order of the written form {aabbccdd-eeff-gghh-...}.
std::array<uint8_t, 16> GuidKeyOrder(const Guid& g) {
    const auto& b = g.bytes;
    return {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
            b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

// Decimal: a sign byte and the 128-bit magnitude, big-endian. Jet 4 orders
// them with the legacy rule: the bytes are inverted when the sign and the
// direction agree, then the first byte becomes 00 (negative) or FF. (Jet 4
// is known to sort descending decimal indexes wrongly; this reproduces it.)
void AppendDecimal(const Decimal& d, bool ascending, Bytes& out) {
    const std::size_t from = out.size();
    out.push_back(d.negative ? 0x80 : 0x00);
    // Three 32-bit words of magnitude are used, so the top word of the 128 bits is zero. The
    // others go out from index 2 down, most significant first.
    PutBigEndian(0, 4, out);
    for (int w = 2; w >= 0; --w) PutBigEndian(d.magnitude[static_cast<std::size_t>(w)], 4, out);
    if (d.negative == ascending) Invert(out, from);
    // Has to follow the inversion, which would change it. Ascending, a magnitude of 1 gives FF,
    // fifteen 00 bytes and 01; its negative gives 00, fifteen FF bytes and FE.
    out[from] = d.negative ? 0x00 : 0xFF;
}

const char* TypeName(ColumnType t) {
    switch (t) {
        case ColumnType::Boolean: return "是/否";
        case ColumnType::Byte: return "字节";
        case ColumnType::Integer: return "整型";
        case ColumnType::Long: return "长整型";
        case ColumnType::Currency: return "货币";
        case ColumnType::Single: return "单精度型";
        case ColumnType::Double: return "双精度型";
        case ColumnType::DateTime: return "日期/时间";
        case ColumnType::Binary: return "二进制";
        case ColumnType::Text: return "文本";
        case ColumnType::Ole: return "OLE 对象";
        case ColumnType::Memo: return "备注";
        case ColumnType::Guid: return "同步复制 ID";
        case ColumnType::Numeric: return "小数";
    }
    return "未知";
}

template <typename T>
const T& Expect(const Value& v, ColumnType t) {
    // The reference points into v, so it must not outlive the value.
    if (const T* p = std::get_if<T>(&v)) return *p;
    throw Error(ErrorKind::InvalidArgument,
                std::string("索引列的值与列类型“") + TypeName(t) + "”不符");
}

}  // namespace

bool IsIndexableType(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Binary:
        case ColumnType::Text:
        case ColumnType::Memo:
        case ColumnType::Guid:
        case ColumnType::Numeric:
            return true;
        case ColumnType::Ole:
            return false;
    }
    return false;
}

// Appends one column's part to out. An exception may leave the prefix byte behind, so a caller
// that catches one must discard out.
void AppendColumnKey(const KeyColumn& column, const Value& value, Bytes& out,
                     const IdeographCodes& codes, MemoStorage memo) {
    const bool asc = column.ascending;
    const ColumnType t = column.type;
    if (!IsIndexableType(t))
        throw Error(ErrorKind::Unsupported,
                    std::string("“") + TypeName(t) + "”类型的列不能建立索引");
    // Such a memo adds no byte at all, not even the prefix; a NULL one goes on to the NULL byte
    // below.
    if (t == ColumnType::Memo && memo == MemoStorage::PageChain && !IsNull(value)) return;
    if (t == ColumnType::Boolean) {
        // A yes/no column is never NULL in a key: NULL counts as False.
        const bool truth = !IsNull(value) && Expect<bool>(value, t);
        out.push_back(asc ? kAscValue : kDescValue);
        // True sorts before False in an ascending key: True gives 00 and False gives FF, and a
        // descending key swaps them.
        out.push_back(truth == asc ? 0x00 : 0xFF);
        return;
    }
    if (IsNull(value)) {
        out.push_back(asc ? kAscNull : kDescNull);
        return;
    }
    out.push_back(asc ? kAscValue : kDescValue);
    switch (t) {
        case ColumnType::Byte:
            out.push_back(asc ? Expect<uint8_t>(value, t) : static_cast<uint8_t>(~Expect<uint8_t>(value, t)));
            break;
        case ColumnType::Integer:
            AppendSigned(Expect<int16_t>(value, t), 2, asc, out);
            break;
        case ColumnType::Long:
            AppendSigned(Expect<int32_t>(value, t), 4, asc, out);
            break;
        case ColumnType::Currency:
            AppendSigned(Expect<Currency>(value, t).units, 8, asc, out);
            break;
        case ColumnType::Single:
            AppendFloating(std::bit_cast<uint32_t>(Expect<float>(value, t)), 4, asc, out);
            break;
        case ColumnType::Double:
            AppendFloating(std::bit_cast<uint64_t>(Expect<double>(value, t)), 8, asc, out);
            break;
        case ColumnType::DateTime:
            AppendFloating(std::bit_cast<uint64_t>(Expect<DateTime>(value, t).days), 8, asc, out);
            break;
        case ColumnType::Binary:
            AppendChunked(Expect<Bytes>(value, t), asc, out);
            break;
        case ColumnType::Guid: {
            const auto ordered = GuidKeyOrder(Expect<Guid>(value, t));
            // In an ascending key the 16 bytes become 18: 8 bytes, 09, 8 bytes and the count 08.
            AppendChunked(ordered, asc, out);
            break;
        }
        case ColumnType::Numeric:
            AppendDecimal(Expect<Decimal>(value, t), asc, out);
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
            AppendTextKeyValue(Expect<std::u16string>(value, t), asc, column.sort, codes, out);
            break;
        case ColumnType::Boolean:
        case ColumnType::Ole:
            break;  // handled above
    }
}

void EncodeIndexKey(std::span<const KeyColumn> columns, std::span<const Value> values, Bytes& out,
                    const IdeographCodes& codes, std::span<const MemoStorage> memo) {
    if (columns.size() != values.size() || (!memo.empty() && memo.size() != columns.size()))
        throw Error(ErrorKind::InvalidArgument, "索引列数与值的个数不符");
    // Cleared after the count check, so a mismatch leaves the caller's buffer as it was.
    out.clear();
    // An empty memo span stands for InRowOrOnePage in every column; otherwise memo[i] belongs to
    // columns[i].
    for (std::size_t i = 0; i < columns.size(); ++i)
        AppendColumnKey(columns[i], values[i], out, codes,
                        memo.empty() ? MemoStorage::InRowOrOnePage : memo[i]);
}

Bytes EncodeIndexKey(std::span<const KeyColumn> columns, std::span<const Value> values,
                     const IdeographCodes& codes, std::span<const MemoStorage> memo) {
    Bytes out;
    EncodeIndexKey(columns, values, out, codes, memo);
    return out;
}

}  // namespace jet::keys
