#pragma once
// Text sort orders the key encoder knows, as stored in a column descriptor
// (LANGID and sort version).
#include <cstdint>

namespace jet::keys {

struct SortOrder {
    uint16_t lcid = 1033;
    uint8_t version = 0;
    bool operator==(const SortOrder&) const = default;
};

inline constexpr SortOrder kGeneralLegacy{1033, 0};
inline constexpr SortOrder kChinesePrc{2052, 0};

}  // namespace jet::keys
