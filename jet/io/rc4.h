#pragma once
// RC4 keystream, used both for the page-0 header mask and for encoded pages.
#include <cstdint>
#include <span>

namespace jet {

// XORs data in place with the RC4 keystream of key.
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data);

}  // namespace jet
