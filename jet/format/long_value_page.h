#pragma once
// Layout of long values (memo, OLE): the in-row descriptor and LVAL pages.
#include <array>
#include <cstddef>
#include <cstdint>

namespace jet::long_value {

// 12-byte descriptor in the row's variable area.
inline constexpr size_t kDescriptorSize = 12;
inline constexpr size_t kLength = 0;         // u32; low 30 bits = length
inline constexpr uint32_t kLengthMask = 0x3FFFFFFF;
inline constexpr uint8_t kInlineFlag = 0x80;       // in byte 3: data follows the descriptor
inline constexpr uint8_t kSinglePageFlag = 0x40;   // in byte 3: one LVAL row holds the value
inline constexpr size_t kPointer = 4;        // u32 row pointer to the LVAL row
inline constexpr size_t kChainStamp = 8;     // u32, Jet 4 chains: equals bytes 8-11 of the first chain page

// LVAL page: a data page whose owner field holds 'LVAL'.
inline constexpr std::array<uint8_t, 4> kOwnerTag{'L', 'V', 'A', 'L'};
// Chain chunk row: [next row pointer:4][data...]; a zero pointer ends the chain.
inline constexpr size_t kChunkHeader = 4;
inline constexpr size_t MaxChunkRow(size_t pageSize) { return pageSize == 2048 ? 2036 : 4076; }

// No long value is longer than the length field allows.
inline constexpr uint32_t kMaxLength = kLengthMask;

}  // namespace jet::long_value
