#pragma once
// Fixed-width scalar values and their stored bytes, both directions: Byte,
// Integer, Long, Currency, Single, Double, Date/Time, Replication ID and
// Decimal, as rows and property blobs hold them (little-endian; a Decimal is
// a sign byte and four little-endian words, most significant first, the top
// one zero). Text is in text_codec.h / text_writer.h; booleans live in a
// row's null mask and a property's single byte, so each caller keeps those.
#include <optional>
#include <span>

#include "jet/core/value.h"
#include "jet/format/column_type.h"

namespace jet {

// The largest FixedValueSize of a scalar type (Decimal).
inline constexpr size_t kMaxScalarSize = 17;

// The column type whose stored form a value of this kind takes; nullopt for
// nulls, booleans, text and bytes.
std::optional<ColumnType> ScalarTypeOf(const Value& value);

// Writes `value` in the stored form of `type` to the start of `out` (room
// for FixedValueSize(type) bytes) and returns the bytes written; 0 when the
// value is not of that type's kind (a Long column takes an int32_t only), or
// `type` is no fixed-width scalar.
size_t EncodeScalar(ColumnType type, const Value& value, std::span<uint8_t> out);

// The same bytes appended to `out`; false (nothing appended) where
// EncodeScalar writes nothing.
bool AppendScalar(Bytes& out, ColumnType type, const Value& value);

// Whether a stored Decimal fits the 96 bits a value holds (its top word is zero).
bool DecimalFits(std::span<const uint8_t> stored);

// The value stored in `bytes` (at least FixedValueSize(type) of them) for a
// fixed-width scalar type; a Decimal takes `scale` from its column and only
// its low 96 bits (see DecimalFits).
Value DecodeScalar(ColumnType type, std::span<const uint8_t> bytes, uint8_t scale = 0);

}  // namespace jet
