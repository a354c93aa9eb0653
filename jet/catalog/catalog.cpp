#include "jet/catalog/catalog.h"

#include "jet/core/error.h"

#include <utility>

#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/system_column_names.h"
#include "jet/database/database.h"
#include "jet/coding/text_codec.h"

namespace jet {

namespace {

// A row of a catalog table read through its definition's column positions.
template <catalog::SystemTable Table>
using SchemaRow = catalog::RowViewOf<const std::vector<Value>, catalog::ColumnsOf<Table>>;

// A missing value becomes 0, so callers cannot tell it from a stored 0; fields where that matters
// stay optional.
int32_t AsInt32(std::optional<int64_t> v) { return static_cast<int32_t>(v.value_or(0)); }

CatalogObject ReadObject(Database& db, RowCursor& rows, const catalog::ObjectColumns& at, RowCursor::Tolerance tolerance) {
    const SchemaRow<catalog::SystemTable::Objects> r(rows.Values(), at);
    CatalogObject o;
    o.id = AsInt32(r.integer(catalog::kObjId));
    o.parentId = AsInt32(r.integer(catalog::kObjParentId));
    o.name = r.text(catalog::kObjName).value_or(u"");
    o.type = static_cast<int16_t>(r.integer(catalog::kObjType).value_or(0));
    o.flags = static_cast<uint32_t>(r.integer(catalog::kObjFlags).value_or(0));
    o.dateCreate = r.date(catalog::kObjDateCreate);
    o.dateUpdate = r.date(catalog::kObjDateUpdate);
    o.owner = r.binary(catalog::kObjOwner);
    o.database = r.text(catalog::kObjDatabase);
    o.connect = r.text(catalog::kObjConnect);
    o.foreignName = r.text(catalog::kObjForeignName);
    o.lvProp = r.binary(catalog::kObjLvProp);
    o.lv = r.binary(catalog::kObjLv);
    o.lvModule = r.binary(catalog::kObjLvModule);
    o.lvExtra = r.binary(catalog::kObjLvExtra);
    o.row = rows.Pointer();
    o.values = rows.Values();
    if (IsPropertyBlob(o.lvProp)) {
        const std::string who = "数据库“" + db.FileName() + "”中对象“" + ToUtf8(o.name) + "”";
        try {
            o.properties = DecodePropertyMap(o.lvProp, db.GetFormat(), who);
        } catch (const Error&) {
            // Repair reads past a damaged blob; it drops the blob itself.
            if (tolerance != RowCursor::Tolerance::SkipDamage) throw;
        }
    }
    return o;
}

AceRecord ReadAce(RowCursor& rows, const catalog::ColumnsOf<catalog::SystemTable::Aces>& at) {
    const SchemaRow<catalog::SystemTable::Aces> r(rows.Values(), at);
    AceRecord a;
    a.objectId = AsInt32(r.integer(catalog::kAceObjectId));
    a.sid = r.binary(catalog::kAceSid);
    a.accessMask = AsInt32(r.integer(catalog::kAceAcm));
    a.inheritable = r.integer(catalog::kAceInheritable).value_or(0) != 0;
    a.row = rows.Pointer();
    a.values = rows.Values();
    return a;
}

QueryRecord ReadQueryRow(RowCursor& rows, const catalog::ColumnsOf<catalog::SystemTable::Queries>& at) {
    const SchemaRow<catalog::SystemTable::Queries> r(rows.Values(), at);
    QueryRecord q;
    q.objectId = AsInt32(r.integer(catalog::kQryObjectId));
    q.attribute = static_cast<uint8_t>(r.integer(catalog::kQryAttribute).value_or(0));
    q.order = r.binary(catalog::kQryOrder);
    q.name1 = r.text(catalog::kQryName1);
    q.name2 = r.text(catalog::kQryName2);
    q.expression = r.text(catalog::kQryExpression);
    if (auto flag = r.integer(catalog::kQryFlag)) q.flag = static_cast<int32_t>(*flag);
    q.row = rows.Pointer();
    q.values = rows.Values();
    return q;
}

RelationshipRecord ReadRelationshipRow(RowCursor& rows, const catalog::ColumnsOf<catalog::SystemTable::Relationships>& at) {
    const SchemaRow<catalog::SystemTable::Relationships> r(rows.Values(), at);
    RelationshipRecord rel;
    rel.name = r.text(catalog::kRelName).value_or(u"");
    rel.flags = AsInt32(r.integer(catalog::kRelFlags));
    rel.columnCount = AsInt32(r.integer(catalog::kRelColumnCount));
    rel.columnIndex = AsInt32(r.integer(catalog::kRelColumnIndex));
    rel.table = r.text(catalog::kRelObject).value_or(u"");
    rel.column = r.text(catalog::kRelColumn).value_or(u"");
    rel.referencedTable = r.text(catalog::kRelReferencedObject).value_or(u"");
    rel.referencedColumn = r.text(catalog::kRelReferencedColumn).value_or(u"");
    rel.row = rows.Pointer();
    rel.values = rows.Values();
    return rel;
}

template <catalog::SystemTable Which, typename Record, typename ReadFn>
std::optional<TableDef> ReadSystemTable(Database& db, RowCursor::Tolerance tolerance, const Catalog& catalog,
                                        std::vector<Record>& out, ReadFn read) {
    const bool salvaging = tolerance == RowCursor::Tolerance::SkipDamage;
    const std::u16string name = catalog::SystemTableName(Which);
    const CatalogObject* object = catalog.FindTable(name);
    if (object == nullptr) return std::nullopt;
    try {
        TableDef table = db.ReadTableDef(object->TdefPage(), object->name);
        if (salvaging && db.Version() != JetVersion::Jet3) catalog::RestoreSystemColumnNames(table, Which);
        if (salvaging) catalog::RestoreSystemColumnNumbers(table, Which);
        RowCursor rows = db.Rows(table, tolerance);
        const catalog::ColumnsOf<Which> at(rows.Table());
        while (rows.Next()) out.push_back(read(rows, at));
        return table;
    } catch (const Error& e) {
        // Repair reads on without a catalog table whose definition is lost;
        // it rebuilds that table itself.
        if (!salvaging || !IsDamage(e)) throw;
        out.clear();
        return std::nullopt;
    }
}

// Folds only A to Z; accented and other non-ASCII letters keep their case and so compare as
// different.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualIgnoringAsciiCase(const std::u16string& a, const std::u16string& b) {
    // Also keeps b[i] in range below, since the loop runs over a's length.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

}  // namespace

Catalog Catalog::Read(Database& db, RowCursor::Tolerance tolerance) {
    Catalog c;
    c.objectsTable_ = db.ReadTableDef(db.Header().systemTablePages[0], catalog::SystemTableName(catalog::SystemTable::Objects));
    // Repair reads the catalog by the names and numbers Jet gives its columns.
    if (tolerance == RowCursor::Tolerance::SkipDamage && db.Version() != JetVersion::Jet3)
        catalog::RestoreSystemColumnNames(c.objectsTable_, catalog::SystemTable::Objects);
    if (tolerance == RowCursor::Tolerance::SkipDamage)
        catalog::RestoreSystemColumnNumbers(c.objectsTable_, catalog::SystemTable::Objects);
    RowCursor rows = db.Rows(c.objectsTable_, tolerance);
    const catalog::ObjectColumns at(rows.Table());
    while (rows.Next()) c.objects_.push_back(ReadObject(db, rows, at, tolerance));
    for (size_t i = 0; i < c.objects_.size(); ++i) c.byId_.emplace(c.objects_[i].id, i);
    c.acesTable_ = ReadSystemTable<catalog::SystemTable::Aces>(db, tolerance, c, c.aces_, ReadAce);
    c.queriesTable_ = ReadSystemTable<catalog::SystemTable::Queries>(db, tolerance, c, c.queryRows_, ReadQueryRow);
    c.relationshipsTable_ =
        ReadSystemTable<catalog::SystemTable::Relationships>(db, tolerance, c, c.relationshipRows_, ReadRelationshipRow);
    return c;
}

const CatalogObject* Catalog::FindById(int32_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &objects_[it->second];
}

// One pass serves both rules: the first case-insensitive match is only remembered, and an exact
// match further on still wins. With "orders" stored before "Orders", asking for "Orders" returns
// the second and "ORDERS" the first.
const CatalogObject* Catalog::FindTable(const std::u16string& name) const {
    const CatalogObject* folded = nullptr;
    for (const CatalogObject& o : objects_) {
        if (!o.IsTable()) continue;
        if (o.name == name) return &o;
        if (folded == nullptr && EqualIgnoringAsciiCase(o.name, name)) folded = &o;
    }
    return folded;
}

// Filters by a CatalogObject predicate that takes no arguments and keeps row order. Tables() has
// its own loop because its test also depends on includeSystem.
std::vector<const CatalogObject*> Catalog::Where(bool (CatalogObject::*test)() const) const {
    std::vector<const CatalogObject*> out;
    for (const CatalogObject& o : objects_)
        if ((o.*test)()) out.push_back(&o);
    return out;
}

std::vector<const CatalogObject*> Catalog::Tables(bool includeSystem) const {
    std::vector<const CatalogObject*> out;
    for (const CatalogObject& o : objects_)
        if (o.IsTable() && (includeSystem || !o.IsSystem())) out.push_back(&o);
    return out;
}

std::vector<const CatalogObject*> Catalog::Queries() const { return Where(&CatalogObject::IsQuery); }
// These are the relationships' entries in the objects table; their column pairs are in
// RelationshipRows().
std::vector<const CatalogObject*> Catalog::Relationships() const { return Where(&CatalogObject::IsRelationship); }
std::vector<const CatalogObject*> Catalog::LinkedTables() const { return Where(&CatalogObject::IsLinkedTable); }
std::vector<const CatalogObject*> Catalog::Containers() const { return Where(&CatalogObject::IsContainer); }
std::vector<const CatalogObject*> Catalog::AccessObjects() const { return Where(&CatalogObject::IsAccessObject); }

// Derives the mask from the owner stored in the objects table's own catalog row, and yields a zero
// mask when that row is missing.
ShortSid Catalog::SidMask() const {
    const CatalogObject* objects = FindTable(catalog::SystemTableName(catalog::SystemTable::Objects));
    return objects == nullptr ? ShortSid{0, 0} : SidMaskFrom(objects->owner);
}

const CatalogObject* Catalog::DatabaseObject() const {
    for (const CatalogObject& o : objects_)
        if (o.Kind() == ObjectType::Database) return &o;
    return nullptr;
}

// Scans all query rows on every call, so the cost grows with the whole table; an unknown id gives
// an empty list.
std::vector<const QueryRecord*> Catalog::QueryDefinition(int32_t queryId) const {
    std::vector<const QueryRecord*> out;
    for (const QueryRecord& q : queryRows_)
        if (q.objectId == queryId) out.push_back(&q);
    return out;
}

}  // namespace jet
