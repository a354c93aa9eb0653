#pragma once
// What a CompactDatabase call asks for, read from its two connection strings.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct SortOrder {
    uint16_t lcid;
    uint16_t codePage;
};

inline constexpr SortOrder kChinesePrc{0x0804, 936};
inline constexpr SortOrder kGeneral{0x0409, 1252};

struct CompactRequest {
    std::u16string sourcePath;
    std::u16string destinationPath;
    SortOrder sortOrder = kGeneral;
};

// Parses both strings by the OLE DB rules. The provider must be the Jet 4.0
// OLE DB provider and Data Source is required on both ends; on the
// destination, "Jet OLEDB:Engine Type" must be 5 (Jet 4.x, also the default)
// and "Locale Identifier" picks the sort order (General when absent). Raises
// EngineFailure with E_INVALIDARG and a description of what is wrong.
CompactRequest ParseCompactRequest(std::u16string_view sourceConnection,
                                   std::u16string_view destinationConnection);

}  // namespace engine
