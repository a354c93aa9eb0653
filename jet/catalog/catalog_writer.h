#pragma once
// The Jet system catalog of a new database: definitions of the four tables
// Jet itself creates (MSysObjects, MSysACEs, MSysQueries, MSysRelationships)
// and the rows a database made by Jet starts with.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet::catalog {

enum class SystemTable { Objects, Aces, Queries, Relationships };
inline constexpr std::array<SystemTable, 4> kSystemTables{SystemTable::Objects, SystemTable::Aces,
                                                          SystemTable::Queries, SystemTable::Relationships};

// Identifiers of the catalog's own objects.
inline constexpr int32_t kRootId = 0x0F000000;
inline constexpr int32_t kTablesId = 0x0F000001;
inline constexpr int32_t kDatabasesId = 0x0F000002;
inline constexpr int32_t kRelationshipsId = 0x0F000003;
inline constexpr int32_t kDatabaseObjectId = 0x10000000;  // MSysDb
inline constexpr int32_t kJetSystemObjectFlags = static_cast<int32_t>(0x80000000u);
inline constexpr int16_t kTableObjectType = 1;

// Column numbers of MSysObjects.
enum ObjectsColumn : uint16_t {
    kObjId, kObjParentId, kObjName, kObjType, kObjDateCreate, kObjDateUpdate, kObjOwner, kObjFlags,
    kObjDatabase, kObjConnect, kObjForeignName, kObjRmtInfoShort, kObjRmtInfoLong, kObjLv, kObjLvProp,
    kObjLvModule, kObjLvExtra, kObjColumnCount
};

// The table as Jet 4 defines it: columns, flags, indexes; descriptors in
// name order as Jet writes them. Storage and page fields are left to the writer.
TableDef SystemTableDefinition(SystemTable table);
std::u16string SystemTableName(SystemTable table);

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
