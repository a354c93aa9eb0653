#pragma once
// The engine's value type: one cell of a row, as the reader decodes it and
// as the key encoder and the writer consume it.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct Null {
    bool operator==(const Null&) const = default;
};

// Currency: the stored 64-bit integer, value = units / 10000.
struct Currency {
    int64_t units = 0;
    bool operator==(const Currency&) const = default;
};

// Date/time: days since 1899-12-30 with the time as the fraction, as stored.
struct DateTime {
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

// Replication ID: the 16 bytes in stored order.
struct Guid {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
};

// Decimal: 96-bit unsigned magnitude (three 32-bit words, least significant
// first), a sign and the column's scale.
struct Decimal {
    std::array<uint32_t, 3> magnitude{};
    bool negative = false;
    uint8_t scale = 0;
    bool operator==(const Decimal&) const = default;
};

using Bytes = std::vector<uint8_t>;

// Text and memo are UTF-16. Binary and OLE are Bytes.
using Value = std::variant<Null, bool, uint8_t, int16_t, int32_t, Currency, float, double,
                           DateTime, Bytes, std::u16string, Guid, Decimal>;

inline bool IsNull(const Value& v) { return std::holds_alternative<Null>(v); }

}  // namespace jet
