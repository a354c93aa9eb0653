#include "jet/repair/catalog_entries.h"

#include <algorithm>

#include "jet/catalog/catalog_object.h"
#include "jet/catalog/catalog_rows.h"
#include "jet/repair/catalog_grants.h"

namespace jet::repair {

using catalog::ConstObjectRow;
using catalog::ObjectColumns;

void AddCatalogEntries(DatabaseModel& model, size_t first, const std::set<std::u16string>& systemNames) {
    TableModel& objects = model.Objects();
    TableModel& aces = model.Aces();
    const ObjectColumns at(objects.definition);
    if (!at.Has({catalog::kObjId, catalog::kObjName, catalog::kObjType})) return;
    // The template: a user table's row if there is one, else any table's.
    const std::vector<Value>* templ = nullptr;
    for (const auto& values : objects.rows) {
        const ConstObjectRow row(values, at);
        if (!row.IsOfType(ObjectType::Table)) continue;
        const int32_t* flags = row.flags();
        if (!templ || (flags && *flags == 0)) templ = &values;
        if (flags && *flags == 0) break;
    }
    if (!templ) return;
    const std::vector<Value> base = *templ;
    const int32_t* baseId = ConstObjectRow(base, at).id();
    const std::vector<std::vector<Value>> grants = baseId ? GrantsOn(aces, *baseId) : std::vector<std::vector<Value>>{};

    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    for (size_t i = first; i < model.tables.size(); ++i) {
        const std::u16string& name = model.tables[i].definition.name;
        const auto id = static_cast<int32_t>(pages[i]);
        std::vector<Value> values = base;
        const catalog::ObjectRow row(values, at);
        row.setId(id);
        row.setName(name);
        row.setFlags(static_cast<int32_t>(systemNames.count(name) ? kObjectFlagAccessSystem : 0));
        for (catalog::ObjectsColumn blob : {catalog::kObjLv, catalog::kObjLvProp, catalog::kObjLvExtra}) row.set(blob, Null{});
        // Rows stay in Id order, the order of the catalog's key.
        const auto after = std::find_if(objects.rows.begin(), objects.rows.end(), [&](const std::vector<Value>& r) {
            const int32_t* other = ConstObjectRow(r, at).id();
            return other && *other > id;
        });
        objects.rows.insert(after, std::move(values));
        GrantAgain(aces, grants, id);
    }
}

void DropCatalogEntries(DatabaseModel& model, const std::set<std::u16string>& names) {
    if (names.empty()) return;
    TableModel& objects = model.Objects();
    const ObjectColumns at(objects.definition);
    if (!at.Has({catalog::kObjName, catalog::kObjType})) return;
    std::set<int32_t> dropped;
    std::erase_if(objects.rows, [&](const std::vector<Value>& values) {
        const ConstObjectRow row(values, at);
        const std::u16string* name = row.name();
        if (!row.IsOfType(ObjectType::Table) || !name || !names.count(*name)) return false;
        if (const int32_t* id = row.id()) dropped.insert(*id);
        return true;
    });
    // Grants naming a dropped table's old identifier, unless a table kept
    // that identifier after renumbering.
    std::set<int32_t> kept;
    for (const auto& values : objects.rows)
        if (const int32_t* id = ConstObjectRow(values, at).id()) kept.insert(*id);
    TableModel& aces = model.Aces();
    const catalog::AceColumns aceAt(aces.definition);
    std::erase_if(aces.rows, [&](const std::vector<Value>& values) {
        const int32_t* id = catalog::ConstAceRow(values, aceAt).objectId();
        return id && dropped.count(*id) && !kept.count(*id);
    });
}

}  // namespace jet::repair
