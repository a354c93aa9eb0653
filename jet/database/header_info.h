#pragma once
// What page 0 says about a database.
#include <array>
#include <cstddef>
#include <span>
#include <cstdint>

#include "jet/core/value.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"

namespace jet {

struct HeaderInfo {
    JetVersion version = JetVersion::Jet4;
    uint8_t versionByte = 1;        // stored value at 0x14
    size_t pageSize = kJet4PageSize;
    uint16_t codePage = 0;
    uint16_t sortLangId = 0;        // database sort order LCID (Jet 3 0x3A, Jet 4 0x6E)
    uint8_t sortId = 0;             // Jet 4
    uint8_t sortVersion = 0;        // Jet 4 (0 = General legacy)
    double creationDate = 0;        // Jet 4: OLE date (days since 1899-12-30)
    std::array<uint8_t, 8> creationDateBytes{};
    uint32_t engineBuild = 0;       // Jet 4 0x6A
    uint32_t databaseKey = 0;       // nonzero = pages after 0 are RC4-encoded
    bool hasPassword = false;
    // TDEF pages of the four Jet system tables. The first is MSysObjects; the
    // others are not in a fixed order (Jet 3 files put MSysQueries at 5 and
    // MSysRelationships at 4), so look them up by name in MSysObjects.
    std::array<PageNumber, 4> systemTablePages{2, 3, 4, 5};
    Bytes page0;                    // page 0 with the masked region unmasked

    bool IsEncoded() const { return databaseKey != 0; }
};

// Parses page 0 bytes (at least the header region). Throws Error(NotJet) for a
// file that is not a Jet database, Error(AceFormat) for Access 2007+ files,
// Error(Damaged) for a Jet header too short to hold its fields. Does not
// refuse passwords: Database::Open does.
HeaderInfo ParseHeaderPage(std::span<const uint8_t> page0, const std::string& fileName);

// Whether a file's first bytes are those of an Access database of any
// version (Jet 3, Jet 4 or ACE), whatever its name: for picking databases
// out of a folder. Password and damage are found only by opening it.
bool HasAccessHeader(std::span<const uint8_t> firstBytes);
inline constexpr size_t kAccessHeaderBytes = 0x15;  // up to the version byte

}  // namespace jet
