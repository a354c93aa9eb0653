#pragma once
// One row of MSysObjects: a table, query, relationship, linked table,
// container or Access object, with every stored column kept for copying.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/property_map.h"
#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/io/page_source.h"

namespace jet {

struct CatalogObject {
    int32_t id = 0;
    int32_t parentId = 0;
    std::u16string name;
    int16_t type = 0;  // ObjectType, or a code not listed there
    uint32_t flags = 0;
    std::optional<DateTime> dateCreate;
    std::optional<DateTime> dateUpdate;
    Bytes owner;  // masked SID
    std::optional<std::u16string> database;     // linked tables: the other file
    std::optional<std::u16string> connect;      // linked tables: the connection string
    std::optional<std::u16string> foreignName;  // linked tables: the name there
    Bytes lvProp;  // property blob as stored
    Bytes lv, lvModule, lvExtra;

    // Where the row lies in MSysObjects, and all its values in the order of
    // the MSysObjects table definition's columns (the writer copies these).
    RowPointer row;
    std::vector<Value> values;
    // lvProp decoded, when it holds a property blob.
    std::optional<PropertyMap> properties;

    ObjectType Kind() const { return static_cast<ObjectType>(type); }
    bool IsTable() const { return Kind() == ObjectType::Table; }
    bool IsLinkedTable() const { return Kind() == ObjectType::LinkedTable || Kind() == ObjectType::LinkedOdbc; }
    bool IsQuery() const { return Kind() == ObjectType::Query; }
    bool IsRelationship() const { return Kind() == ObjectType::Relationship; }
    bool IsContainer() const { return Kind() == ObjectType::Container; }
    bool IsAccessObject() const { return type < 0; }
    bool IsSystem() const { return (flags & (kObjectFlagJetSystem | kObjectFlagAccessSystem)) != 0; }
    bool IsHidden() const { return (flags & kObjectFlagHidden) != 0; }
    // A local table's definition page: its Id.
    PageNumber TdefPage() const { return static_cast<PageNumber>(id); }
    uint8_t QueryType() const { return static_cast<uint8_t>(flags & kQueryTypeMask); }
};

}  // namespace jet
