#pragma once
// Page 0 of a new Jet 4 database.
#include <array>
#include <cstddef>
#include <cstdint>

#include "jet/core/value.h"

namespace jet {

// What a new database's header records. The defaults describe a Chinese PRC
// (2052) database; General (1033) pairs with code page 1252.
struct DatabaseSettings {
    uint16_t sortLangId = 2052;
    uint8_t sortId = 0;
    uint8_t sortVersion = 0;
    uint16_t codePage = 936;
    // The creation date exactly as stored (an OLE date double, little-endian).
    // It also seeds the password field and belongs with the catalog's SIDs.
    std::array<uint8_t, 8> creationDate{};
    uint32_t engineBuild = 0x21AA;
};

// The creation date bytes of an OLE date.
std::array<uint8_t, 8> CreationDateBytes(double oleDate);

// The finished page 0 (masked region already masked): no password, pages not
// encoded, system catalog tables at pages 2-5, global maps on page 1.
Bytes EncodeHeaderPage(const DatabaseSettings& settings, size_t pageSize);

}  // namespace jet
