#include "jet/repair/catalog_rebuild.h"

#include <algorithm>
#include <map>

#include "jet/catalog/catalog_writer.h"
#include "jet/coding/text_codec.h"

namespace jet::repair {
namespace {

namespace cat = jet::catalog;

template <typename T>
const T* Cell(const std::vector<Value>& row, int column) {
    return column < 0 || static_cast<size_t>(column) >= row.size() ? nullptr : std::get_if<T>(&row[static_cast<size_t>(column)]);
}

void Set(std::vector<Value>& row, int column, Value v) {
    if (column >= 0 && static_cast<size_t>(column) < row.size()) row[static_cast<size_t>(column)] = std::move(v);
}

// MSysObjects' columns in the model's definition, found by Jet's names.
struct ObjectColumns {
    int id, parent, name, type, flags, owner, dateCreate, dateUpdate;
    explicit ObjectColumns(const TableDef& def)
        : id(Find(def, cat::kObjId)), parent(Find(def, cat::kObjParentId)), name(Find(def, cat::kObjName)),
          type(Find(def, cat::kObjType)), flags(Find(def, cat::kObjFlags)), owner(Find(def, cat::kObjOwner)),
          dateCreate(Find(def, cat::kObjDateCreate)), dateUpdate(Find(def, cat::kObjDateUpdate)) {}
    bool Usable() const { return id >= 0 && parent >= 0 && name >= 0 && type >= 0; }
    static int Find(const TableDef& def, uint16_t ordinal) {
        return def.FindColumn(cat::SystemColumnName(cat::SystemTable::Objects, ordinal));
    }
};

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

SurvivingIdentity IdentityOf(const TableModel& objects, const ObjectColumns& col) {
    SurvivingIdentity out;
    const Bytes engine = cat::MaskedSid(cat::kEngineAccount, {0, 0});
    for (const auto& row : objects.rows) {
        const auto* name = Cell<std::u16string>(row, col.name);
        const auto* type = Cell<int16_t>(row, col.type);
        const auto* owner = Cell<Bytes>(row, col.owner);
        if (!name || !type || !owner || owner->size() != engine.size()) continue;
        const bool catalogTable = *type == cat::kTableObjectType && IsCatalogTableName(*name);
        const bool container = *type == static_cast<int16_t>(ObjectType::Container) &&
                               Cell<int32_t>(row, col.parent) && *Cell<int32_t>(row, col.parent) == cat::kRootId;
        if (!catalogTable && !container) continue;
        for (size_t i = 0; i < engine.size(); ++i) out.identity.sidMask[i] = static_cast<uint8_t>((*owner)[i] ^ engine[i]);
        if (col.dateCreate >= 0 && col.dateUpdate >= 0)
            out.dates.emplace(row[static_cast<size_t>(col.dateCreate)], row[static_cast<size_t>(col.dateUpdate)]);
        return out;
    }
    return out;
}

// A row Jet writes in a new database, in the columns of `def`.
std::vector<Value> InColumns(const std::vector<Value>& fresh, const TableDef& def) {
    static const TableDef jet4 = cat::SystemTableDefinition(cat::SystemTable::Objects);
    std::vector<Value> row(def.columns.size(), Null{});
    for (size_t c = 0; c < def.columns.size(); ++c)
        if (const int from = jet4.FindColumn(def.columns[c].name); from >= 0 && static_cast<size_t>(from) < fresh.size())
            row[c] = fresh[static_cast<size_t>(from)];
    return row;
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
    TableModel& objects = model.tables[0];
    const ObjectColumns col(objects.definition);
    if (!col.Usable()) return;
    std::set<int32_t> ids;
    for (const auto& row : objects.rows)
        if (const auto* id = Cell<int32_t>(row, col.id)) ids.insert(*id);
    const SurvivingIdentity who = IdentityOf(objects, col);
    for (const auto& fresh : cat::FreshObjectRows(who.identity, {})) {
        const int32_t id = std::get<int32_t>(fresh[cat::kObjId]);
        const bool root = id == cat::kTablesId || id == cat::kDatabasesId || id == cat::kRelationshipsId ||
                          id == cat::kDatabaseObjectId;
        if (!root || ids.count(id)) continue;
        std::vector<Value> row = InColumns(fresh, objects.definition);
        if (who.dates) {
            Set(row, col.dateCreate, who.dates->first);
            Set(row, col.dateUpdate, who.dates->second);
        }
        const std::u16string name = std::get<std::u16string>(fresh[cat::kObjName]);
        objects.rows.push_back(std::move(row));
        log.Add(RepairCode::ContainerRestored,
                (id == cat::kDatabaseObjectId ? "MSysObjects 中的数据库对象“" : "MSysObjects 中的系统容器“") + ToUtf8(name) +
                    "”已丢失，已重新写入",
                u"MSysObjects");
    }
}

void MatchTableEntries(DatabaseModel& model, const std::set<std::u16string>& systemNames, RepairLog& log) {
    TableModel& objects = model.tables[0];
    TableModel& aces = model.tables[1];
    const ObjectColumns col(objects.definition);
    if (!col.Usable()) return;
    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    std::map<int32_t, size_t> tableAt;
    for (size_t i = 0; i < pages.size(); ++i) tableAt[static_cast<int32_t>(pages[i])] = i;

    std::vector<bool> named(model.tables.size());
    std::set<int32_t> dropped;
    std::vector<std::vector<Value>> kept;
    for (auto& row : objects.rows) {
        const auto* type = Cell<int16_t>(row, col.type);
        if (!type || *type != cat::kTableObjectType) {
            kept.push_back(std::move(row));
            continue;
        }
        const auto* id = Cell<int32_t>(row, col.id);
        const auto* name = Cell<std::u16string>(row, col.name);
        const auto at = id ? tableAt.find(*id) : tableAt.end();
        if (at != tableAt.end() && name && *name == model.tables[at->second].definition.name && !named[at->second]) {
            named[at->second] = true;
            kept.push_back(std::move(row));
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

    const int aceObject = aces.definition.FindColumn(cat::SystemColumnName(cat::SystemTable::Aces, cat::kAceObjectId));
    if (!dropped.empty() && aceObject >= 0)
        std::erase_if(aces.rows, [&](const std::vector<Value>& g) {
            const auto* object = Cell<int32_t>(g, aceObject);
            return object && dropped.count(*object) && !tableAt.count(*object);
        });

    // Tables without a row: the row of a user table kept is the template,
    // else the one Jet writes for a new table.
    const std::vector<Value>* templ = nullptr;
    for (const auto& row : objects.rows) {
        const auto* type = Cell<int16_t>(row, col.type);
        const auto* flags = Cell<int32_t>(row, col.flags);
        if (type && *type == cat::kTableObjectType && flags && *flags == 0) {
            templ = &row;
            break;
        }
    }
    const SurvivingIdentity who = IdentityOf(objects, col);
    std::vector<std::vector<Value>> grantsOfTemplate;
    if (templ && aceObject >= 0)
        for (const auto& g : aces.rows)
            if (const auto* object = Cell<int32_t>(g, aceObject); object && *object == *Cell<int32_t>(*templ, col.id))
                grantsOfTemplate.push_back(g);
    const std::vector<Value> base = templ ? *templ : std::vector<Value>{};
    for (size_t i = 0; i < model.tables.size(); ++i) {
        if (named[i]) continue;
        const std::u16string& name = model.tables[i].definition.name;
        const auto id = static_cast<int32_t>(pages[i]);
        const cat::UserTableEntry entry{name, pages[i]};
        std::vector<Value> row = templ ? base : InColumns(cat::FreshObjectRows(who.identity, {&entry, 1}).back(), objects.definition);
        Set(row, col.id, id);
        Set(row, col.name, name);
        Set(row, col.parent, cat::kTablesId);
        Set(row, col.type, cat::kTableObjectType);
        Set(row, col.flags, static_cast<int32_t>(IsCatalogTableName(name) ? cat::kJetSystemObjectFlags
                                                 : systemNames.count(name) ? static_cast<int32_t>(kObjectFlagAccessSystem)
                                                                           : 0));
        for (uint16_t blob : {cat::kObjLv, cat::kObjLvProp, cat::kObjLvModule, cat::kObjLvExtra})
            Set(row, ObjectColumns::Find(objects.definition, blob), Null{});
        objects.rows.push_back(std::move(row));
        const bool granted = aceObject >= 0 && std::any_of(aces.rows.begin(), aces.rows.end(), [&](const auto& g) {
            const auto* object = Cell<int32_t>(g, aceObject);
            return object && *object == id;
        });
        if (!granted && aceObject >= 0) {
            std::vector<std::vector<Value>> grants = grantsOfTemplate;
            if (!templ) {
                const auto fresh = cat::FreshAceRows(who.identity, {&entry, 1});
                for (const auto& g : fresh)
                    if (std::get_if<int32_t>(&g[cat::kAceObjectId]) && std::get<int32_t>(g[cat::kAceObjectId]) == id) {
                        std::vector<Value> mapped(aces.definition.columns.size(), Null{});
                        for (uint16_t c = 0; c < cat::kAceColumnCount; ++c)
                            Set(mapped, aces.definition.FindColumn(cat::SystemColumnName(cat::SystemTable::Aces, c)), g[c]);
                        grants.push_back(std::move(mapped));
                    }
            }
            for (std::vector<Value> g : grants) {
                Set(g, aceObject, id);
                aces.rows.push_back(std::move(g));
            }
        }
        if (!IsCatalogTableName(name))
            log.Add(RepairCode::TableRecovered, "表“" + ToUtf8(name) + "”在 MSysObjects 中没有目录项，已重新写入", name);
    }
}

}  // namespace jet::repair
