/*
 * Converts a cell value to and from its stored bytes by switching on the column type. Encoding
 * demands that the variant holds exactly the alternative the type takes and answers a mismatch
 * with length 0 instead of converting; AppendScalar goes through EncodeScalar and so follows the
 * same rule. Decoding reports no failure: the caller must supply enough bytes and, for a Decimal,
 * ask DecimalFits first, since the top word is dropped unread. Nothing is kept between calls.
 */
#include "jet/coding/scalar_codec.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "jet/format/byte_order.h"

namespace jet {
namespace {

// Decimal: sign byte, then the 128-bit magnitude as four little-endian words
// from the most significant one down.
constexpr size_t kDecimalSign = 0;
// The four words start at offsets 1, 5, 9 and 13, which makes 17 bytes with the sign.
constexpr size_t kDecimalTopWord = 1;
constexpr uint8_t kDecimalNegative = 0x80;

// The scale is not written, because the stored form has no place for it; DecodeScalar gets it back
// as an argument.
size_t EncodeDecimal(const Decimal& d, std::span<uint8_t> out) {
    out[kDecimalSign] = d.negative ? kDecimalNegative : 0x00;
    PutLe32(out, kDecimalTopWord, 0);
    // The value keeps its least significant word first, the stored form last: w = 0 goes to offset
    // 13, w = 1 to 9 and w = 2 to 5.
    for (size_t w = 0; w < 3; ++w) PutLe32(out, kDecimalTopWord + 4 * (3 - w), d.magnitude[w]);
    return FixedValueSize(ColumnType::Numeric);
}

// Null when the variant holds another alternative, even a narrower integer that would fit.
template <typename T>
const T* As(const Value& v) {
    return std::get_if<T>(&v);
}

}  // namespace

std::optional<ColumnType> ScalarTypeOf(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::optional<ColumnType> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, uint8_t>) return ColumnType::Byte;
            else if constexpr (std::is_same_v<T, int16_t>) return ColumnType::Integer;
            else if constexpr (std::is_same_v<T, int32_t>) return ColumnType::Long;
            else if constexpr (std::is_same_v<T, Currency>) return ColumnType::Currency;
            else if constexpr (std::is_same_v<T, float>) return ColumnType::Single;
            else if constexpr (std::is_same_v<T, double>) return ColumnType::Double;
            else if constexpr (std::is_same_v<T, DateTime>) return ColumnType::DateTime;
            else if constexpr (std::is_same_v<T, Guid>) return ColumnType::Guid;
            else if constexpr (std::is_same_v<T, Decimal>) return ColumnType::Numeric;
            else return std::nullopt;
        },
        value);
}

size_t EncodeScalar(ColumnType type, const Value& value, std::span<uint8_t> out) {
    switch (type) {
        case ColumnType::Byte:
            // The comma expression stores first and then yields the byte count.
            if (auto p = As<uint8_t>(value)) return out[0] = *p, 1;
            return 0;
        case ColumnType::Integer:
            if (auto p = As<int16_t>(value)) return PutLe16(out, 0, static_cast<uint16_t>(*p)), 2;
            return 0;
        case ColumnType::Long:
            if (auto p = As<int32_t>(value)) return PutLe32(out, 0, static_cast<uint32_t>(*p)), 4;
            return 0;
        case ColumnType::Currency:
            if (auto p = As<Currency>(value)) return PutLe64(out, 0, static_cast<uint64_t>(p->units)), 8;
            return 0;
        case ColumnType::Single:
            // The bit pattern is copied, not the number converted, so negative zero keeps its
            // sign.
            if (auto p = As<float>(value)) return PutLe32(out, 0, std::bit_cast<uint32_t>(*p)), 4;
            return 0;
        case ColumnType::Double:
            if (auto p = As<double>(value)) return PutLe64(out, 0, std::bit_cast<uint64_t>(*p)), 8;
            return 0;
        case ColumnType::DateTime:
            if (auto p = As<DateTime>(value)) return PutLe64(out, 0, std::bit_cast<uint64_t>(p->days)), 8;
            return 0;
        case ColumnType::Guid:
            if (auto p = As<Guid>(value)) {
                std::memcpy(out.data(), p->bytes.data(), p->bytes.size());
                return p->bytes.size();
            }
            return 0;
        case ColumnType::Numeric:
            if (auto p = As<Decimal>(value)) return EncodeDecimal(*p, out);
            return 0;
        default:
            return 0;
    }
}

bool AppendScalar(Bytes& out, ColumnType type, const Value& value) {
    uint8_t bytes[kMaxScalarSize];
    // A mismatch gives n = 0, so the insert below adds an empty range and `out` stays as it was.
    const size_t n = EncodeScalar(type, value, bytes);
    out.insert(out.end(), bytes, bytes + n);
    return n != 0;
}

// Reads bytes 1 to 4, so `stored` must reach at least that far.
bool DecimalFits(std::span<const uint8_t> stored) { return Le32(stored, kDecimalTopWord) == 0; }

Value DecodeScalar(ColumnType type, std::span<const uint8_t> bytes, uint8_t scale) {
    switch (type) {
        case ColumnType::Byte: return bytes[0];
        // The cast restores the sign (FF FF becomes -1) and selects the int16_t alternative of the
        // variant.
        case ColumnType::Integer: return static_cast<int16_t>(Le16(bytes, 0));
        case ColumnType::Long: return static_cast<int32_t>(Le32(bytes, 0));
        case ColumnType::Currency: return Currency{static_cast<int64_t>(Le64(bytes, 0))};
        case ColumnType::Single: return std::bit_cast<float>(Le32(bytes, 0));
        case ColumnType::Double: return std::bit_cast<double>(Le64(bytes, 0));
        case ColumnType::DateTime: return DateTime{std::bit_cast<double>(Le64(bytes, 0))};
        case ColumnType::Guid: {
            Guid g;
            std::memcpy(g.bytes.data(), bytes.data(), g.bytes.size());
            return g;
        }
        case ColumnType::Numeric: {
            Decimal d;
            // Only the top bit of the sign byte counts; the other bits are ignored.
            d.negative = (bytes[kDecimalSign] & kDecimalNegative) != 0;
            d.scale = scale;
            d.magnitude = {Le32(bytes, 13), Le32(bytes, 9), Le32(bytes, 5)};
            return d;
        }
        // Types without a case here come back as a copy of all the bytes given, not as an error.
        default: return Bytes(bytes.begin(), bytes.end());
    }
}

}  // namespace jet
