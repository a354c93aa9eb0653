#include "jet/repair/catalog_salvage.h"

#include <algorithm>
#include <climits>

#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/catalog_writer.h"
#include "jet/coding/text_codec.h"
#include "jet/core/error.h"
#include "jet/format/data_page.h"
#include "jet/index/index_reader.h"
#include "jet/keys/ideograph_by_code.h"
#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"
#include "jet/keys/text_key.h"
#include "jet/repair/catalog_grants.h"
#include "jet/repair/repair_rebuild.h"

namespace jet::repair {
namespace {


std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

using catalog::ConstObjectRow;
using catalog::ObjectColumns;
using catalog::ObjectRow;

void RenumberRepeatedIds(DatabaseModel& model, const CatalogRowsRead& read, RepairLog& log);

// The name of the root container whose fixed id a container row under the
// root holds (Tables, Databases, Relationships), if any.
std::optional<std::u16string> RootContainerName(int32_t parent, const int16_t* type, const int32_t* id) {
    if (parent != kRootContainerId || !type || *type != static_cast<int16_t>(ObjectType::Container) || !id) return std::nullopt;
    if (*id == catalog::kTablesId) return catalog::kTablesContainerName;
    if (*id == catalog::kDatabasesId) return catalog::kDatabasesContainerName;
    if (*id == catalog::kRelationshipsId) return catalog::kRelationshipsContainerName;
    return std::nullopt;
}

// Why a name is not kept, or empty when it is.
std::string NameFault(const Value& value, keys::SortOrder sort, const keys::IdeographCodes& codes) {
    const auto* name = std::get_if<std::u16string>(&value);
    if (!name || name->empty()) return "名称无法读取";
    if (!UsableObjectName(*name, sort, codes)) return "名称含有无法识别的字符（已损坏）";
    return {};
}

}  // namespace

std::optional<std::string> DefinitionProblem(const TableDef& def) {
    std::set<uint16_t> numbers;
    std::set<std::u16string> names;
    size_t fixedWidth = 0;
    for (const ColumnDef& c : def.columns) {
        if (!numbers.insert(c.number).second) return "两列的列号都是 " + std::to_string(c.number);
        if (c.name.empty() || !names.insert(c.name).second) return "列名为空或重复";
        if (c.IsFixed() && !c.IsBoolean()) fixedWidth += c.length;
    }
    if (fixedWidth > data_page::MaxRowSize(JetVersion::Jet4)) return "定长列的总长度 " + std::to_string(fixedWidth) + " 超出一行";
    std::set<uint32_t> reals;
    for (const RealIndexDef& index : def.realIndexes) {
        reals.insert(index.number);
        if (index.columns.empty()) return "索引没有列";
        for (const IndexColumn& ic : index.columns) {
            const int at = def.FindColumnByNumber(ic.columnNumber);
            if (at < 0) return "索引引用了不存在的列 " + std::to_string(ic.columnNumber);
            if (!keys::IsIndexableType(def.columns[static_cast<size_t>(at)].type))
                return "索引中的列“" + ToUtf8(def.columns[static_cast<size_t>(at)].name) + "”的类型不能建立索引";
        }
    }
    for (const LogicalIndexDef& l : def.logicalIndexes)
        if (!reals.count(l.realIndex)) return "逻辑索引“" + ToUtf8(l.name) + "”引用了不存在的物理索引";
    return std::nullopt;
}

bool UsableObjectName(const std::u16string& name, keys::SortOrder sort, const keys::IdeographCodes& codes) {
    if (name.empty() || name.size() > catalog::kMaxObjectNameLength) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (low) return false;
        if (high) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    try {
        Bytes key;
        keys::AppendTextKeyValue(name, true, sort, codes, key);
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::UnknownSortKey) throw;
        return false;
    }
    return true;
}

namespace {

// The name the index keyed, when the row's name differs from it in one
// character: each character in turn replaced by a printable ASCII one or one
// of the name's own, until the pair keys as stored.
std::optional<std::u16string> OneCharacterAway(std::span<const keys::KeyColumn> columns, std::vector<Value> values,
                                               size_t namePart, const Bytes& key) {
    const auto* name = std::get_if<std::u16string>(&values[namePart]);
    if (!name || name->empty() || name->size() > catalog::kMaxObjectNameLength) return std::nullopt;
    const std::u16string read = *name;
    // Keys ignore letter case, so the case of the character found is a
    // guess: small letters are tried first.
    std::u16string alphabet;
    for (char16_t c = u'a'; c <= u'z'; ++c) alphabet += c;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (c < u'a' || c > u'z') alphabet += c;
    for (char16_t c : read)
        if (c >= 0x7F) alphabet += c;
    keys::IdeographCodes scratch(keys::IdeographCodes::Start::Empty);
    keys::IdeographLearner learner(scratch);
    for (size_t i = 0; i < read.size(); ++i)
        for (char16_t c : alphabet) {
            if (c == read[i]) continue;
            std::u16string candidate = read;
            candidate[i] = c;
            values[namePart] = candidate;
            try {
                if (learner.Learn(columns, values, key)) return candidate;
            } catch (const Error& e) {
                if (e.Kind() != ErrorKind::Damaged) throw;
            }
        }
    return std::nullopt;
}

// A name one of whose ideographs changed into another still fits its key
// when the new one is an ideograph the engine has no code for (it aligns
// with any code), and the learner here, knowing no code beforehand, fits a
// known one too. The code the key holds at its place says which ideograph Jet
// keyed: the name with that one, keying exactly as stored, is the name as
// written.
std::optional<std::u16string> NameAsKeyed(std::span<const keys::KeyColumn> columns, const std::vector<Value>& values,
                                          size_t namePart, const Bytes& key,
                                          std::span<const keys::IdeographLearner::Reading> readings) {
    if (!std::holds_alternative<std::u16string>(values[namePart])) return std::nullopt;
    const auto mended = keys::ValuesAsKeyed(columns, values, key, readings);
    if (!mended) return std::nullopt;
    const auto& name = std::get<std::u16string>((*mended)[namePart]);
    if (name == std::get<std::u16string>(values[namePart])) return std::nullopt;
    return name;
}

}  // namespace

std::set<RowPointer> RowsTheIndexContradicts(Database& db, const TableDef& objects, RowCursor::Tolerance tolerance,
                                             const std::u16string& indexName,
                                             std::map<RowPointer, std::u16string>* keyedNames) {
    if (db.Version() == JetVersion::Jet3) return {};
    const LogicalIndexDef* logical = nullptr;
    for (const LogicalIndexDef& l : objects.logicalIndexes)
        if (l.name == indexName) logical = &l;
    if (!logical) return {};
    const RealIndexDef* index = nullptr;
    for (const RealIndexDef& r : objects.realIndexes)
        if (r.number == logical->realIndex) index = &r;
    if (!index) return {};
    std::vector<keys::KeyColumn> columns;
    std::vector<size_t> positions;
    for (const IndexColumn& ic : index->columns) {
        const int at = objects.FindColumnByNumber(ic.columnNumber);
        if (at < 0) return {};
        const ColumnDef& c = objects.columns[static_cast<size_t>(at)];
        const keys::SortOrder sort{c.sortLangId, c.sortVersion};
        if (c.type == ColumnType::Memo || !keys::IsIndexableType(c.type)) return {};
        if (c.type == ColumnType::Text && sort != keys::kGeneralLegacy && sort != keys::kChinesePrc) return {};
        columns.push_back({c.type, ic.ascending, sort});
        positions.push_back(static_cast<size_t>(at));
    }
    std::map<RowPointer, std::vector<Value>> rows;
    std::set<RowPointer> contradicted;
    try {
        for (RowCursor c = db.Rows(objects, tolerance); c.Next();) {
            std::vector<Value> values;
            for (size_t p : positions) values.push_back(c.Values()[p]);
            rows.emplace(c.Pointer(), std::move(values));
        }
        keys::IdeographCodes scratch(keys::IdeographCodes::Start::Empty);
        keys::IdeographLearner learner(scratch);
        Bytes previous;
        for (IndexReader reader = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), objects, *index); reader.Next();) {
            const Bytes& key = reader.Key();
            if (std::lexicographical_compare(key.begin(), key.end(), previous.begin(), previous.end())) return {};
            previous = key;
            const auto row = rows.find(reader.Row());
            if (row == rows.end()) continue;
            bool fits = false;
            try {
                fits = learner.Learn(columns, row->second, key);
            } catch (const Error& e) {
                if (e.Kind() != ErrorKind::Damaged) throw;  // a code another entry taught otherwise
            }
            if (fits)
                for (size_t k = 0; k < columns.size(); ++k)
                    if (columns[k].type == ColumnType::Text)
                        if (auto name = NameAsKeyed(columns, row->second, k, key, learner.LastReadings())) {
                            if (keyedNames) (*keyedNames)[reader.Row()] = *name;
                            fits = false;
                        }
            if (fits) continue;
            contradicted.insert(reader.Row());
            if (keyedNames && !keyedNames->count(reader.Row()))
                for (size_t k = 0; k < columns.size(); ++k)
                    if (columns[k].type == ColumnType::Text)
                        if (auto name = OneCharacterAway(columns, row->second, k, key)) (*keyedNames)[reader.Row()] = *name;
        }
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
        return {};
    }
    return contradicted;
}

void RenameGarbledObjects(DatabaseModel& model, const CatalogRowsRead& read, RepairLog& log) {
    TableModel& objects = model.Objects();
    const ObjectColumns columns(objects.definition);
    if (!columns.Has({catalog::kObjId, catalog::kObjName, catalog::kObjType})) return;
    const keys::SortOrder sort{model.settings.sortLangId, 0};
    const keys::IdeographCodes& codes = model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn();

    std::set<std::u16string> tableNames;
    for (const TableModel& t : model.tables) tableNames.insert(t.definition.name);
    // (ParentId, key of Name) kept so far: the name index is unique and
    // its keys ignore case.
    std::set<std::pair<int32_t, Bytes>> siblings;
    const auto keyOf = [&](const std::u16string& name) {
        Bytes key;
        try {
            keys::AppendTextKeyValue(name, true, sort, codes, key);
        } catch (const Error& e) {
            if (e.Kind() != ErrorKind::UnknownSortKey) throw;
            key.assign(name.begin(), name.end());
        }
        return key;
    };
    std::set<std::u16string> rootNames;
    for (const auto& cells : objects.rows) {
        const catalog::ConstObjectRow row(cells, columns);
        if (const auto* n = row.name(); n && row.parentId() && *row.parentId() == kRootContainerId) rootNames.insert(*n);
    }
    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    constexpr size_t kFirst = DatabaseModel::kFirstUserTable;
    for (size_t r = 0; r < objects.rows.size(); ++r) {
        const ObjectRow row(objects.rows[r], columns);
        const int32_t parent = row.parentId() ? *row.parentId() : 0;
        const int32_t* id = row.id();
        const bool isTable = row.IsOfType(ObjectType::Table);
        const RowPointer at = r < read.pointers.size() ? read.pointers[r] : RowPointer{};
        const std::u16string* current = row.name();
        const std::u16string old = current ? *current : std::u16string{};
        // A table row's Id is (renumbered) its table's definition page.
        size_t table = model.tables.size();
        if (isTable && id)
            for (size_t i = kFirst; i < model.tables.size() && i < pages.size(); ++i)
                if (static_cast<int32_t>(pages[i]) == *id) table = i;
        const PageNumber source = table - kFirst < read.tablePages.size() ? read.tablePages[table - kFirst] : 0;
        // A table row that leads to no table of the model is a catalog
        // table's (found by its name) or goes with its lost definition
        // (DropCatalogEntries, by this name): its name stays.
        if (isTable && table == model.tables.size()) {
            siblings.insert({parent, keyOf(old)});
            continue;
        }
        // A root container is known by its fixed id, and readers look it up
        // by its name: a changed or unreadable name is given back, whatever
        // the index says, unless another row under the root holds it.
        if (const auto container = RootContainerName(parent, row.type(), id);
            container && (old == *container || !rootNames.count(*container))) {
            if (old != *container) {
                row.setName(*container);
                rootNames.insert(*container);
                log.Add(RepairCode::ContainerRestored,
                        "MSysObjects 中 Id 为 " + std::to_string(*id) + " 的系统容器的名称已损坏（读到“" + ToUtf8(old) +
                            "”），已改回“" + ToUtf8(*container) + "”",
                        u"MSysObjects", RecidOf(at.page, at.row));
            }
            siblings.insert({parent, keyOf(*container)});
            continue;
        }
        const Value* nameValue = row.value(catalog::kObjName);
        std::string why = NameFault(nameValue ? *nameValue : Value{}, sort, codes);
        // The name the catalog's name index keyed for the row, one
        // character away from the one read: the row's name as Jet wrote it.
        // Only the user's tables: the names of Jet's and Access's own
        // objects are looked up by other programs, and an index page's
        // damage must not change them.
        const int32_t* flags = row.flags();
        const bool userTable = isTable && (!flags || (static_cast<uint32_t>(*flags) & (kObjectFlagJetSystem | kObjectFlagAccessSystem)) == 0);
        const auto keyed = userTable ? read.keyedNames.find(at) : read.keyedNames.end();
        if (keyed != read.keyedNames.end() && UsableObjectName(keyed->second, sort, codes) &&
            !tableNames.count(keyed->second) && siblings.insert({parent, keyOf(keyed->second)}).second) {
            if (isTable) model.tables[table].definition.name = keyed->second;
            tableNames.insert(keyed->second);
            row.setName(keyed->second);
            log.Add(RepairCode::NameReplaced,
                    "目录中第 " + std::to_string(at.page) + " 页第 " + std::to_string(at.row) + " 行的名称“" + ToUtf8(old) +
                        "”已损坏，已按目录的名称索引恢复为“" + ToUtf8(keyed->second) + "”",
                    keyed->second, RecidOf(at.page, at.row));
            continue;
        }
        if (why.empty() && !siblings.insert({parent, keyOf(old)}).second) why = "与同一容器中的另一对象重名";
        if (why.empty()) {
            // A plain name the index contradicts: either may be what is
            // damaged, so the name stays and the doubt is listed.
            if (read.nameDisagrees.count(at))
                log.Add(RepairCode::NameDoubted,
                        "目录中第 " + std::to_string(at.page) + " 页第 " + std::to_string(at.row) + " 行的名称“" +
                            ToUtf8(old) + "”与目录的名称索引中保存的不符，可能已损坏，名称未改动",
                        old, RecidOf(at.page, at.row));
            continue;
        }
        std::u16string fresh = isTable && source != 0 ? RecoveredTableName(source)
                                                      : u"找回的对象_" + Ascii(std::to_string(id ? *id : static_cast<int32_t>(r)));
        for (int n = 2; tableNames.count(fresh) || siblings.count({parent, keyOf(fresh)}); ++n)
            fresh = fresh.substr(0, catalog::kMaxObjectNameLength - 4) + u"_" + Ascii(std::to_string(n));
        siblings.insert({parent, keyOf(fresh)});
        if (isTable) model.tables[table].definition.name = fresh;
        tableNames.insert(fresh);
        row.setName(fresh);
        const std::string what = isTable ? "表" : "对象";
        log.Add(RepairCode::NameReplaced,
                "目录中第 " + std::to_string(at.page) + " 页第 " + std::to_string(at.row) + " 行的" + what + "“" +
                    ToUtf8(old) + "”" + why + "，已改名为“" + ToUtf8(fresh) + "”",
                fresh, RecidOf(at.page, at.row));
    }
    RenumberRepeatedIds(model, read, log);
}

namespace {

// Ids repeated in MSysObjects (its Id index is unique): the row the Id
// index contradicts, or else the later one, takes a number above every Id.
void RenumberRepeatedIds(DatabaseModel& model, const CatalogRowsRead& read, RepairLog& log) {
    TableModel& objects = model.Objects();
    const ObjectColumns columns(objects.definition);
    if (!columns.Has({catalog::kObjId, catalog::kObjType})) return;
    const auto rowAt = [&](size_t r) { return ObjectRow(objects.rows[r], columns); };
    // A table's Id is its definition page: tables keep theirs.
    const auto isTable = [&](size_t r) { return rowAt(r).IsOfType(ObjectType::Table); };
    std::map<int32_t, std::vector<size_t>> byId;
    int32_t highest = 0;
    for (size_t r = 0; r < objects.rows.size(); ++r)
        if (const int32_t* id = rowAt(r).id()) {
            byId[*id].push_back(r);
            highest = std::max(highest, *id);
        }
    for (auto& [id, rows] : byId)
        if (std::any_of(rows.begin(), rows.end(), isTable)) {
            // The tables keep the Id; every other row sharing it moves.
            const auto table = std::find_if(rows.begin(), rows.end(), isTable);
            std::rotate(rows.begin(), table, table + 1);
        }
    const auto pointer = [&](size_t r) { return r < read.pointers.size() ? read.pointers[r] : RowPointer{}; };
    for (auto& [id, rows] : byId) {
        if (rows.size() < 2) continue;
        // The row to keep its Id: the first the Id index does not contradict.
        const auto keeper = isTable(rows.front()) ? rows.begin()
                                                  : std::find_if(rows.begin(), rows.end(),
                                                                 [&](size_t r) { return !read.idDisagrees.count(pointer(r)); });
        const size_t kept = keeper == rows.end() ? rows.front() : *keeper;
        for (size_t r : rows) {
            if (r == kept || isTable(r) || highest == INT32_MAX) continue;
            const int32_t fresh = ++highest;
            rowAt(r).setId(fresh);
            const std::u16string* name = rowAt(r).name();
            const RowPointer at = pointer(r);
            log.Add(RepairCode::NameReplaced,
                    "目录中第 " + std::to_string(at.page) + " 页第 " + std::to_string(at.row) + " 行的对象“" +
                        (name ? ToUtf8(*name) : std::string("?")) + "”的标识 " + std::to_string(id) +
                        " 与另一对象重复（已损坏），已改为 " + std::to_string(fresh),
                    name ? *name : std::u16string{}, RecidOf(at.page, at.row));
        }
    }
}

}  // namespace

void MendCatalogDefinitions(DatabaseModel& model, RepairLog& log) {
    for (catalog::SystemTable which : catalog::kSystemTables) {
        if (DatabaseModel::CatalogIndex(which) >= model.tables.size()) break;
        TableModel& table = model.CatalogTable(which);
        const std::u16string name = catalog::SystemTableName(which);
        const auto problem = DefinitionProblem(table.definition);
        if (!problem) continue;
        TableDef jet4 = catalog::SystemTableDefinition(which);
        std::vector<int> from;
        for (const ColumnDef& c : jet4.columns) {
            const int at = table.definition.FindColumn(c.name);
            from.push_back(at >= 0 && table.definition.columns[static_cast<size_t>(at)].type == c.type ? at : -1);
        }
        for (auto& row : table.rows) {
            std::vector<Value> mapped;
            mapped.reserve(from.size());
            for (int f : from)
                mapped.push_back(f < 0 || static_cast<size_t>(f) >= row.size() ? Value{Null{}} : std::move(row[static_cast<size_t>(f)]));
            row = std::move(mapped);
        }
        table.definition = std::move(jet4);
        log.Add(RepairCode::SystemTableRebuilt,
                "系统表“" + ToUtf8(name) + "”的定义已损坏（" + *problem + "），已按 Jet 4 的定义重建，原有的行已按列名保留",
                name);
    }
}

void AddCatalogTableEntries(DatabaseModel& model) {
    TableModel& objects = model.Objects();
    const TableDef& def = objects.definition;
    const ObjectColumns columns(def);
    if (!columns.Has({catalog::kObjId, catalog::kObjName, catalog::kObjType})) return;
    const auto isTableRow = [&](const std::vector<Value>& values, const std::u16string* name) {
        const ConstObjectRow row(values, columns);
        const std::u16string* n = row.name();
        return row.IsOfType(ObjectType::Table) && n && (!name || *n == *name);
    };
    // The template: MSysObjects's own row, else any table's, else the row
    // Jet writes for it in a new database.
    std::vector<Value> base;
    const std::u16string objectsName = catalog::SystemTableName(catalog::SystemTable::Objects);
    for (const auto& row : objects.rows)
        if (isTableRow(row, &objectsName) || (base.empty() && isTableRow(row, nullptr))) base = row;
    if (base.empty())
        for (const auto& row : catalog::FreshObjectRows(catalog::JetCreatedIdentity(), {}))
            if (const auto* n = catalog::CellAs<std::u16string>(row, catalog::kObjName); n && *n == objectsName)
                base = catalog::InColumnsOf(catalog::SystemTable::Objects, row, def);
    if (base.empty()) return;
    const int32_t baseId = ConstObjectRow(base, columns).id() ? *ConstObjectRow(base, columns).id() : 0;
    TableModel& aces = model.Aces();
    const std::vector<std::vector<Value>> grants = GrantsOn(aces, baseId);

    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    for (catalog::SystemTable which : catalog::kSystemTables) {
        const size_t i = DatabaseModel::CatalogIndex(which);
        if (i >= model.tables.size()) break;
        const std::u16string& name = model.tables[i].definition.name;
        if (std::any_of(objects.rows.begin(), objects.rows.end(), [&](const auto& row) { return isTableRow(row, &name); }))
            continue;
        const auto id = static_cast<int32_t>(pages[i]);
        std::vector<Value> values = base;
        const ObjectRow row(values, columns);
        row.setId(id);
        row.setName(name);
        row.setParentId(catalog::kTablesId);
        row.setFlags(catalog::kJetSystemObjectFlags);
        for (catalog::ObjectsColumn blob : {catalog::kObjLv, catalog::kObjLvProp, catalog::kObjLvModule, catalog::kObjLvExtra})
            row.set(blob, Null{});
        objects.rows.push_back(std::move(values));
        if (!HasGrants(aces, id)) GrantAgain(aces, grants, id);
    }
}

}  // namespace jet::repair
