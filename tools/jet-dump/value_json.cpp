/*
 * Turns engine values into the JSON forms used by the dump. WriteValue chooses by the type held in
 * the variant: nulls, booleans, integers and finite floating-point numbers become bare literals,
 * and the rest become strings made by the helpers here, which keeps currency and decimal digits
 * exact. A date goes through JetDateToIso, which converts Jet days to milliseconds since 1970,
 * then UnixMillisToIso, which splits off the time of day, and CivilFromDays, which finds the
 * calendar date.
 */
#include "tools/jet-dump/value_json.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace jetdump {
namespace {

constexpr double kMillisPerDay = 86400000.0;
constexpr double kJetDayOfUnixEpoch = 25569.0;  // 1970-01-01 as a Jet day number
constexpr double kMaxJsMillis = 8.64e15;        // JavaScript's date range, either side of 1970

// JavaScript's Math.round: nearest integer, halves toward +infinity.
double JsRound(double x) {
    // Differs from std::round for negative halves: -2.5 has floor -3 and a difference of 0.5, so
    // the result is -2, not -3.
    const double down = std::floor(x);
    return x - down >= 0.5 ? down + 1 : down;
}

// Days since 1970-01-01 to a proleptic Gregorian date (400-year eras).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Counting years from March puts the leap day at the end of the year, so month lengths before
    // it do not depend on leap years.
    days += 719468;  // shift the epoch to 0000-03-01
    // Integer division truncates toward zero, so negative days are lowered first to round down: -1
    // becomes -146097 / 146097 = -1, the era before.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460 is the last day of the fourth year:
    // 1460 - 1 = 1459 gives year 3, where 1460 / 365 would already give 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat as 31, 30, 31, 30, 31, which is 153 days in five months.
    // Day 30 gives 152 / 153 = 0 (March 31) and day 31 gives 157 / 153 = 1 (April 1).
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;  // 0 = March
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string ColumnTypeName(jet::ColumnType type) {
    switch (type) {
        case jet::ColumnType::Boolean: return "boolean";
        case jet::ColumnType::Byte: return "byte";
        case jet::ColumnType::Integer: return "integer";
        case jet::ColumnType::Long: return "long";
        case jet::ColumnType::Currency: return "currency";
        case jet::ColumnType::Single: return "float";
        case jet::ColumnType::Double: return "double";
        case jet::ColumnType::DateTime: return "datetime";
        case jet::ColumnType::Binary: return "binary";
        case jet::ColumnType::Text: return "text";
        case jet::ColumnType::Ole: return "ole";
        case jet::ColumnType::Memo: return "memo";
        case jet::ColumnType::Guid: return "repid";
        case jet::ColumnType::Numeric: return "numeric";
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "unknown-0x%02x", static_cast<unsigned>(type));
    return buf;
}

std::string UnixMillisToIso(int64_t millis) {
    int64_t days = millis / 86400000;
    int64_t rest = millis % 86400000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1 ms,
    // days = 0 and rest = -1 become day -1 and 86399999, or 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char yearText[32];
    // Years outside four digits take a sign and six digits, as in JavaScript's toISOString: 10000
    // is written as +010000.
    if (year >= 0 && year <= 9999) {
        std::snprintf(yearText, sizeof yearText, "%04lld", static_cast<long long>(year));
    } else {
        std::snprintf(yearText, sizeof yearText, "%c%06lld", year < 0 ? '-' : '+',
                      static_cast<long long>(year < 0 ? -year : year));
    }
    const auto ms = static_cast<unsigned>(rest);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s-%02u-%02uT%02u:%02u:%02u.%03uZ", yearText, month, day, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string JetDateToIso(double days) {
    if (!std::isfinite(days)) return "InvalidDate";
    double millis = 0;
    if (days >= 0) {
        // Evaluated exactly as the JavaScript reader does, so both agree to the millisecond.
        millis = JsRound((days - kJetDayOfUnixEpoch) * 86400 * 1000);
    } else {
        // Before 1899-12-30 the day counts backwards but the time forwards.
        const double whole = std::trunc(days);
        // The fraction is added to the whole day, not subtracted: -1.25 is day -1 plus a quarter
        // day, 1899-12-29 at 06:00.
        millis = JsRound((whole - kJetDayOfUnixEpoch) * 86400 * 1000) + JsRound((whole - days) * kMillisPerDay);
    }
    // A huge finite day number can overflow to infinity above. It has to be refused before the
    // cast, which is undefined for values int64_t cannot hold.
    if (!(std::fabs(millis) <= kMaxJsMillis)) return "InvalidDate";
    return UnixMillisToIso(static_cast<int64_t>(millis));
}

std::string CurrencyToString(int64_t units) {
    const bool negative = units < 0;
    // Negating as unsigned also works for the lowest int64_t, whose positive value does not fit
    // the signed type. The sign is printed separately so that it survives a zero whole part: -5000
    // gives "-0.5000".
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return buf;
}

std::string DecimalToString(const jet::Decimal& value) {
    // Repeated division of the 96-bit magnitude by ten, most significant word first.
    std::array<uint32_t, 3> words{value.magnitude[2], value.magnitude[1], value.magnitude[0]};
    std::string reversed;
    bool nonZero = true;
    // Each pass yields one decimal digit, lowest first, and stops once the quotient is zero. The
    // first pass runs regardless, so a zero magnitude still gives "0".
    while (nonZero) {
        uint64_t remainder = 0;
        nonZero = false;
        for (uint32_t& w : words) {
            // The remainder is below 10, so current / 10 fits in 32 bits again.
            const uint64_t current = (remainder << 32) | w;
            w = static_cast<uint32_t>(current / 10);
            remainder = current % 10;
            nonZero = nonZero || w != 0;
        }
        reversed.push_back(static_cast<char>('0' + remainder));
    }
    while (reversed.size() < static_cast<size_t>(value.scale) + 1) reversed.push_back('0');
    std::string out = value.negative ? "-" : "";
    for (size_t i = reversed.size(); i-- > 0;) {
        out.push_back(reversed[i]);
        // The padding above guarantees a digit before the point: magnitude 5 with scale 2 is held
        // as "500" and comes out as "0.05". With scale 0 no point is written.
        if (i == value.scale && i != 0) out.push_back('.');
    }
    return out;
}

std::string GuidToString(const jet::Guid& value) {
    const auto& b = value.bytes;
    char buf[40];
    // The first three groups are stored little-endian, so their bytes are printed in reverse; the
    // last eight keep their order.
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

std::string HexString(const jet::Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

void WriteValue(JsonWriter& out, const jet::Value& value) {
    // Each type the variant can hold needs a branch. One without would compile but write nothing,
    // leaving its key without a value, and the next Key or EndObject would throw.
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, jet::Null>) {
                out.Null();
            } else if constexpr (std::is_same_v<T, bool>) {
                out.Bool(v);
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                                 std::is_same_v<T, int32_t>) {
                out.Integer(v);
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // Widening a float is exact but shows its binary value: 0.1f is written as
                // 0.10000000149011612. NaN and infinities come out as strings.
                out.Number(static_cast<double>(v));
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                out.String(CurrencyToString(v.units));
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                out.String(JetDateToIso(v.days));
            } else if constexpr (std::is_same_v<T, jet::Bytes>) {
                out.String(HexString(v));
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                out.String(std::u16string_view(v));
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                out.String(GuidToString(v));
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                out.String(DecimalToString(v));
            }
        },
        value);
}

}  // namespace jetdump
