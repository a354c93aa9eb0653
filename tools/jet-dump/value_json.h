#pragma once
// The dump's canonical form of each cell value: the conventions of the
// JavaScript reader's dump, so that the two compare directly. Dates are ISO-8601
// UTC with milliseconds, currency and decimal are decimal strings, binary and
// OLE lower-case hex, replication IDs GUID strings, text and memo strings.
#include <cstdint>
#include <string>

#include "jet/core/value.h"
#include "jet/format/column_type.h"
#include "tools/jet-dump/json_writer.h"

namespace jetdump {

// The JavaScript reader's name for a column type ("long", "text", ...);
// codes it has no name for become "unknown-0xNN".
std::string ColumnTypeName(jet::ColumnType type);

// A Jet date (days since 1899-12-30, the fraction being the time of day, which
// for days before that date counts forward from midnight) as
// "YYYY-MM-DDTHH:MM:SS.mmmZ"; "InvalidDate" outside JavaScript's date range.
std::string JetDateToIso(double days);
// Milliseconds since 1970-01-01 as ISO-8601 UTC (extended +/-YYYYYY years
// outside 0..9999).
std::string UnixMillisToIso(int64_t millis);

std::string CurrencyToString(int64_t units);       // "-12.3400": four decimals
std::string DecimalToString(const jet::Decimal& value);  // at least one digit before the point
std::string GuidToString(const jet::Guid& value);  // "0f1e2d3c-...", byte order as the JS reader shows it
std::string HexString(const jet::Bytes& bytes);

// Writes one cell.
void WriteValue(JsonWriter& out, const jet::Value& value);

}  // namespace jetdump
