#pragma once
// The two masks of page 0, each an XOR and so the same in both directions:
// the RC4 keystream over the header's masked region, and the pattern the
// password field is XORed with (a Jet 4 file's whole creation day, repeated;
// nothing in Jet 3). The header reader removes them, the header writer puts
// them on.
#include <array>
#include <cstdint>
#include <span>

#include "jet/format/jet_version.h"

namespace jet {

// XORs the masked region of page 0 (`page0` from its first byte, long
// enough to hold the region) with the header keystream: masks a plain header,
// unmasks a stored one.
void ToggleHeaderMask(std::span<uint8_t> page0, JetVersion version);

// The 4-byte pattern that repeats over the password field: the little-endian
// int32 of the creation date's whole days (0 for a date that is not finite or
// does not fit), all zero in Jet 3. An empty password is stored as the
// pattern itself.
std::array<uint8_t, 4> PasswordMask(JetVersion version, double creationDate);

}  // namespace jet
