#include "jet/repair/catalog_row_mending.h"

#include <set>
#include <utility>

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
    {catalog::kTablesId, u"Tables"}, {catalog::kDatabasesId, u"Databases"}, {catalog::kRelationshipsId, u"Relationships"}};

// A row holding both a root container's id and its name is that container,
// whatever its Type or ParentId say: damage to either hides it from every
// reader (a container is found as a Type 3 row under the root), so both are
// given back.
void ReturnContainerKinds(const TableDef& def, std::vector<std::vector<Value>>& rows, RepairLog& log) {
    const int id = def.FindColumn(u"Id"), parent = def.FindColumn(u"ParentId"), name = def.FindColumn(u"Name");
    const int type = def.FindColumn(u"Type");
    if (id < 0 || parent < 0 || name < 0 || type < 0) return;
    const Value container = static_cast<int16_t>(ObjectType::Container);
    for (auto& row : rows) {
        const auto* n = std::get_if<std::u16string>(&row[static_cast<size_t>(name)]);
        const auto* i = std::get_if<int32_t>(&row[static_cast<size_t>(id)]);
        if (!n || !i) continue;
        for (const auto& [containerId, containerName] : kRootContainers) {
            if (*n != containerName || *i != containerId) continue;
            Value& kind = row[static_cast<size_t>(type)];
            Value& under = row[static_cast<size_t>(parent)];
            if (kind == container && under == Value(kRoot)) continue;
            log.Add(RepairCode::ContainerRestored,
                    "MSysObjects 中系统容器“" + ToUtf8(containerName) + "”的类型或上级已损坏，已改回系统容器", u"MSysObjects");
            kind = container;
            under = kRoot;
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
    const int id = def.FindColumn(u"Id"), parent = def.FindColumn(u"ParentId"), name = def.FindColumn(u"Name");
    const int type = def.FindColumn(u"Type");
    if (id < 0 || parent < 0 || name < 0 || type < 0) return;
    std::set<int32_t> ids;
    for (const auto& row : rows)
        if (const auto* i = std::get_if<int32_t>(&row[static_cast<size_t>(id)])) ids.insert(*i);
    for (auto& row : rows) {
        const auto* n = std::get_if<std::u16string>(&row[static_cast<size_t>(name)]);
        const auto* i = std::get_if<int32_t>(&row[static_cast<size_t>(id)]);
        if (!n || !i || row[static_cast<size_t>(parent)] != Value(kRoot) || row[static_cast<size_t>(type)] != Value(int16_t{3}))
            continue;
        for (const auto& [containerId, containerName] : kRootContainers) {
            if (*n != containerName || *i == containerId || ids.count(containerId)) continue;
            log.Add(RepairCode::ContainerRestored,
                    "MSysObjects 中系统容器“" + ToUtf8(containerName) + "”的 Id 已损坏（读到 " + std::to_string(*i) +
                        "），已改回 " + std::to_string(containerId),
                    u"MSysObjects");
            ids.erase(*i);
            ids.insert(containerId);
            row[static_cast<size_t>(id)] = containerId;
        }
    }
}

void RestoreContainers(const TableDef& def, JetVersion version, std::vector<std::vector<Value>>& rows,
                       std::vector<RowPointer>& pointers, RepairLog& log) {
    const int id = def.FindColumn(u"Id"), parent = def.FindColumn(u"ParentId"), name = def.FindColumn(u"Name");
    const int type = def.FindColumn(u"Type"), flags = def.FindColumn(u"Flags");
    if (id < 0 || parent < 0 || name < 0 || type < 0 || flags < 0 || version == JetVersion::Jet3) return;
    const auto at = [](const std::vector<Value>& row, int column) { return &row[static_cast<size_t>(column)]; };
    const std::vector<Value>* model = nullptr;
    std::set<std::u16string> present;
    std::set<int32_t> ids;
    for (const auto& row : rows) {
        if (const auto* i = std::get_if<int32_t>(at(row, id))) ids.insert(*i);
        if (*at(row, parent) != Value(kRoot)) continue;
        if (const auto* n = std::get_if<std::u16string>(at(row, name))) present.insert(*n);
        if (*at(row, type) == Value(int16_t{3}) && (!model || *at(row, flags) != Value(int32_t{0}))) model = &row;
    }
    if (!model) return;
    const std::vector<Value> shape = *model;
    for (const auto& [containerId, containerName] : kRootContainers) {
        // A row holding the id under another (damaged) name keeps it.
        if (present.count(containerName) || ids.count(containerId)) continue;
        std::vector<Value> row(shape.size());
        for (const char16_t* kept : {u"DateCreate", u"DateUpdate", u"Owner"})
            if (const int k = def.FindColumn(kept); k >= 0) row[static_cast<size_t>(k)] = shape[static_cast<size_t>(k)];
        row[static_cast<size_t>(id)] = containerId;
        row[static_cast<size_t>(parent)] = kRoot;
        row[static_cast<size_t>(name)] = std::u16string(containerName);
        row[static_cast<size_t>(type)] = int16_t{3};
        row[static_cast<size_t>(flags)] = static_cast<int32_t>(0x80000000u);
        rows.push_back(std::move(row));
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
    const int type = def.FindColumn(u"Type");
    const int name = def.FindColumn(u"Name");
    if (type < 0) return;
    std::vector<std::vector<Value>> kept;
    std::vector<RowPointer> keptPointers;
    for (size_t r = 0; r < rows.size(); ++r) {
        const RowPointer at = r < pointers.size() ? pointers[r] : RowPointer{};
        if (!std::holds_alternative<Null>(rows[r][static_cast<size_t>(type)])) {
            kept.push_back(std::move(rows[r]));
            keptPointers.push_back(at);
            continue;
        }
        const auto* objectName = name < 0 ? nullptr : std::get_if<std::u16string>(&rows[r][static_cast<size_t>(name)]);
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
    const int lvProp = def.FindColumn(u"LvProp");
    const int name = def.FindColumn(u"Name");
    if (lvProp < 0) return;
    for (size_t r = 0; r < rows.size(); ++r) {
        auto* blob = std::get_if<Bytes>(&rows[r][static_cast<size_t>(lvProp)]);
        if (!blob) continue;
        try {
            if (!IsPropertyBlob(*blob)) throw Error(ErrorKind::Damaged, "不是属性数据（为空或开头没有其标记）");
            DecodePropertyMap(*blob, format, "MSysObjects");
            continue;
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            const auto* objectName = name < 0 ? nullptr : std::get_if<std::u16string>(&rows[r][static_cast<size_t>(name)]);
            const std::u16string who = objectName ? *objectName : u"?";
            const RowPointer at = r < pointers.size() ? pointers[r] : RowPointer{};
            ++log.valuesLost;
            log.Add(RepairCode::LongValueLost,
                    "对象“" + ToUtf8(who) + "”（MSysObjects " + At(at.page, at.row) + "）的属性已损坏，已删除：" + e.what(),
                    u"MSysObjects", RecidOf(at.page, at.row));
            rows[r][static_cast<size_t>(lvProp)] = Null{};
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
