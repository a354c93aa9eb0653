#include "jet/repair/catalog_row_mending.h"

#include <set>
#include <utility>

#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/property_map.h"
#include "jet/coding/text_codec.h"
#include "jet/core/error.h"
#include "jet/repair/repair_words.h"

namespace jet::repair {
namespace {

// The catalog's root and the containers under it that readers find by name
// and then by their fixed ids: the tables, the database's properties, the
// relationships.
constexpr int32_t kRoot = kRootContainerId;
constexpr std::pair<int32_t, const char16_t*> kRootContainers[] = {
    {catalog::kTablesId, catalog::kTablesContainerName},
    {catalog::kDatabasesId, catalog::kDatabasesContainerName},
    {catalog::kRelationshipsId, catalog::kRelationshipsContainerName}};

// A container directly under the catalog's root.
bool IsRootContainer(const catalog::ConstObjectRow& row) {
    return row.parentId() && *row.parentId() == kRoot && row.IsOfType(ObjectType::Container);
}

// A row holding both a root container's id and its name is that container,
// whatever its Type or ParentId say: damage to either hides it from every
// reader (a container is found as a Type 3 row under the root), so both are
// given back.
void ReturnContainerKinds(const TableDef& def, std::vector<std::vector<Value>>& rows, RepairLog& log) {
    const catalog::ObjectColumns at(def);
    if (!at.Has({catalog::kObjId, catalog::kObjParentId, catalog::kObjName, catalog::kObjType})) return;
    for (auto& values : rows) {
        const catalog::ObjectRow row(values, at);
        const std::u16string* n = row.name();
        const int32_t* i = row.id();
        if (!n || !i) continue;
        for (const auto& [containerId, containerName] : kRootContainers) {
            if (*n != containerName || *i != containerId || IsRootContainer({values, at})) continue;
            log.Add(RepairCode::ContainerRestored,
                    "MSysObjects 中系统容器“" + ToUtf8(containerName) + "”的类型或上级已损坏，已改回系统容器", u"MSysObjects");
            row.setType(ObjectType::Container);
            row.setParentId(kRoot);
        }
    }
}

// The three system containers every Jet 4 catalog holds (Tables,
// Databases, Relationships: children of the root 0x0F000000, ids
// 0x0F000001-3). A reader finds tables and the database's own properties
// through them and refuses a catalog without one, so a container whose
// row was lost is written anew, from a surviving root container's row
// (dates, owner), flagged as a system object as Jet writes them.
// Readers find the tables, the database's properties and the
// relationships through the root containers' fixed ids (0x0F000001-3),
// looked up by name: a container row whose Id the damage changed hides
// every object under it. It gets its id back when no other row holds it.
void ReturnContainerIds(const TableDef& def, std::vector<std::vector<Value>>& rows, RepairLog& log) {
    const catalog::ObjectColumns at(def);
    if (!at.Has({catalog::kObjId, catalog::kObjParentId, catalog::kObjName, catalog::kObjType})) return;
    std::set<int32_t> ids;
    for (const auto& values : rows)
        if (const int32_t* i = catalog::ConstObjectRow(values, at).id()) ids.insert(*i);
    for (auto& values : rows) {
        const catalog::ObjectRow row(values, at);
        const std::u16string* n = row.name();
        const int32_t* i = row.id();
        if (!n || !i || !IsRootContainer({values, at})) continue;
        for (const auto& [containerId, containerName] : kRootContainers) {
            if (*n != containerName || *i == containerId || ids.count(containerId)) continue;
            log.Add(RepairCode::ContainerRestored,
                    "MSysObjects 中系统容器“" + ToUtf8(containerName) + "”的 Id 已损坏（读到 " + std::to_string(*i) +
                        "），已改回 " + std::to_string(containerId),
                    u"MSysObjects");
            ids.erase(*i);
            ids.insert(containerId);
            row.setId(containerId);
        }
    }
}

void RestoreContainers(const TableDef& def, JetVersion version, std::vector<std::vector<Value>>& rows,
                       std::vector<RowPointer>& pointers, RepairLog& log) {
    const catalog::ObjectColumns at(def);
    if (!at.Has({catalog::kObjId, catalog::kObjParentId, catalog::kObjName, catalog::kObjType, catalog::kObjFlags}) ||
        version == JetVersion::Jet3)
        return;
    const std::vector<Value>* model = nullptr;
    std::set<std::u16string> present;
    std::set<int32_t> ids;
    for (const auto& values : rows) {
        const catalog::ConstObjectRow row(values, at);
        if (const int32_t* i = row.id()) ids.insert(*i);
        if (!row.parentId() || *row.parentId() != kRoot) continue;
        if (const std::u16string* n = row.name()) present.insert(*n);
        if (row.IsOfType(ObjectType::Container) && (!model || !row.flags() || *row.flags() != 0)) model = &values;
    }
    if (!model) return;
    const std::vector<Value> shape = *model;
    const catalog::ConstObjectRow from(shape, at);
    for (const auto& [containerId, containerName] : kRootContainers) {
        // A row holding the id under another (damaged) name keeps it.
        if (present.count(containerName) || ids.count(containerId)) continue;
        std::vector<Value> values(shape.size());
        const catalog::ObjectRow row(values, at);
        for (catalog::ObjectsColumn kept : {catalog::kObjDateCreate, catalog::kObjDateUpdate, catalog::kObjOwner})
            if (const Value* v = from.value(kept)) row.set(kept, *v);
        row.setId(containerId);
        row.setParentId(kRoot);
        row.setName(containerName);
        row.setType(ObjectType::Container);
        row.setFlags(catalog::kJetSystemObjectFlags);
        rows.push_back(std::move(values));
        pointers.push_back(RowPointer{});
        log.Add(RepairCode::ContainerRestored,
                "MSysObjects 中的系统容器“" + ToUtf8(containerName) + "”已丢失，已重新写入", u"MSysObjects");
    }
}

// A catalog row whose Type is Null names no object the engine can place
// (the catalog reads it as no table, no query, no container): the damage
// turned its null-mask bits on or shifted its columns. Jet writes Type
// with every object, and readers that list the objects stop at the first
// row without one, so the row is left out and listed.
void DropUntypedObjects(const TableDef& def, std::vector<std::vector<Value>>& rows, std::vector<RowPointer>& pointers,
                        RepairLog& log) {
    const catalog::ObjectColumns columns(def);
    if (!columns.Has({catalog::kObjType})) return;
    std::vector<std::vector<Value>> kept;
    std::vector<RowPointer> keptPointers;
    for (size_t r = 0; r < rows.size(); ++r) {
        const RowPointer at = r < pointers.size() ? pointers[r] : RowPointer{};
        const catalog::ConstObjectRow row(rows[r], columns);
        if (const Value* type = row.value(catalog::kObjType); !type || !IsNull(*type)) {
            kept.push_back(std::move(rows[r]));
            keptPointers.push_back(at);
            continue;
        }
        const std::u16string* objectName = row.name();
        ++log.rowsLost;
        log.Add(RepairCode::RowLost,
                "MSysObjects " + At(at.page, at.row) + "（对象“" + (objectName ? ToUtf8(*objectName) : "?") +
                    "”）已损坏，没有对象类型，已删除",
                u"MSysObjects", RecidOf(at.page, at.row));
    }
    rows = std::move(kept);
    pointers = std::move(keptPointers);
}

// An object's property blob that does not decode is dropped: the object
// stays, without its properties (captions, formats, descriptions...).
// Jet writes every blob with its magic ("MR2\0", "KKD\0") and an object
// without properties with none (Null): an empty blob or one without the
// magic is what the damage left (a long value read through a shifted or
// overwritten row, a null-mask bit turned on), which other readers refuse.
void DropDamagedProperties(const TableDef& def, const Format& format, std::vector<std::vector<Value>>& rows,
                           const std::vector<RowPointer>& pointers, RepairLog& log) {
    const catalog::ObjectColumns columns(def);
    if (!columns.Has({catalog::kObjLvProp})) return;
    for (size_t r = 0; r < rows.size(); ++r) {
        const catalog::ObjectRow row(rows[r], columns);
        const Bytes* blob = row.lvProp();
        if (!blob) continue;
        try {
            if (!IsPropertyBlob(*blob)) throw Error(ErrorKind::Damaged, "不是属性数据（为空或开头没有其标记）");
            DecodePropertyMap(*blob, format, "MSysObjects");
            continue;
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            const std::u16string* objectName = row.name();
            const std::u16string who = objectName ? *objectName : u"?";
            const RowPointer at = r < pointers.size() ? pointers[r] : RowPointer{};
            ++log.valuesLost;
            log.Add(RepairCode::LongValueLost,
                    "对象“" + ToUtf8(who) + "”（MSysObjects " + At(at.page, at.row) + "）的属性已损坏，已删除：" + e.what(),
                    u"MSysObjects", RecidOf(at.page, at.row));
            row.set(catalog::kObjLvProp, Null{});
        }
    }
}

}  // namespace

void MendCatalogRows(const TableDef& objects, const Format& format, std::vector<std::vector<Value>>& rows,
                     std::vector<RowPointer>& pointers, RepairLog& log) {
    DropDamagedProperties(objects, format, rows, pointers, log);
    DropUntypedObjects(objects, rows, pointers, log);
    ReturnContainerKinds(objects, rows, log);
    ReturnContainerIds(objects, rows, log);
    RestoreContainers(objects, format.version, rows, pointers, log);
}

}  // namespace jet::repair
