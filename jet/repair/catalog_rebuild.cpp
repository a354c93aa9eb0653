#include "jet/repair/catalog_rebuild.h"

#include <algorithm>
#include <map>

#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/catalog_writer.h"
#include "jet/coding/text_codec.h"
#include "jet/repair/catalog_grants.h"

namespace jet::repair {
namespace {

namespace cat = jet::catalog;

using cat::ConstObjectRow;
using cat::ObjectColumns;

// What every rewrite of MSysObjects here needs of its columns.
bool Usable(const ObjectColumns& at) { return at.Has({cat::kObjId, cat::kObjParentId, cat::kObjName, cat::kObjType}); }

bool IsCatalogTableName(const std::u16string& name) {
    return std::any_of(cat::kSystemTables.begin(), cat::kSystemTables.end(),
                       [&](cat::SystemTable t) { return cat::SystemTableName(t) == name; });
}

// Who the engine's own objects were written by in this file: the row of a
// catalog table or a root container that survived gives the SID mask (its
// owner is the engine account) and the dates; without one, a database Jet
// creates gives both.
struct SurvivingIdentity {
    cat::CatalogIdentity identity = cat::JetCreatedIdentity();
    std::optional<std::pair<Value, Value>> dates;  // DateCreate, DateUpdate of the surviving row
};

SurvivingIdentity IdentityOf(const TableModel& objects, const ObjectColumns& at) {
    SurvivingIdentity out;
    const Bytes engine = cat::MaskedSid(cat::kEngineAccount, {0, 0});
    for (const auto& values : objects.rows) {
        const ConstObjectRow row(values, at);
        const std::u16string* name = row.name();
        const Bytes* owner = row.owner();
        if (!name || !row.type() || !owner || owner->size() != engine.size()) continue;
        const bool catalogTable = row.IsOfType(ObjectType::Table) && IsCatalogTableName(*name);
        const bool container = row.IsOfType(ObjectType::Container) && row.parentId() && *row.parentId() == cat::kRootId;
        if (!catalogTable && !container) continue;
        for (size_t i = 0; i < engine.size(); ++i) out.identity.sidMask[i] = static_cast<uint8_t>((*owner)[i] ^ engine[i]);
        const Value* created = row.value(cat::kObjDateCreate);
        const Value* updated = row.value(cat::kObjDateUpdate);
        if (created && updated) out.dates.emplace(*created, *updated);
        return out;
    }
    return out;
}

// A row Jet writes in a new database, in the columns of `def`.
std::vector<Value> InColumns(const std::vector<Value>& fresh, const TableDef& def) {
    return cat::InColumnsOf(cat::SystemTable::Objects, fresh, def);
}

}  // namespace

std::optional<cat::SystemTable> CatalogTableOf(const TableDef& def) {
    for (cat::SystemTable which : cat::kSystemTables) {
        // Jet 3 gives MSysQueries one column less (LvExtra).
        const TableDef jet4 = cat::SystemTableDefinition(which);
        if (def.columns.size() > jet4.columns.size() || def.columns.size() + 1 < jet4.columns.size()) continue;
        const bool same = std::all_of(def.columns.begin(), def.columns.end(),
                                      [&](const ColumnDef& c) { return jet4.FindColumn(c.name) >= 0; });
        if (same) return which;
    }
    return std::nullopt;
}

void AddLostRootObjects(DatabaseModel& model, RepairLog& log) {
    TableModel& objects = model.Objects();
    const ObjectColumns at(objects.definition);
    if (!Usable(at)) return;
    std::set<int32_t> ids;
    for (const auto& values : objects.rows)
        if (const int32_t* id = ConstObjectRow(values, at).id()) ids.insert(*id);
    const SurvivingIdentity who = IdentityOf(objects, at);
    for (const auto& fresh : cat::FreshObjectRows(who.identity, {})) {
        const int32_t id = std::get<int32_t>(fresh[cat::kObjId]);
        const bool root = id == cat::kTablesId || id == cat::kDatabasesId || id == cat::kRelationshipsId ||
                          id == cat::kDatabaseObjectId;
        if (!root || ids.count(id)) continue;
        std::vector<Value> values = InColumns(fresh, objects.definition);
        if (who.dates) {
            const cat::ObjectRow row(values, at);
            row.set(cat::kObjDateCreate, who.dates->first);
            row.set(cat::kObjDateUpdate, who.dates->second);
        }
        const std::u16string name = std::get<std::u16string>(fresh[cat::kObjName]);
        objects.rows.push_back(std::move(values));
        log.Add(RepairCode::ContainerRestored,
                (id == cat::kDatabaseObjectId ? "MSysObjects 中的数据库对象“" : "MSysObjects 中的系统容器“") + ToUtf8(name) +
                    "”已丢失，已重新写入",
                u"MSysObjects");
    }
}

void MatchTableEntries(DatabaseModel& model, const std::set<std::u16string>& systemNames, RepairLog& log) {
    TableModel& objects = model.Objects();
    TableModel& aces = model.Aces();
    const ObjectColumns at(objects.definition);
    if (!Usable(at)) return;
    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    std::map<int32_t, size_t> tableAt;
    for (size_t i = 0; i < pages.size(); ++i) tableAt[static_cast<int32_t>(pages[i])] = i;

    std::vector<bool> named(model.tables.size());
    std::set<int32_t> dropped;
    std::vector<std::vector<Value>> kept;
    for (auto& values : objects.rows) {
        const ConstObjectRow row(values, at);
        if (!row.IsOfType(ObjectType::Table)) {
            kept.push_back(std::move(values));
            continue;
        }
        const int32_t* id = row.id();
        const std::u16string* name = row.name();
        const auto table = id ? tableAt.find(*id) : tableAt.end();
        if (table != tableAt.end() && name && *name == model.tables[table->second].definition.name && !named[table->second]) {
            named[table->second] = true;
            kept.push_back(std::move(values));
            continue;
        }
        if (id) dropped.insert(*id);
        const std::string who = name && !name->empty() ? "“" + ToUtf8(*name) + "”" : "（无名称）";
        log.Add(RepairCode::CatalogEntryDropped,
                "MSysObjects 中表" + who + "的目录项指向第 " + std::to_string(id ? *id : 0) +
                    " 页，新文件中那里没有它的表定义，已删除该目录项",
                name ? *name : std::u16string{});
        ++log.tablesDropped;
    }
    objects.rows = std::move(kept);

    const cat::AceColumns aceAt(aces.definition);
    const bool acesHaveObjects = aceAt.Has({cat::kAceObjectId});
    if (!dropped.empty())
        std::erase_if(aces.rows, [&](const std::vector<Value>& g) {
            const int32_t* object = cat::ConstAceRow(g, aceAt).objectId();
            return object && dropped.count(*object) && !tableAt.count(*object);
        });

    // Tables without a row: the row of a user table kept is the template,
    // else the one Jet writes for a new table.
    const std::vector<Value>* templ = nullptr;
    for (const auto& values : objects.rows) {
        const ConstObjectRow row(values, at);
        if (row.IsOfType(ObjectType::Table) && row.flags() && *row.flags() == 0) {
            templ = &values;
            break;
        }
    }
    const SurvivingIdentity who = IdentityOf(objects, at);
    const int32_t* templId = templ ? ConstObjectRow(*templ, at).id() : nullptr;
    const std::vector<std::vector<Value>> grantsOfTemplate =
        templId ? GrantsOn(aces, *templId) : std::vector<std::vector<Value>>{};
    const std::vector<Value> base = templ ? *templ : std::vector<Value>{};
    for (size_t i = 0; i < model.tables.size(); ++i) {
        if (named[i]) continue;
        const std::u16string& name = model.tables[i].definition.name;
        const auto id = static_cast<int32_t>(pages[i]);
        const cat::UserTableEntry entry{name, pages[i]};
        std::vector<Value> values =
            templ ? base : InColumns(cat::FreshObjectRows(who.identity, {&entry, 1}).back(), objects.definition);
        const cat::ObjectRow row(values, at);
        row.setId(id);
        row.setName(name);
        row.setParentId(cat::kTablesId);
        row.setType(ObjectType::Table);
        row.setFlags(IsCatalogTableName(name) ? cat::kJetSystemObjectFlags
                     : systemNames.count(name) ? static_cast<int32_t>(kObjectFlagAccessSystem)
                                               : 0);
        for (cat::ObjectsColumn blob : {cat::kObjLv, cat::kObjLvProp, cat::kObjLvModule, cat::kObjLvExtra})
            row.set(blob, Null{});
        objects.rows.push_back(std::move(values));
        if (acesHaveObjects && !HasGrants(aces, id)) {
            std::vector<std::vector<Value>> grants = grantsOfTemplate;
            if (!templ)
                for (const auto& g : cat::FreshAceRows(who.identity, {&entry, 1}))
                    if (const int32_t* object = cat::CellAs<int32_t>(g, cat::kAceObjectId); object && *object == id)
                        grants.push_back(cat::InColumnsOf(cat::SystemTable::Aces, g, aces.definition));
            GrantAgain(aces, std::move(grants), id);
        }
        if (!IsCatalogTableName(name))
            log.Add(RepairCode::TableRecovered, "表“" + ToUtf8(name) + "”在 MSysObjects 中没有目录项，已重新写入", name);
    }
}

}  // namespace jet::repair
