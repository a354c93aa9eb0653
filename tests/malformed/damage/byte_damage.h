#pragma once
// Damage by changed bytes: a few bytes of one page of a kind (data, long
// value, index, definition, catalog), of the header inside and outside its
// masked area, and bytes flipped anywhere in the file.
#include "jet/format/jet_version.h"
#include "tests/malformed/damage/damage_source.h"

namespace malformed::damage {

// Four bytes of each chosen page set to chance values, one variant a page.
inline Variants BytesChangedIn(const Source& s, Dice& dice, const std::vector<PageNumber>& chosen) {
    Variants out;
    for (const PageNumber p : chosen) {
        Variant v = s.Copy(AllBut({p}));
        for (int i = 0; i < 4; ++i) v.bytes[size_t{p} * s.pageSize + dice.Below(s.pageSize)] = static_cast<uint8_t>(dice.Next());
        out.push_back(std::move(v));
    }
    return out;
}

inline Variants DataPageBytes(const Source& s, Dice& d) { return BytesChangedIn(s, d, Spread(Source::Keys(s.userDataPages))); }
inline Variants LongValuePageBytes(const Source& s, Dice& d) { return BytesChangedIn(s, d, Spread(s.allLongValuePages)); }
inline Variants IndexPageBytes(const Source& s, Dice& d) { return BytesChangedIn(s, d, Spread(s.indexPages)); }
inline Variants DefinitionPageBytes(const Source& s, Dice& d) { return BytesChangedIn(s, d, Spread(s.definitionPages)); }
inline Variants CatalogPageBytes(const Source& s, Dice& d) { return BytesChangedIn(s, d, Spread(s.catalogDataPages)); }

// The header's masked area (the database key, sort order, code page,
// password and creation date, stored XOR a fixed key stream).
inline constexpr size_t kMaskStart = 0x18;
inline size_t MaskLength(const jet::Database& db) { return db.Version() == jet::JetVersion::Jet3 ? 126 : 128; }

// Two variants, each with four bytes of the masked area changed.
inline Variants HeaderBytesInMask(const Source& s, Dice& dice) {
    Variants out;
    for (int variant = 0; variant < 2; ++variant) {
        Variant v = s.Copy(Everything());
        for (int i = 0; i < 4; ++i) v.bytes[kMaskStart + dice.Below(MaskLength(s.db))] ^= dice.NonZeroByte();
        out.push_back(std::move(v));
    }
    return out;
}

// The version byte, a byte of the engine's name, and four bytes after the
// masked area: each a variant.
inline Variants HeaderBytesOutsideMask(const Source& s, Dice& dice) {
    constexpr size_t kVersion = 0x14, kEngineName = 0x04, kEngineNameLength = 15;
    Variants out;
    Variant version = s.Copy(Everything());
    version.bytes[kVersion] ^= dice.NonZeroByte();
    out.push_back(std::move(version));
    Variant name = s.Copy(Everything());
    name.bytes[kEngineName + dice.Below(kEngineNameLength)] ^= dice.NonZeroByte();
    out.push_back(std::move(name));
    Variant after = s.Copy(Everything());
    const size_t end = kMaskStart + MaskLength(s.db);
    for (int i = 0; i < 4; ++i) after.bytes[end + dice.Below(s.pageSize - end)] ^= dice.NonZeroByte();
    out.push_back(std::move(after));
    return out;
}

// Three variants of twenty bytes flipped anywhere in the file.
inline Variants BytesFlippedAtRandom(const Source& s, Dice& dice) {
    Variants out;
    for (int variant = 0; variant < 3; ++variant) {
        std::set<PageNumber> hit;
        Bytes bytes = s.original;
        for (int i = 0; i < 20; ++i) {
            const size_t at = dice.Below(bytes.size());
            bytes[at] ^= dice.NonZeroByte();
            hit.insert(static_cast<PageNumber>(at / s.pageSize));
        }
        out.push_back({std::move(bytes), AllBut(std::move(hit))});
    }
    return out;
}

}  // namespace malformed::damage
