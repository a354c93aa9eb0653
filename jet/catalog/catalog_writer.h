#pragma once
// The Jet system catalog of a new database: definitions of the four tables
// Jet itself creates (MSysObjects, MSysACEs, MSysQueries, MSysRelationships),
// built from catalog_schema.h, and the rows a database made by Jet starts with.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/catalog/catalog_schema.h"
#include "jet/core/value.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet::catalog {

// The table as Jet 4 defines it: columns, flags, indexes; descriptors in
// name order as Jet writes them. Storage and page fields are left to the writer.
TableDef SystemTableDefinition(SystemTable table);

// Who owns and may use objects. Jet 4 stores each 2-byte SID XORed with a
// per-file mask that belongs with the file's creation date; a new database
// takes both from one Jet-made file so that they stay a valid pair.
struct CatalogIdentity {
    std::array<uint8_t, 8> creationDate{};
    std::array<uint8_t, 2> sidMask{};
};
// The pair of a database created by Jet 4 itself.
CatalogIdentity JetCreatedIdentity();

// A 2-byte account SID as stored under `mask`.
Bytes MaskedSid(uint16_t account, const std::array<uint8_t, 2>& mask);
inline constexpr uint16_t kEngineAccount = 0x0203;
inline constexpr uint16_t kAdminAccount = 0x0301;
inline constexpr uint16_t kUsersAccount = 0x0201;
inline constexpr uint16_t kCreatorAccount = 0x0204;

struct UserTableEntry {
    std::u16string name;
    PageNumber definitionPage = 0;  // becomes its MSysObjects Id
};

// MSysObjects rows of a fresh database: the three containers, MSysDb, the
// four system tables and one row per user table, in that order. Rows follow
// the columns of SystemTableDefinition(Objects) by column number.
std::vector<std::vector<Value>> FreshObjectRows(const CatalogIdentity& identity,
                                                std::span<const UserTableEntry> userTables);
// MSysACEs rows: Jet's grants on its own objects, and for each user table the
// grants it inherits from the Tables container (the creator's become the
// owner's, Admin).
std::vector<std::vector<Value>> FreshAceRows(const CatalogIdentity& identity,
                                             std::span<const UserTableEntry> userTables);

}  // namespace jet::catalog
