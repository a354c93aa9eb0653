#pragma once
// Which Jet file format a database uses, and the few facts every layer needs
// to interpret its pages.
#include <cstddef>
#include <cstdint>

namespace jet {

enum class JetVersion : uint8_t {
    Jet3,  // Access 97: 2 KB pages, text in the database code page
    Jet4,  // Access 2000-2003: 4 KB pages, UTF-16 text
};

inline constexpr size_t kJet3PageSize = 2048;
inline constexpr size_t kJet4PageSize = 4096;

inline constexpr size_t PageSizeOf(JetVersion v) { return v == JetVersion::Jet3 ? kJet3PageSize : kJet4PageSize; }

// What a layer above the page file needs to decode structures.
struct Format {
    JetVersion version = JetVersion::Jet4;
    size_t pageSize = kJet4PageSize;
    uint16_t codePage = 1252;  // text code page of a Jet 3 database (also stored by Jet 4)

    bool IsJet3() const { return version == JetVersion::Jet3; }
};

}  // namespace jet
