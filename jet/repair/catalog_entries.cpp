#include "jet/repair/catalog_entries.h"

#include <algorithm>

#include "jet/catalog/catalog_object.h"

namespace jet::repair {
namespace {

struct ObjectsColumns {
    int id, name, type, flags, lv, lvProp, lvExtra;
    explicit ObjectsColumns(const TableDef& def)
        : id(def.FindColumn(u"Id")), name(def.FindColumn(u"Name")), type(def.FindColumn(u"Type")),
          flags(def.FindColumn(u"Flags")), lv(def.FindColumn(u"Lv")), lvProp(def.FindColumn(u"LvProp")),
          lvExtra(def.FindColumn(u"LvExtra")) {}
};

template <typename T>
const T* Cell(const std::vector<Value>& row, int column) {
    return column < 0 ? nullptr : std::get_if<T>(&row[static_cast<size_t>(column)]);
}

void Set(std::vector<Value>& row, int column, Value v) {
    if (column >= 0) row[static_cast<size_t>(column)] = std::move(v);
}

}  // namespace

void AddCatalogEntries(DatabaseModel& model, size_t first, const std::set<std::u16string>& systemNames) {
    TableModel& objects = model.tables[0];
    TableModel& aces = model.tables[1];
    const ObjectsColumns col(objects.definition);
    if (col.id < 0 || col.name < 0 || col.type < 0) return;
    // The template: a user table's row if there is one, else any table's.
    const std::vector<Value>* templ = nullptr;
    for (const auto& row : objects.rows) {
        const auto* type = Cell<int16_t>(row, col.type);
        if (!type || *type != static_cast<int16_t>(ObjectType::Table)) continue;
        const auto* flags = Cell<int32_t>(row, col.flags);
        if (!templ || (flags && *flags == 0)) templ = &row;
        if (flags && *flags == 0) break;
    }
    if (!templ) return;
    const std::vector<Value> base = *templ;
    const int32_t baseId = *Cell<int32_t>(base, col.id);
    const int aceObject = aces.definition.FindColumn(u"ObjectId");
    std::vector<std::vector<Value>> grants;
    if (aceObject >= 0)
        for (const auto& row : aces.rows)
            if (const auto* id = Cell<int32_t>(row, aceObject); id && *id == baseId) grants.push_back(row);

    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    for (size_t i = first; i < model.tables.size(); ++i) {
        const std::u16string& name = model.tables[i].definition.name;
        const auto id = static_cast<int32_t>(pages[i]);
        std::vector<Value> row = base;
        Set(row, col.id, id);
        Set(row, col.name, name);
        Set(row, col.flags, static_cast<int32_t>(systemNames.count(name) ? kObjectFlagAccessSystem : 0));
        Set(row, col.lv, Null{});
        Set(row, col.lvProp, Null{});
        Set(row, col.lvExtra, Null{});
        // Rows stay in Id order, the order of the catalog's key.
        const auto at = std::find_if(objects.rows.begin(), objects.rows.end(), [&](const std::vector<Value>& r) {
            const auto* other = Cell<int32_t>(r, col.id);
            return other && *other > id;
        });
        objects.rows.insert(at, std::move(row));
        for (std::vector<Value> grant : grants) {
            Set(grant, aceObject, id);
            aces.rows.push_back(std::move(grant));
        }
    }
}

void DropCatalogEntries(DatabaseModel& model, const std::set<std::u16string>& names) {
    if (names.empty()) return;
    TableModel& objects = model.tables[0];
    const ObjectsColumns col(objects.definition);
    if (col.name < 0 || col.type < 0) return;
    std::set<int32_t> dropped;
    std::erase_if(objects.rows, [&](const std::vector<Value>& row) {
        const auto* type = Cell<int16_t>(row, col.type);
        const auto* name = Cell<std::u16string>(row, col.name);
        if (!type || *type != static_cast<int16_t>(ObjectType::Table) || !name || !names.count(*name)) return false;
        if (const auto* id = Cell<int32_t>(row, col.id)) dropped.insert(*id);
        return true;
    });
    // Grants naming a dropped table's old identifier, unless a table kept
    // that identifier after renumbering.
    std::set<int32_t> kept;
    for (const auto& row : objects.rows)
        if (const auto* id = Cell<int32_t>(row, col.id)) kept.insert(*id);
    TableModel& aces = model.tables[1];
    const int aceObject = aces.definition.FindColumn(u"ObjectId");
    if (aceObject < 0) return;
    std::erase_if(aces.rows, [&](const std::vector<Value>& row) {
        const auto* id = Cell<int32_t>(row, aceObject);
        return id && dropped.count(*id) && !kept.count(*id);
    });
}

}  // namespace jet::repair
