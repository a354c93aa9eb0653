#pragma once
// Property blobs (MSysObjects.LvProp): the named, typed properties of an
// object and of its columns, in the Jet 3 ("KKD\0") or Jet 4 ("MR2\0") form.
//
// Blob = magic, then blocks [length u32 (whole block)][kind u16][body].
// Kind 0x80 is the name pool: [length u16][name] repeated. Other kinds hold
// one group: [6 + n u32][n u16][group name], then property records
// [8 + d u16][flags u8][type u8][pool index u16][d u16][d bytes of value].
// Jet 4 stores names and text values as UTF-16LE, Jet 3 in the database
// code page.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/column_type.h"
#include "jet/format/jet_version.h"

namespace jet {

inline constexpr uint16_t kPropertyGroupObject = 0x00;  // the object itself
inline constexpr uint16_t kPropertyGroupColumn = 0x01;  // one column, named
inline constexpr uint16_t kPropertyGroupIndex = 0x02;   // one index, named
inline constexpr uint16_t kPropertyNamePool = 0x80;
inline constexpr uint8_t kPropertyFlagEngine = 0x01;    // set by the engine (DDL), not by the application

struct Property {
    std::u16string name;
    uint8_t type = 0;   // column type code of the value (may be outside ColumnType)
    uint8_t flags = 0;  // kPropertyFlag* bits, kept whole
    // The value as a Jet 4 blob stores it (text already UTF-16LE), so that
    // encoding it again loses nothing whatever its length or type.
    Bytes data;

    // The value decoded by type: bool, uint8_t, int16_t, int32_t, Currency,
    // float, double, DateTime, Guid, std::u16string, or Bytes for binary,
    // OLE and any type or width not known.
    Value Decoded() const;

    // A property holding `value` stored as `type` (text as UTF-16LE).
    static Property Make(std::u16string name, ColumnType type, const Value& value, uint8_t flags = 0);
};

struct PropertyGroup {
    uint16_t kind = kPropertyGroupObject;  // kPropertyGroup*, or another stored code
    std::u16string name;                   // column or index name; empty for the object
    std::vector<Property> properties;

    const Property* Find(const std::u16string& propertyName) const;
};

struct PropertyMap {
    JetVersion sourceForm = JetVersion::Jet4;  // which form it was decoded from
    // The name pool in stored order: encoding keeps it so that a Jet 4 blob
    // comes back byte for byte; names used by properties but missing here
    // are appended.
    std::vector<std::u16string> names;
    std::vector<PropertyGroup> groups;

    // The group of the object itself, if any.
    const PropertyGroup* ObjectGroup() const;
    const PropertyGroup* Column(const std::u16string& columnName) const;
    // A property of the object itself, or null.
    const Property* Find(const std::u16string& propertyName) const;
};

// Decodes a property blob. `format` gives the Jet 3 code page for names and
// text; `objectName` (UTF-8) names the owner in messages. Every length is
// checked; a damaged blob raises Error(Damaged).
PropertyMap DecodePropertyMap(std::span<const uint8_t> blob, const Format& format, const std::string& objectName);

// True if the bytes start with either form's magic.
bool IsPropertyBlob(std::span<const uint8_t> blob);

// The Jet 4 ("MR2\0") form of a map. Throws Error(InvalidArgument) if a
// name or value does not fit its length field.
Bytes EncodePropertyMap(const PropertyMap& map);

}  // namespace jet
