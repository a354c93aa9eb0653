#pragma once
#include <cstdint>

namespace jet {

// Column type codes as stored in a table definition's column descriptor.
enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,   // 16-bit
    Long = 0x04,      // 32-bit
    Currency = 0x05,  // 64-bit, scaled by 10^4
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,      // replication ID
    Numeric = 0x10,   // decimal
};

// Bytes a value of this type takes in a row's fixed area; 0 for types whose
// length is the column's own (text, binary, long values) and for booleans,
// whose value is their bit in the null mask.
inline constexpr uint16_t FixedValueSize(ColumnType type) {
    switch (type) {
        case ColumnType::Byte: return 1;
        case ColumnType::Integer: return 2;
        case ColumnType::Long: return 4;
        case ColumnType::Currency: return 8;
        case ColumnType::Single: return 4;
        case ColumnType::Double: return 8;
        case ColumnType::DateTime: return 8;
        case ColumnType::Guid: return 16;
        case ColumnType::Numeric: return 17;
        default: return 0;
    }
}

}  // namespace jet
