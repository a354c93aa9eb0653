#include "jet/catalog/catalog_writer.h"

#include <algorithm>
#include <bit>

#include "jet/format/byte_order.h"
#include "jet/format/tdef.h"

namespace jet::catalog {
namespace {

// Reinterprets the eight little-endian bytes as a double without any arithmetic, so the date keeps
// the exact bits that the SID mask is paired with. The bytes in JetCreatedIdentity give about
// 42850.48 days.
DateTime DateOf(const CatalogIdentity& identity) {
    return DateTime{std::bit_cast<double>(Le64(identity.creationDate, 0))};
}

std::vector<Value> NewObjectRow(const CatalogIdentity& identity, int32_t id, int32_t parent, std::u16string name,
                                int16_t type, uint16_t owner, int32_t flags) {
    std::vector<Value> row(kObjColumnCount, Null{});
    row[kObjId] = id;
    row[kObjParentId] = parent;
    row[kObjName] = std::move(name);
    row[kObjType] = type;
    row[kObjDateCreate] = DateOf(identity);
    row[kObjDateUpdate] = DateOf(identity);
    row[kObjOwner] = MaskedSid(owner, identity.sidMask);
    row[kObjFlags] = flags;
    return row;
}

struct AceSpec {
    // Id of the object's MSysObjects row; 2 to 5 are the ids FreshObjectRows gives the system
    // tables.
    int32_t object;
    uint16_t account;
    int32_t rights;
    // On kTablesId entries this also makes the grant a template that FreshAceRows copies to each
    // user table.
    bool inheritable;
};

// Grants of a database created by Jet 4, in Jet's order.
const AceSpec kJetAces[] = {
    {2, kAdminAccount, 393216, false},
    {3, kAdminAccount, 393216, false},
    {4, kAdminAccount, 393216, false},
    {5, kAdminAccount, 917504, false},
    {kTablesId, kCreatorAccount, 983294, true},
    {kTablesId, kAdminAccount, 393217, false},
    {kRelationshipsId, kCreatorAccount, 983294, true},
    {kRelationshipsId, kAdminAccount, 393217, false},
    {kDatabasesId, kAdminAccount, 393216, false},
    {kDatabaseObjectId, kAdminAccount, 393230, false},
    {kDatabaseObjectId, kUsersAccount, 14, false},
    {4, kUsersAccount, 20, false},
    {5, kUsersAccount, 20, false},
    {2, kUsersAccount, 20, false},
    {kTablesId, kUsersAccount, 1048319, true},
    {kRelationshipsId, kUsersAccount, 1048575, true},
};

}  // namespace

TableDef SystemTableDefinition(SystemTable table) {
    TableDef def;
    def.name = SystemTableName(table);
    def.kind = TableKind::System;
    def.tableType = tdef::kTableTypeSystem;
    def.autoNumberIncrement = 1;
    const auto specs = SystemColumns(table);
    for (size_t i = 0; i < specs.size(); ++i) {
        ColumnDef c;
        c.name = specs[i].name;
        c.type = specs[i].type;
        c.number = static_cast<uint16_t>(i);
        c.flags = specs[i].flags;
        c.length = specs[i].length;
        def.columns.push_back(std::move(c));
    }
    // Jet lists a system table's column descriptors by name.
    std::vector<size_t> byName(def.columns.size());
    // Sorts positions instead of the columns, which must stay in ordinal order because index
    // columns refer to them by number. Columns named B, C, A would get order 1, 2, 0.
    for (size_t i = 0; i < byName.size(); ++i) byName[i] = i;
    std::sort(byName.begin(), byName.end(),
              [&](size_t a, size_t b) { return def.columns[a].name < def.columns[b].name; });
    for (size_t pos = 0; pos < byName.size(); ++pos) def.columns[byName[pos]].order = static_cast<uint16_t>(pos);

    const auto indexes = SystemIndexes(table);
    for (size_t i = 0; i < indexes.size(); ++i) {
        RealIndexDef real;
        real.number = static_cast<uint32_t>(i);
        // The spec array has a fixed size of three; reading past columnCount would add ordinal 0,
        // which is a real column.
        for (size_t k = 0; k < indexes[i].columnCount; ++k) real.columns.push_back({indexes[i].columns[k], true});
        real.flags = indexes[i].flags;
        def.realIndexes.push_back(std::move(real));

        LogicalIndexDef logical;
        logical.name = indexes[i].name;
        logical.number = static_cast<uint32_t>(i);
        logical.realIndex = static_cast<uint32_t>(i);
        logical.kindCode = static_cast<uint8_t>(indexes[i].primaryKey ? LogicalIndexKind::PrimaryKey
                                                                       : LogicalIndexKind::Normal);
        logical.updateAction = tdef::kNoForeignKeyAction;
        logical.deleteAction = tdef::kNoForeignKeyAction;
        def.logicalIndexes.push_back(std::move(logical));
    }
    // Sorting comes after numbering, so each logical index still points through realIndex at its
    // own real index, and those keep the spec order.
    std::sort(def.logicalIndexes.begin(), def.logicalIndexes.end(),
              [](const LogicalIndexDef& a, const LogicalIndexDef& b) { return a.name < b.name; });
    return def;
}

CatalogIdentity JetCreatedIdentity() {
    // Creation date 2017-04-25 11:33:57.278 and the SID mask Jet paired with it.
    return CatalogIdentity{{0x81, 0xAF, 0xD4, 0x6B, 0x4F, 0xEC, 0xE4, 0x40}, {0x04, 0xE9}};
}

// Stores the high byte first, each byte XORed with its mask byte. Admin 0x0301 under the mask 04
// E9 becomes 07 E8, and applying the mask again restores the account.
Bytes MaskedSid(uint16_t account, const std::array<uint8_t, 2>& mask) {
    return Bytes{static_cast<uint8_t>((account >> 8) ^ mask[0]), static_cast<uint8_t>((account & 0xFF) ^ mask[1])};
}

std::vector<std::vector<Value>> FreshObjectRows(const CatalogIdentity& identity,
                                                std::span<const UserTableEntry> userTables) {
    std::vector<std::vector<Value>> rows;
    constexpr auto kContainer = static_cast<int16_t>(ObjectType::Container);
    rows.push_back(NewObjectRow(identity, kTablesId, kRootId, kTablesContainerName, kContainer, kEngineAccount,
                                kJetSystemObjectFlags));
    rows.push_back(NewObjectRow(identity, kDatabasesId, kRootId, kDatabasesContainerName, kContainer, kEngineAccount,
                                kJetSystemObjectFlags));
    rows.push_back(NewObjectRow(identity, kRelationshipsId, kRootId, kRelationshipsContainerName, kContainer,
                                kEngineAccount, kJetSystemObjectFlags));
    rows.push_back(NewObjectRow(identity, kDatabaseObjectId, kDatabasesId, kDatabaseObjectName,
                                static_cast<int16_t>(ObjectType::Database), kAdminAccount, kJetSystemObjectFlags));
    for (size_t i = 0; i < kSystemTables.size(); ++i)
        rows.push_back(NewObjectRow(identity, static_cast<int32_t>(2 + i), kTablesId, SystemTableName(kSystemTables[i]),
                                    kTableObjectType, kEngineAccount, kJetSystemObjectFlags));
    for (const UserTableEntry& t : userTables)
        rows.push_back(NewObjectRow(identity, static_cast<int32_t>(t.definitionPage), kTablesId, t.name,
                                    kTableObjectType, kAdminAccount, 0));
    return rows;
}

std::vector<std::vector<Value>> FreshAceRows(const CatalogIdentity& identity,
                                             std::span<const UserTableEntry> userTables) {
    const auto row = [&](int32_t object, uint16_t account, int32_t rights, bool inheritable) {
        std::vector<Value> values(kAceColumnCount);
        values[kAceObjectId] = object;
        values[kAceSid] = MaskedSid(account, identity.sidMask);
        values[kAceAcm] = rights;
        values[kAceInheritable] = inheritable;
        return values;
    };
    std::vector<std::vector<Value>> rows;
    for (const AceSpec& a : kJetAces) rows.push_back(row(a.object, a.account, a.rights, a.inheritable));
    for (const UserTableEntry& t : userTables) {
        const auto id = static_cast<int32_t>(t.definitionPage);
        // Named accounts first, then the creator's grant goes to the owner
        // unless the owner already has one of its own.
        std::vector<uint16_t> granted;
        // With the present grants each table gets two rows: Users with 1048319 in the first pass,
        // then Admin with the creator's 983294 in the second. The Admin grant of 393217 on Tables
        // is not inheritable and is skipped.
        for (bool creatorPass : {false, true})
            for (const AceSpec& a : kJetAces) {
                if (a.object != kTablesId || !a.inheritable || (a.account == kCreatorAccount) != creatorPass) continue;
                const uint16_t account = creatorPass ? kAdminAccount : a.account;
                if (std::find(granted.begin(), granted.end(), account) != granted.end()) continue;
                granted.push_back(account);
                rows.push_back(row(id, account, a.rights, false));
            }
    }
    return rows;
}

}  // namespace jet::catalog
