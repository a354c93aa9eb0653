/*
 * Scans the object catalog row by row and keeps the entries whose type is a local table. The
 * catalog's own definition page comes from the database header, and its columns are located by
 * name before the scan starts.
 */
#include "tools/jet-dump/catalog_tables.h"

#include <optional>

#include "jet/core/error.h"
#include "jet/rows/row_cursor.h"

namespace jetdump {
namespace {

// Only the low seven bits of the type are compared, so 0x81 counts as type 1 just as 0x01 does.
constexpr int32_t kObjectTypeMask = 0x7F;
constexpr int32_t kObjectTypeTable = 1;
constexpr uint32_t kSystemObjectFlags = 0x80000000u | 0x2u;
// Keeps the low 24 bits of an id as the page number: 0x01000005 gives page 5.
constexpr uint32_t kPageOfId = 0x00FFFFFFu;

// Widens the three integer widths to one type; null and every other kind of value give nullopt.
std::optional<int64_t> AsInteger(const jet::Value& v) {
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    if (const auto* s = std::get_if<int16_t>(&v)) return *s;
    if (const auto* b = std::get_if<uint8_t>(&v)) return *b;
    return std::nullopt;
}

size_t RequireColumn(const jet::TableDef& def, const char16_t* name) {
    const int at = def.FindColumn(name);
    if (at < 0) throw jet::Error(jet::ErrorKind::Damaged, "MSysObjects lacks a column it always has");
    return static_cast<size_t>(at);
}

}  // namespace

std::vector<CatalogTable> ListCatalogTables(jet::Database& db) {
    const jet::TableDef def = db.ReadTableDef(db.Header().systemTablePages[0], u"MSysObjects");
    const size_t idCol = RequireColumn(def, u"Id");
    const size_t nameCol = RequireColumn(def, u"Name");
    const size_t typeCol = RequireColumn(def, u"Type");
    const size_t flagsCol = RequireColumn(def, u"Flags");
    std::vector<CatalogTable> tables;
    for (jet::RowCursor cursor = db.Rows(def); cursor.Next();) {
        const std::vector<jet::Value>& row = cursor.Values();
        const auto type = AsInteger(row[typeCol]);
        const auto id = AsInteger(row[idCol]);
        const auto* name = std::get_if<std::u16string>(&row[nameCol]);
        if (!type || !id || name == nullptr || (*type & kObjectTypeMask) != kObjectTypeTable) continue;
        // The cast makes the top bit testable: a stored -2147483648 becomes 0x80000000 and marks a
        // system object. Missing flags count as 0, while a row without a type, id or name is
        // skipped.
        const auto flags = static_cast<uint32_t>(AsInteger(row[flagsCol]).value_or(0));
        tables.push_back({*name, static_cast<uint32_t>(*id) & kPageOfId, (flags & kSystemObjectFlags) != 0});
    }
    return tables;
}

}  // namespace jetdump
