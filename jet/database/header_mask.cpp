/*
 * Supplies page 0's two XOR masks: one is applied in place, the other returned for the caller to
 * apply.
 */
#include "jet/database/header_mask.h"

#include <cmath>

#include "jet/format/byte_order.h"
#include "jet/format/header_page.h"
#include "jet/io/rc4.h"

namespace jet {

void ToggleHeaderMask(std::span<uint8_t> page0, JetVersion version) {
    const size_t length = version == JetVersion::Jet3 ? header_page::kMaskLengthJet3 : header_page::kMaskLengthJet4;
    Rc4Apply(header_page::kMaskKey, page0.subspan(header_page::kMaskStart, length));
}

std::array<uint8_t, 4> PasswordMask(JetVersion version, double creationDate) {
    std::array<uint8_t, 4> mask{};
    if (version == JetVersion::Jet3) return mask;
    // Drops the time of day: 36526.75 gives day 36526 (0x8EAE), hence mask AE 8E 00 00.
    const double days = std::isfinite(creationDate) ? std::trunc(creationDate) : 0.0;
    // Casting an out-of-range double to int32_t is undefined, hence the test first.
    const auto day = days > 2147483647.0 || days < -2147483648.0 ? 0 : static_cast<int32_t>(days);
    PutLe32(mask, 0, static_cast<uint32_t>(day));
    return mask;
}

}  // namespace jet
