#pragma once
// Storage form of the built-in 2052 ideograph codes (generated source).
#include <cstddef>
#include <cstdint>

namespace jet::keys::detail {

struct PrcBuiltinCode {
    uint16_t ch;
    uint16_t code;
};

extern const PrcBuiltinCode kPrcBuiltinCodes[];
extern const std::size_t kPrcBuiltinCodeCount;

}  // namespace jet::keys::detail
