#pragma once
// Short (2-byte) security ids in MSysObjects.Owner and MSysACEs.SID are
// stored XOR a per-file mask in Jet 4 (Jet 3 files use mask 0000). The
// engine's own account owns MSysObjects, so its stored owner reveals the
// mask. Long SIDs (group accounts) are stored as they are. The writing side
// is catalog::MaskedSid (catalog_writer.h).
#include <array>
#include <cstdint>

#include "jet/core/value.h"

namespace jet {

using ShortSid = std::array<uint8_t, 2>;

inline constexpr ShortSid kEngineSid{0x02, 0x03};  // owns the engine's catalog objects

// The mask, from the stored owner of the MSysObjects row; 0000 if that
// owner is not a short SID.
inline ShortSid SidMaskFrom(const Bytes& catalogOwner) {
    if (catalogOwner.size() != 2) return {0, 0};
    return {static_cast<uint8_t>(catalogOwner[0] ^ kEngineSid[0]),
            static_cast<uint8_t>(catalogOwner[1] ^ kEngineSid[1])};
}

}  // namespace jet
