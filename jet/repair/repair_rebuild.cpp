// The repair runs in this order; each step is the named function below (or
// the file named with it), and each hands on what it found as data: steps
// 2-7 fill one SalvagedCatalog (shape, catalog rows, impostors, catalog
// tables found, lost tables, recoverable definitions) that the later steps
// read, and every step puts counts and coded entries in out_.log for the
// summary and MSysCompactError.
//
//  Before the rebuild, over the catalog as it can still be read:
//   1. Read the catalog, stepping over the rows it cannot read
//      (Catalog::Read); nothing is usable without it.
//   2. ReadShape: the catalog tables' definitions that read, and the census
//      of which pages each table owns, forgot or shares.
//   3. RowsTheIndexContradicts (catalog_salvage.h): catalog rows whose name
//      or Id the catalog's own indexes contradict.
//   4. SharedDefinitionImpostors: two catalog rows leading to one
//      definition; all but one lose their table.
//   5. FindCatalogTablesByShape: catalog tables whose catalog row is lost,
//      found among unnamed definitions by their columns.
//   6. FindTablesLostWithCatalogRows (lost_catalog_rows.h): tables whose
//      catalog rows went with unreadable catalog pages, named from the
//      catalog's indexes.
//   7. RecoverableDefinitions: unnamed definitions that come back as tables.
//   8. Refuse the file when no user table is named or found.
//   9. LogUnrecoveredDefinitions: tables lost for good, listed.
//  10. LogCheckedChanges: indexes and counts the rebuild mends by itself,
//      listed from the integrity check's findings (the report that judged
//      the source, when the caller hands it on).
//
//  During the rebuild (RebuildModel calls back, table by table):
//  11. ReadRows: each table's rows salvaged (Salvage: losses, listed by
//      loss_entries.h, pages past the end, rows its indexes contradict or do
//      not name, forgotten pages); a user table's rows are not held but
//      streamed to the writer (salvaged_table_stream.h), read again page by
//      page, the rows set aside left out by pointer;
//      MSysObjects' rows mended (MendCatalogRows, catalog_row_mending.h).
//  12. DefinitionLost, SystemTableRebuilt, FoundCatalogTable: tables whose
//      definition cannot be used, listed.
//
//  After the rebuild, on the finished model (Amend):
//  13. The catalog mended (catalog_salvage.h, catalog_entries.h,
//      catalog_rebuild.h): definitions, garbled names, dropped and added
//      entries, lost root objects.
//  14. AddRecovered: the recoverable definitions' tables added.
//  15. LeaveOutUnwritableRows, SplitUniqueViolations (SetAsideStreamedRows
//      for a streamed table, in one pass): per user table (set_aside_rows.h).
//  16. AddDoubtedRows (set_aside_rows.h): the rows set aside in step 11,
//      beside their tables.
//  16b. ListUntoldDamage: damage the check found that no step above listed,
//      listed all the same (a damaged file never reads as a success).
//  17. AddCompactErrors: MSysCompactError from the log, then the catalog's
//      entries for every added table (AddCatalogEntries, MatchTableEntries).
//  18. The row counts each written table must hold.

#include "jet/repair/repair_rebuild.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>

#include "jet/catalog/catalog.h"
#include "jet/core/phase_timing.h"
#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/property_map.h"
#include "jet/check/integrity_check.h"
#include "jet/check/keyed_rows.h"
#include "jet/check/long_value_owners.h"
#include "jet/check/page_census.h"
#include "jet/check/row_evidence.h"
#include "jet/check/table_salvage.h"
#include "jet/catalog/catalog_schema.h"
#include "jet/catalog/system_column_names.h"
#include "jet/format/byte_order.h"
#include "jet/format/tdef.h"
#include "jet/index/index_reader.h"
#include "jet/keys/index_key.h"
#include "jet/repair/catalog_entries.h"
#include "jet/repair/catalog_rebuild.h"
#include "jet/repair/catalog_row_mending.h"
#include "jet/repair/lost_catalog_rows.h"
#include "jet/repair/loss_entries.h"
#include "jet/repair/repair_words.h"
#include "jet/repair/recovered_definition.h"
#include "jet/repair/catalog_salvage.h"
#include "jet/repair/salvaged_table_stream.h"
#include "jet/repair/set_aside_rows.h"
#include "jet/coding/text_codec.h"
#include "jet/table/usage_map.h"

namespace jet::repair {
namespace {

namespace ck = jet::check;

// A table's identifier is its definition page; other objects' have high bits set.
constexpr int32_t kMaxTablePage = 0x00FFFFFF;

using SalvagedRows = RebuildOptions::Salvage::Rows;

// How repair's own readers are opened once the file is known damaged.
constexpr RowCursor::Tolerance kSalvaging = RowCursor::Tolerance::SkipDamage;


std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The catalog's tables and their definitions, those that can be read.
struct SourceShape {
    std::vector<std::unique_ptr<TableDef>> defs;
    bool complete = true;  // every catalog table's definition read
    ck::PageCensus census;
};

SourceShape ReadShape(Database& db, const Catalog& catalog) {
    SourceShape shape;
    for (const CatalogObject* object : catalog.Tables(true)) {
        try {
            shape.defs.push_back(std::make_unique<TableDef>(db.ReadTableDef(object->TdefPage(), object->name)));
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            shape.complete = false;
        }
    }
    // MSysObjects is read from the header's page even when its own catalog
    // row is lost.
    const PageNumber objects = catalog.ObjectsTable().tdefPage;
    if (std::none_of(shape.defs.begin(), shape.defs.end(), [&](const auto& d) { return d->tdefPage == objects; }))
        shape.defs.push_back(std::make_unique<TableDef>(catalog.ObjectsTable()));
    std::vector<const TableDef*> tables;
    for (const auto& d : shape.defs) tables.push_back(d.get());
    shape.census = ck::TakePageCensus(db, tables);
    return shape;
}

// Access's own system tables (the navigation pane's) leave pages behind
// that name them but hold stale rows: real files have them. Only the pages
// of the user's tables are taken back.
bool TakesForgottenPages(const TableDef& def) { return !def.name.starts_with(u"MSys"); }

bool HoldsLiveRows(Database& db, const TableDef& def, const std::vector<PageNumber>& pages) {
    return !pages.empty() && !ck::SalvageTable(db, def, pages).rows.empty();
}

// Definitions no catalog row names that read as a table of this file and
// own live rows on pages no other table claims. A definition without rows is
// what dropping a table leaves behind in files Jet wrote; it is not brought
// back.
// `named`: definitions the catalog's own index still names as tables come
// back even without rows. A catalog table's definition is never a user table.
std::vector<PageNumber> RecoverableDefinitions(Database& db, const ck::PageCensus& census,
                                               const std::set<PageNumber>& named = {}) {
    std::vector<PageNumber> found;
    for (PageNumber p : census.unnamedDefinitions) {
        const auto stray = census.strayOwners.find(p);
        if (stray == census.strayOwners.end() && !named.count(p)) continue;
        try {
            const TableDef def = db.ReadTableDef(p, RecoveredTableName(p));
            if (def.columns.empty() || CatalogTableOf(def)) continue;
            if (named.count(p) || HoldsLiveRows(db, def, stray->second)) found.push_back(p);
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
        }
    }
    return found;
}

// A table that went with its catalog row.
struct LostTable {
    std::u16string name;  // empty when the catalog's index did not tell
    RowPointer catalogRow;
    bool rowRead = false;  // the row itself read, but not whole
};

// The catalog as repair finds it before the rebuild: what each of the steps
// 2-7 learned, as data the later steps read.
struct SalvagedCatalog {
    SourceShape shape;        // 2
    CatalogRowsRead catalogRows;  // 3
    // 4: catalog tables whose Id leads to another's definition.
    std::set<std::pair<std::u16string, PageNumber>> impostors;
    // 5: catalog tables found by their definitions' columns.
    std::map<catalog::SystemTable, TableDef> foundCatalogTables;
    // 6: tables gone with their catalog rows, by definition page.
    std::map<PageNumber, LostTable> lostTables;
    bool catalogLostRows = false;  // MSysObjects' pages or rows unreadable, or cut off
    // 7: unnamed definitions that come back as tables.
    std::vector<PageNumber> recoverable;
};

// 4. Two catalog rows leading to one definition: one of them had its Id
// changed. The row the Id index contradicts (else the later) loses its
// table; the definition stays with the other.
std::set<std::pair<std::u16string, PageNumber>> SharedDefinitionImpostors(const Catalog& catalog,
                                                                         const std::set<RowPointer>& idDisagrees) {
    std::set<std::pair<std::u16string, PageNumber>> impostors;
    std::map<PageNumber, std::vector<const CatalogObject*>> byPage;
    // MSysObjects's own row under a garbled name: it is read from the
    // header's page as MSysObjects, never as a table of its own.
    const PageNumber objectsPage = catalog.ObjectsTable().tdefPage;
    for (const CatalogObject* object : catalog.Tables(true)) {
        if (object->TdefPage() == objectsPage && object->name != catalog::SystemTableName(catalog::SystemTable::Objects))
            impostors.insert({object->name, objectsPage});
        byPage[object->TdefPage()].push_back(object);
    }
    for (const auto& [page, objects] : byPage) {
        if (objects.size() < 2) continue;
        const auto keeper = std::find_if(objects.begin(), objects.end(), [&](const CatalogObject* o) {
            return !idDisagrees.count(o->row);
        });
        const CatalogObject* kept = keeper == objects.end() ? objects.front() : *keeper;
        for (const CatalogObject* o : objects)
            if (o != kept) impostors.insert({o->name, page});
    }
    return impostors;
}

// 5. Catalog tables whose catalog row is lost, found among the definitions
// no row names by their columns: they are read from there (their pages are
// added to `shape`'s census), never brought back as user tables.
std::map<catalog::SystemTable, TableDef> FindCatalogTablesByShape(Database& db, const Catalog& catalog, SourceShape& shape) {
    std::map<catalog::SystemTable, TableDef> found;
    bool added = false;
    for (PageNumber p : shape.census.unnamedDefinitions) {
        std::optional<TableDef> def;
        try {
            def = db.ReadTableDef(p, RecoveredTableName(p));
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            continue;
        }
        const auto which = CatalogTableOf(*def);
        if (!which || *which == catalog::SystemTable::Objects || catalog.FindTable(catalog::SystemTableName(*which)) ||
            found.count(*which))
            continue;
        def->name = catalog::SystemTableName(*which);
        found.emplace(*which, *def);
        shape.defs.push_back(std::make_unique<TableDef>(std::move(*def)));
        added = true;
    }
    if (!added) return found;
    std::vector<const TableDef*> tables;
    for (const auto& d : shape.defs) tables.push_back(d.get());
    shape.census = ck::TakePageCensus(db, tables);
    return found;
}

// The tables gone with their catalog rows, and whether MSysObjects lost
// rows at all (pages or rows unreadable, or the file cut off in it).
struct LostWithCatalogRows {
    std::map<PageNumber, LostTable> tables;
    bool catalogLostRows = false;
};

// What Jet 3's text keys stand for, learned from the single text column
// indexes of the tables that read and the rows they name.
void LearnJet3TextCodes(Database& db, const SourceShape& shape, Jet3TextCodes& codes) {
    constexpr size_t kMaxEntries = 100000;
    constexpr uint8_t kAscendingValue = 0x7F;
    size_t entries = 0;
    for (const auto& def : shape.defs) {
        const auto pages = shape.census.tables.find(def->tdefPage);
        if (pages == shape.census.tables.end()) continue;
        std::optional<ck::TableSalvage> rows;
        for (const RealIndexDef& index : def->realIndexes) {
            if (index.columns.size() != 1 || !index.columns[0].ascending) continue;
            const int column = def->FindColumnByNumber(index.columns[0].columnNumber);
            if (column < 0 || def->columns[static_cast<size_t>(column)].type != ColumnType::Text) continue;
            if (!rows) rows = ck::SalvageTable(db, *def, pages->second.RowPages());
            std::map<RowPointer, const std::u16string*> values;
            for (const ck::SalvagedRow& r : rows->rows)
                if (const auto* text = std::get_if<std::u16string>(&r.values[static_cast<size_t>(column)]))
                    values[r.at] = text;
            try {
                for (IndexReader r = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), *def, index);
                     r.Next() && entries < kMaxEntries; ++entries) {
                    const Bytes& key = r.Key();
                    const auto value = values.find(r.Row());
                    if (value == values.end() || key.size() < 3 || key[0] != kAscendingValue || key.back() != 0) continue;
                    codes.Learn(std::span<const uint8_t>(key).subspan(1, key.size() - 2), *value->second);
                }
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
            }
        }
    }
}

// A name read from a key has lost its case: the same name as another
// catalog table (relationships, queries) spells it gives it back.
std::u16string Spelled(const std::u16string& name, const std::vector<std::u16string>& spellings) {
    const auto lower = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        return s;
    };
    for (const std::u16string& s : spellings)
        if (lower(s) == lower(name)) return s;
    return name;
}

// 6. Tables whose catalog rows went with unreadable catalog pages, by
// definition page: what the catalog's indexes still say of them.
LostWithCatalogRows FindTablesLostWithCatalogRows(Database& db, const Catalog& catalog, const SourceShape& shape) {
    LostWithCatalogRows out;
    const TableDef* objects = nullptr;
    for (const auto& d : shape.defs)
        if (d->tdefPage == catalog.ObjectsTable().tdefPage) objects = d.get();
    if (!objects) return out;
    const ck::TablePages& pages = shape.census.tables.at(objects->tdefPage);
    const ck::TableSalvage read = ck::SalvageTable(db, *objects, pages.RowPages());
    std::set<PageNumber> lost;
    std::set<RowPointer> unreadable;
    for (const ck::SalvageLoss& loss : read.losses) {
        if (loss.kind == ck::SalvageLossKind::PageNotData || loss.kind == ck::SalvageLossKind::RowTable)
            lost.insert(loss.page);
        if (loss.kind == ck::SalvageLossKind::RowUnreadable)
            unreadable.insert(RowPointer{loss.page, static_cast<uint8_t>(loss.row)});
    }
    const PageNumber end = db.Pages().PageCount();
    const bool cut = !pages.mapReadable || (!lost.empty() && *lost.rbegin() >= end);
    out.catalogLostRows = cut || !lost.empty() || !unreadable.empty();
    // Tables (and queries, whose identifiers are no page numbers) are
    // children of the container "Tables", whose id is fixed.
    std::optional<int32_t> tables = catalog::kTablesId;
    for (const CatalogObject* c : catalog.Containers())
        if (c->name == catalog::kTablesContainerName) tables = c->id;
    // Catalog rows that read, but not whole (a property blob on a lost
    // page): the catalog leaves them out, their names are known.
    const catalog::ObjectColumns at(*objects);
    if (at.Has({catalog::kObjId, catalog::kObjParentId, catalog::kObjName, catalog::kObjType}))
        for (const ck::SalvagedRow& salvaged : read.rows) {
            const catalog::ConstObjectRow row(salvaged.values, at);
            const int32_t* id = row.id();
            const int32_t* parent = row.parentId();
            const std::u16string* name = row.name();
            if (!id || !parent || !name || *parent != *tables || !row.IsOfType(ObjectType::Table)) continue;
            if (*id <= 0 || *id > kMaxTablePage || catalog.FindById(*id)) continue;
            out.tables[static_cast<PageNumber>(*id)] = {*name, salvaged.at, true};
        }
    if (lost.empty() && unreadable.empty() && !cut) return out;
    std::vector<std::u16string> spellings;
    for (const RelationshipRecord& r : catalog.RelationshipRows()) {
        spellings.push_back(r.table);
        spellings.push_back(r.referencedTable);
    }
    for (const QueryRecord& q : catalog.QueryRows()) {
        if (q.name1) spellings.push_back(*q.name1);
        if (q.name2) spellings.push_back(*q.name2);
    }
    const auto isLost = [&](RowPointer r) {
        return lost.count(r.page) != 0 || (cut && r.page >= end) || unreadable.count(r) != 0;
    };
    std::map<RowPointer, std::u16string> readNames;
    for (const ck::SalvagedRow& salvaged : read.rows)
        if (const std::u16string* name = catalog::ConstObjectRow(salvaged.values, at).name()) readNames[salvaged.at] = *name;
    Jet3TextCodes jet3;
    if (db.Version() == JetVersion::Jet3) LearnJet3TextCodes(db, shape, jet3);
    for (const LostCatalogRow& row :
         FindLostCatalogRows(db, *objects, isLost, keys::IdeographCodes::BuiltIn(), readNames, jet3)) {
        if (!row.id || !row.parentId || *row.parentId != *tables || *row.id <= 0 || *row.id > kMaxTablePage) continue;
        LostTable& table = out.tables[static_cast<PageNumber>(*row.id)];
        if (table.rowRead) continue;
        table.catalogRow = row.at;
        if (row.name) table.name = Spelled(*row.name, spellings);
    }
    return out;
}

class Repairer {
public:
    Repairer(Database& db, const RebuildOptions& options, const ck::CheckReport* checked)
        : db_(db), options_(options), checked_(checked) {}

    RepairOutcome Run() {
        // Every reader repair opens (the catalog's here, and the rebuild's
        // for a salvaging rebuild: catalog, ideograph learner) is opened to
        // step over what it cannot read; what that loses, the salvage lists.
        const Catalog catalog = Catalog::Read(db_, kSalvaging);  // 1: nothing usable without it
        // Rows that read but name no table at all: MSysObjects's own
        // definition is what is damaged, and nothing in it can be trusted.
        // When only the pages holding the table rows are lost, the tables
        // found by their definitions are what is left, and come back.
        salvaged_.shape = ReadShape(db_, catalog);  // 2
        // 3
        salvaged_.catalogRows.nameDisagrees =
            RowsTheIndexContradicts(db_, catalog.ObjectsTable(), kSalvaging, u"ParentIdName", &salvaged_.catalogRows.keyedNames);
        salvaged_.catalogRows.idDisagrees = RowsTheIndexContradicts(db_, catalog.ObjectsTable(), kSalvaging, u"Id");
        salvaged_.impostors = SharedDefinitionImpostors(catalog, salvaged_.catalogRows.idDisagrees);  // 4
        salvaged_.foundCatalogTables = FindCatalogTablesByShape(db_, catalog, salvaged_.shape);          // 5
        LostWithCatalogRows gone = FindTablesLostWithCatalogRows(db_, catalog, salvaged_.shape);         // 6
        salvaged_.lostTables = std::move(gone.tables);
        salvaged_.catalogLostRows = gone.catalogLostRows;
        // 7. Jet 3 files leave definitions of dropped tables with their rows
        // behind; their definitions come back only when the catalog lost rows.
        if (db_.Version() != JetVersion::Jet3 || salvaged_.catalogLostRows) {
            std::set<PageNumber> named;
            for (const auto& [page, lost] : salvaged_.lostTables) named.insert(page);
            salvaged_.recoverable = RecoverableDefinitions(db_, salvaged_.shape.census, named);
        }
        // 8. Nothing usable: no user table named or found by its definition.
        if (catalog.Tables(false).empty() && salvaged_.recoverable.empty() && (salvaged_.catalogLostRows || catalog.Objects().empty()))
            throw Error::Damage(db_.FileName(), "MSysObjects 中没有一行能读作表，目录无法使用");
        LogUnrecoveredDefinitions();  // 9
        LogCheckedChanges();          // 10

        // 11-17, called back by the rebuild.
        RebuildOptions::Salvage salvage;
        salvage.readRows = [this](TableDef& def) { return ReadRows(def); };
        salvage.definitionLost = [this](const CatalogObject& object, const Error& e) { DefinitionLost(object, e); };
        salvage.systemTableRebuilt = [this](catalog::SystemTable which) { SystemTableRebuilt(which); };
        salvage.foundSystemTable = [this](catalog::SystemTable which) { return FoundCatalogTable(which); };
        salvage.amend = [this](DatabaseModel& model) { Amend(model); };
        RebuildOptions options = options_;
        options.salvage = &salvage;
        out_.rebuilt = RebuildModel(db_, options);
        // 18
        for (const TableModel& t : out_.rebuilt.model.tables) out_.rowCounts[t.definition.name] = t.RowCount();
        return std::move(out_);
    }

private:
    std::optional<TableDef> FoundCatalogTable(catalog::SystemTable which) {
        const auto found = salvaged_.foundCatalogTables.find(which);
        if (found == salvaged_.foundCatalogTables.end()) return std::nullopt;
        const std::u16string name = catalog::SystemTableName(which);
        out_.log.Add(RepairCode::SystemTableRebuilt,
                     "系统" + Quoted(name) + "的目录项已丢失，已从第 " + std::to_string(found->second.tdefPage) +
                         " 页的表定义读出它的行",
                     name);
        return found->second;
    }

    std::string LostTableWords(const LostTable& lost, PageNumber page) const {
        std::string words = lost.name.empty() ? "第 " + std::to_string(page) + " 页定义的表" : Quoted(lost.name);
        if (!lost.name.empty() && !lost.rowRead) words += "（名称从目录的索引读出，字母大小写可能与原名不同）";
        return words + "的目录项（MSysObjects " + At(lost.catalogRow.page, lost.catalogRow.row) + "）无法读取";
    }

    // Definitions no catalog row names that repair does not bring back,
    // though rows went with them: their catalog row is known lost, their
    // map names pages past the end of a file cut short, or they hold rows
    // (Jet 3 files, whose unnamed definitions are not recovered). A
    // definition that shows none of these is what dropping a table leaves.
    void LogUnrecoveredDefinitions() {
        std::set<PageNumber> handled(salvaged_.recoverable.begin(), salvaged_.recoverable.end());
        const PageNumber end = db_.Pages().PageCount();
        for (PageNumber p : salvaged_.shape.census.unnamedDefinitions) {
            if (handled.count(p)) continue;
            std::optional<TableDef> def;
            try {
                def = db_.ReadTableDef(p, RecoveredTableName(p));
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
                continue;
            }
            if (def->columns.empty()) continue;
            bool pastEnd = def->ownedPagesMap.page >= end;
            try {
                pastEnd = pastEnd || ReadUsageMap(db_.Pages(), db_.GetFormat(), def->ownedPagesMap, "").firstPastEnd != 0;
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
            }
            size_t live = 0;
            if (const auto stray = salvaged_.shape.census.strayOwners.find(p); stray != salvaged_.shape.census.strayOwners.end())
                live = ck::SalvageTable(db_, *def, stray->second).rows.size();
            const auto named = salvaged_.lostTables.find(p);
            if (named == salvaged_.lostTables.end() && !pastEnd && live == 0) continue;
            handled.insert(p);
            const size_t rows = std::max<size_t>(def->rowCount, live);
            const std::string words = named != salvaged_.lostTables.end()
                                          ? LostTableWords(named->second, p) + "，它在第 " + std::to_string(p) + " 页的定义还在，但"
                                          : "第 " + std::to_string(p) + " 页的表定义没有目录项，";
            const std::u16string table =
                named != salvaged_.lostTables.end() && !named->second.name.empty() ? named->second.name : RecoveredTableName(p);
            if (rows == 0) {
                if (named == salvaged_.lostTables.end()) continue;
                ++out_.log.tablesDropped;
                out_.log.Add(RepairCode::CatalogEntryDropped, words + "表中没有可以恢复的行，表已丢失", table);
                continue;
            }
            out_.log.rowsLost += rows;
            out_.log.rowsEstimated += rows;
            out_.log.Add(RepairCode::RowsLostUncounted,
                         UncountedRowsDescription(rows, "丢失：" + words + "表中的行都无法恢复（按表中保存的行数估计，无法确定是哪些行）"),
                         table);
        }
        // Tables lost with their catalog row whose definition cannot be
        // read either: nothing of them is left but their name.
        for (const auto& [page, lost] : salvaged_.lostTables) {
            if (handled.count(page)) continue;
            ++out_.log.tablesDropped;
            out_.log.Add(RepairCode::CatalogEntryDropped,
                         LostTableWords(lost, page) + "，它在第 " + std::to_string(page) + " 页的定义也无法读取，整个表已丢失",
                         lost.name);
        }
    }

    // Damage the rebuild mends by itself (indexes, counts) is still a change
    // the user is told of: one entry per index or count.
    void LogCheckedChanges() {
        const ck::CheckReport report = checked_ ? *checked_ : ck::CheckDatabase(db_);
        checkedWeighings_ = report.weighed;
        std::map<std::pair<std::u16string, std::u16string>, size_t> indexes;
        // Stale counts are notices, not damage, but the repaired copy
        // corrects them all the same.
        std::vector<ck::Finding> seen = report.findings;
        seen.insert(seen.end(), report.notices.begin(), report.notices.end());
        for (size_t i = 0; i < seen.size(); ++i) {
            const ck::Finding& f = seen[i];
            switch (f.kind) {
                case ck::FindingKind::IndexUnreadable:
                case ck::FindingKind::IndexEntryWithoutRow:
                case ck::FindingKind::IndexMissingRow:
                case ck::FindingKind::IndexOutOfOrder:
                case ck::FindingKind::IndexKeyDiffers: ++indexes[{f.table, f.index}]; break;
                case ck::FindingKind::RowCountStale:
                    out_.log.Add(RepairCode::CountCorrected,
                                 Quoted(f.table) + "保存的行数为 " + f.seen + "，实有 " + f.expected + " 行，已更正", f.table);
                    break;
                case ck::FindingKind::AutoNumberStale:
                    out_.log.Add(RepairCode::CountCorrected,
                                 Quoted(f.table) + "列“" + ToUtf8(f.index) + "”的下一个自动编号值 " + f.seen +
                                     " 落后于已有的值（" + f.expected + "），已更正",
                                 f.table);
                    break;
                default:
                    // Losses the salvage meets are listed where it meets them;
                    // what is left at the end unlisted is told by ListUntoldDamage.
                    if (i < report.findings.size()) untold_.push_back(f);
                    if (f.kind == ck::FindingKind::RowsOverlap) slotsDamaged_[f.table].insert(f.page);
                    break;
            }
        }
        for (const auto& [key, count] : indexes)
            out_.log.Add(RepairCode::IndexRebuilt,
                         Quoted(key.first) + "的索引“" + ToUtf8(key.second) + "”已损坏（" + std::to_string(count) +
                             " 处不一致），已按表中的行重建",
                         key.first);
    }


    // `pagesUnknown`: the table's map could not be read, so pages it held
    // may be missing from `pages` without a trace. A table the rebuild does
    // not rewrite is streamed: read here for its facts (losses, the keys its
    // indexes are weighed against, where each row lies), its rows read
    // again while they are written.
    SalvagedRows Salvage(const TableDef& def, const std::vector<PageNumber>& pages, const std::set<PageNumber>& forgotten,
                         bool pagesUnknown = false) {
        if (!longValues_) {
            std::vector<const TableDef*> tables;
            for (const auto& d : salvaged_.shape.defs) tables.push_back(d.get());
            longValues_ = std::make_shared<const ck::LongValueOwners>(ck::LongValueOwners::Read(db_, tables));
        }
        const bool streamed = Streams(def.name);
        const std::vector<PageNumber> forgottenPages(forgotten.begin(), forgotten.end());
        // A streamed table's rows are weighed against its indexes holding
        // only those of the pages they do not vouch for (and of the
        // forgotten pages, whose rows are counted below); the rest are
        // counted, then read again as they are written.
        ck::KeyedRows keyed;
        if (streamed && !IsCatalogTable(def.name)) {
            const ck::KeptColumns kept = ck::KeyColumns(def);
            // The check weighed the table just so, unless the pages it
            // forgot were ones it had no doubt of: taken up, not read again.
            const ck::KeyedRows* checked =
                checkedWeighings_ ? checkedWeighings_->Find(def, pages, kept, longValues_.get()) : nullptr;
            if (checked && std::all_of(forgottenPages.begin(), forgottenPages.end(), [&](PageNumber p) {
                    return std::find(checked->heldPages.begin(), checked->heldPages.end(), p) != checked->heldPages.end();
                }))
                keyed = *checked;
            else
                keyed = ck::ReadKeyedRows(db_, def, pages, longValues_.get(), kept, forgottenPages);
        } else
            keyed.held =
                ck::SalvageTable(db_, def, pages, longValues_.get(), streamed ? ck::KeyColumns(def) : ck::KeptColumns{});
        ck::TableSalvage& salvage = keyed.held;
        const ck::RowsElsewhere& elsewhere = keyed.elsewhere;
        // The catalog tables' rows are the catalog repair's to weigh.
        doubted_.erase(def.name);
        const ck::RowEvidence evidence =
            IsCatalogTable(def.name) ? ck::RowEvidence{}
                                     : ck::WeighRowEvidence(db_, def, salvage, forgottenPages, &elsewhere);
        std::set<PageNumber> doubtedPages;
        for (const ck::DoubtedPage& d : evidence.pages)
            if (d.Contradicted()) doubtedPages.insert(d.page);
        const PageNumber end = db_.Pages().PageCount();
        std::set<PageNumber> lostPages;
        // Pages the map names past the end of the file: lost with a cut
        // file, or never there (a changed map bit); which one, the rows
        // the indexes and the stored count know of tell below.
        std::vector<const ck::SalvageLoss*> pastEnd;
        size_t unreadable = 0;
        for (const ck::SalvageLoss& loss : salvage.losses) {
            if (loss.kind == ck::SalvageLossKind::PageNotData && loss.page >= end)
                pastEnd.push_back(&loss);
            else
                ListLoss(def.name, loss, out_.log);
            if (loss.kind == ck::SalvageLossKind::PageNotData || loss.kind == ck::SalvageLossKind::RowTable)
                lostPages.insert(loss.page);
            if (loss.kind == ck::SalvageLossKind::RowUnreadable) ++unreadable;
        }
        bool pastEndHeldRows = pagesUnknown;
        // A page whose row offsets overlap may have lost a row to a slot
        // the damage marked deleted.
        const std::set<PageNumber>& slotsDamaged = slotsDamaged_[def.name];
        const bool rowsLost = !lostPages.empty() || pagesUnknown || unreadable != 0 || !slotsDamaged.empty();
        if (rowsLost || !doubtedPages.empty()) {
            // A file cut short loses every page past its end, though a map
            // names only the first of them.
            const bool cut = pagesUnknown || (!lostPages.empty() && *lostPages.rbegin() >= end);
            // On a page whose rows do not all read, a row the indexes still
            // name that is no longer there (its slot damaged into a deleted
            // or missing one) is lost too; so is one on a page the indexes
            // contradict (an older copy lacks the rows added since).
            std::set<RowPointer> read, broken;
            std::set<PageNumber> damaged = slotsDamaged;
            for (const ck::SalvagedRow& r : salvage.rows) read.insert(r.at);
            for (const ck::SalvageLoss& loss : salvage.losses)
                if (loss.kind == ck::SalvageLossKind::RowUnreadable) {
                    broken.insert(RowPointer{loss.page, static_cast<uint8_t>(loss.row)});
                    damaged.insert(loss.page);
                }
            const std::set<PageNumber> readPages(pages.begin(), pages.end());
            const size_t known = LogRowsOnLostPages(def, [&](RowPointer r) {
                if (cut && r.page >= end) pastEndHeldRows = true;
                if (lostPages.count(r.page) || (cut && r.page >= end)) return true;
                // Without the map, a page the table's rows were not read
                // from is one of the pages the map held.
                if (pagesUnknown && !readPages.count(r.page)) return true;
                return (damaged.count(r.page) || doubtedPages.count(r.page)) && !read.count(r) &&
                       !elsewhere.Vouched(r.page) && !broken.count(r);
            });
            // Rows of lost pages no index names: the stored row count says
            // how many there were (it may be stale, so this is an estimate).
            const size_t accounted = keyed.RowsRead() + unreadable + known;
            if (rowsLost) {
                if (def.rowCount > accounted) pastEndHeldRows = true;
                ListUncountedRows(def, accounted,
                                  "随" + Quoted(def.name) + (lostPages.empty() && unreadable == 0 && !pagesUnknown
                                                                 ? "行偏移已损坏的第 " + std::to_string(*slotsDamaged.begin()) + (slotsDamaged.size() > 1 ? " 页等页丢失" : " 页丢失")
                                                                 : "无法读取的页丢失"),
                                  out_.log);
            }
        }
        for (const ck::SalvageLoss* loss : pastEnd) {
            if (pastEndHeldRows) {
                ListLoss(def.name, *loss, out_.log);
                continue;
            }
            out_.log.Add(RepairCode::MapPageIgnored,
                         Quoted(def.name) + "的页使用映射列出的第 " + std::to_string(loss->page) +
                             " 页不在文件中；索引和保存的行数都表明那里没有行，没有丢失数据，该页已从映射中去掉",
                         def.name);
        }
        std::map<PageNumber, size_t> recovered;
        for (const ck::SalvagedRow& r : salvage.rows)
            if (forgotten.count(r.at.page) && !evidence.Doubts(r.at)) ++recovered[r.at.page];
        for (const auto& [page, rows] : recovered) {
            out_.log.rowsRecovered += rows;
            out_.log.Add(RepairCode::RowsRecovered,
                         Quoted(def.name) + "第 " + std::to_string(page) + " 页不在表的使用映射中，其中的 " +
                             std::to_string(rows) + " 行已恢复",
                         def.name);
        }
        SalvagedRows out;
        std::vector<RowPointer>& pointers = pointers_[def.name];
        pointers.clear();
        DoubtedTable* doubted = nullptr;
        std::set<RowPointer> doubtedRows;
        size_t kept = elsewhere.rows;
        for (ck::SalvagedRow& r : salvage.rows) {
            if (evidence.Doubts(r.at)) {
                if (!doubted) {
                    doubted = &doubted_[def.name];
                    doubted->definition = RecoveredDefinition(def);
                    doubted->definition.realIndexes.clear();
                    doubted->definition.logicalIndexes.clear();
                    doubted->rows.clear();
                    for (const ck::DoubtedPage& d : evidence.pages)
                        if (d.Contradicted()) doubted->pages.push_back(d);
                }
                doubtedRows.insert(r.at);
                doubted->rows.push_back({r.at, std::move(r.values)});
                continue;
            }
            if (evidence.Unindexed(r.at))
                out_.log.Add(RepairCode::RowUnindexed,
                             Quoted(def.name) + At(r.at.page, r.at.row) +
                                 "不在表的任何索引中（也可能是一行已删除的行），已保留在表中，索引已按表中的行重建",
                             def.name, RecidOf(r.at.page, r.at.row));
            ++kept;
            if (streamed) continue;
            pointers.push_back(r.at);
            out.held.push_back(std::move(r.values));
        }
        if (!streamed) return out;
        // The doubted rows' values whole, from their pages (the contradicted
        // ones) read again.
        if (doubted) {
            const ck::TableSalvage whole = ck::SalvageTable(
                db_, def, std::vector<PageNumber>(doubtedPages.begin(), doubtedPages.end()), longValues_.get());
            std::map<RowPointer, const std::vector<Value>*> values;
            for (const ck::SalvagedRow& r : whole.rows) values[r.at] = &r.values;
            for (auto& [at, row] : doubted->rows) row = *values.at(at);
        }
        out.stream = std::make_shared<SalvagedTableStream>(db_, def, pages, longValues_, std::move(doubtedRows), kept,
                                                           options_.space);
        streams_[out.stream.get()] = static_cast<SalvagedTableStream*>(out.stream.get());
        return out;
    }

    SalvagedRows ReadRows(TableDef& def) {
        // A definition the writer cannot use loses its table (a catalog
        // table's is mended in Amend instead).
        if (salvaged_.impostors.count({def.name, def.tdefPage}))
            throw Error(ErrorKind::Damaged, "目录项已损坏：它指向的第 " + std::to_string(def.tdefPage) +
                                                " 页的表定义属于另一目录项");
        if (!IsCatalogTable(def.name))
            if (const auto problem = DefinitionProblem(def)) {
                storedRows_[def.tdefPage] = def.rowCount;
                throw Error(ErrorKind::Damaged, "表定义自相矛盾：" + *problem);
            }
        if (!IsCatalogTable(def.name)) salvaged_.catalogRows.tablePages.push_back(def.tdefPage);
        LogRestoredColumnNames(def);
        RestoreColumnNumbers(def);
        const auto found = salvaged_.shape.census.tables.find(def.tdefPage);
        if (found == salvaged_.shape.census.tables.end()) return {};
        const ck::TablePages& pages = found->second;
        if (!pages.mapReadable)
            out_.log.Add(RepairCode::PageLost, Quoted(def.name) + "的页使用映射无法读取：" + pages.mapError, def.name);
        SalvagedRows rows =
            TakesForgottenPages(def)
                ? Salvage(def, pages.RowPages(), std::set<PageNumber>(pages.forgotten.begin(), pages.forgotten.end()),
                          !pages.mapReadable)
                : Salvage(def, pages.mapped, {}, !pages.mapReadable);
        if (def.name == u"MSysObjects") {
            MendCatalogRows(def, db_.GetFormat(), rows.held, pointers_[def.name], out_.log);
            salvaged_.catalogRows.pointers = pointers_[def.name];
        }
        return rows;
    }

    // The rows of a page that could not be read are known only by the index
    // entries that still name them: each is listed as lost.
    size_t LogRowsOnLostPages(const TableDef& def, const std::function<bool(RowPointer)>& lost) {
        std::set<RowPointer> rows;
        for (const RealIndexDef& index : def.realIndexes) {
            try {
                for (IndexReader r = OpenIndex(db_.Pages(), db_.GetFormat(), db_.FileName(), def, index); r.Next();)
                    if (lost(r.Row())) rows.insert(r.Row());
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
            }
        }
        for (const RowPointer& row : rows) {
            ++out_.log.rowsLost;
            out_.log.Add(RepairCode::RowLost,
                         Quoted(def.name) + At(row.page, row.row) + "已无法读取（索引中仍有该行的条目），该行已丢失",
                         def.name, RecidOf(row.page, row.row));
        }
        return rows.size();
    }

    // Damage the check found in a table that no step of the repair listed
    // (a long-value chain pointing on past its value's end, say, which the
    // salvage reads whole): listed all the same, so that a file the check
    // calls damaged never comes out as a repair with nothing to tell.
    void ListUntoldDamage() {
        std::set<std::pair<ck::FindingKind, std::u16string>> told;
        for (const ck::Finding& f : untold_) {
            const bool tableListed = std::any_of(out_.log.entries.begin(), out_.log.entries.end(),
                                                 [&](const RepairEntry& e) { return !f.table.empty() && e.table == f.table; });
            if (tableListed || !told.insert({f.kind, f.table}).second) continue;
            out_.log.Add(RepairCode::DamageNoted, ck::Describe(f) + "；没有丢失数据，新文件写入了其中可读的全部内容", f.table);
        }
    }

    void Amend(DatabaseModel& model) {
        // 13
        std::sort(salvaged_.catalogRows.tablePages.begin(), salvaged_.catalogRows.tablePages.end());
        MendCatalogDefinitions(model, out_.log);
        RenameGarbledObjects(model, salvaged_.catalogRows, out_.log);
        DropCatalogEntries(model, lostNames_);
        AddCatalogTableEntries(model);
        AddLostRootObjects(model, out_.log);
        const size_t first = model.tables.size();
        std::set<std::u16string> system;
        for (PageNumber p : salvaged_.recoverable) AddRecovered(model, p, system);  // 14
        const size_t ordinary = model.tables.size();
        for (size_t i = DatabaseModel::kFirstUserTable; i < ordinary; ++i) {  // 15
            if (model.tables[i].stream) {
                const timing::PhaseScope timed(timing::Phase::SetAside);
                SetAsideStreamedRows(model, i, *streams_.at(model.tables[i].stream.get()), out_.log);
                continue;
            }
            std::vector<RowPointer>& pointers = pointers_[model.tables[i].definition.name];
            LeaveOutUnwritableRows(model.tables[i], pointers, out_.log);
            SplitUniqueViolations(model, i, pointers, out_.log);
        }
        AddDoubtedRows(model, doubted_, out_.log);  // 16
        ListUntoldDamage();               // 16b
        AddCompactErrors(model, system);  // 17
        AddCatalogEntries(model, first, system);
        MatchTableEntries(model, system, out_.log);
    }

    void AddRecovered(DatabaseModel& model, PageNumber page, std::set<std::u16string>& system) {
        const auto known = salvaged_.lostTables.find(page);
        const bool named = known != salvaged_.lostTables.end() && !known->second.name.empty() &&
                           UsableObjectName(known->second.name, keys::SortOrder{model.settings.sortLangId, 0},
                                            model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn());
        const std::u16string name = UniqueName(named ? known->second.name : RecoveredTableName(page), TableNames(model));
        if (named && name.starts_with(u"MSys")) system.insert(name);
        const TableDef def = db_.ReadTableDef(page, name);
        std::vector<PageNumber> pages;
        bool mapReadable = true;
        try {
            const UsageMap map = ReadUsageMap(db_.Pages(), db_.GetFormat(), def.ownedPagesMap, ToUtf8(name));
            pages = map.pages;
            if (map.firstPastEnd != 0) pages.push_back(map.firstPastEnd);
        } catch (const Error& e) {
            if (!IsDamage(e)) throw;
            mapReadable = false;
        }
        std::set<PageNumber> forgotten;
        if (const auto stray = salvaged_.shape.census.strayOwners.find(page); stray != salvaged_.shape.census.strayOwners.end())
            for (PageNumber p : stray->second)
                if (!std::binary_search(pages.begin(), pages.end(), p)) {
                    pages.push_back(p);
                    forgotten.insert(p);
                }
        std::sort(pages.begin(), pages.end());
        SalvagedRows rows = Salvage(def, pages, forgotten, !mapReadable);
        const size_t count = rows.stream ? rows.stream->RowCount() : rows.held.size();
        out_.log.rowsRecovered += count;
        const auto lost = salvaged_.lostTables.find(page);
        const std::string what = lost != salvaged_.lostTables.end() && !lost->second.name.empty()
                                     ? LostTableWords(lost->second, page) + "，它在第 " + std::to_string(page) + " 页的表定义"
                                     : "第 " + std::to_string(page) + " 页的表定义没有目录项，";
        out_.log.Add(RepairCode::TableRecovered,
                     what + "已恢复为" + Quoted(name) + "（" + std::to_string(count) + " 行）", name);
        TableModel table{RecoveredDefinition(def), std::move(rows.held), std::move(rows.stream), {}};
        if (db_.Version() == JetVersion::Jet3) ConvertJet3Definition(table.definition);
        model.tables.push_back(std::move(table));
    }

    void AddCompactErrors(DatabaseModel& model, std::set<std::u16string>& system) {
        TableModel errors = CompactErrorTable(out_.log);
        // A file repaired before keeps its old entries, the new ones follow.
        for (TableModel& t : model.tables) {
            if (t.definition.name != kCompactErrorTableName) continue;
            if (t.definition.columns.size() == errors.definition.columns.size() && !t.stream) {
                for (auto& row : errors.rows) t.rows.push_back(std::move(row));
                return;
            }
            errors.definition.name = UniqueName(errors.definition.name, TableNames(model));
        }
        system.insert(errors.definition.name);
        model.tables.push_back(std::move(errors));
    }

    void LogRestoredColumnNames(const TableDef& def) {
        if (db_.Version() == JetVersion::Jet3) return;
        for (catalog::SystemTable which : catalog::kSystemTables) {
            if (catalog::SystemTableName(which) != def.name) continue;
            TableDef mended = def;
            if (catalog::RestoreSystemColumnNames(mended, which))
                out_.log.Add(RepairCode::SystemTableRebuilt,
                             "系统" + Quoted(def.name) + "的定义中有列名已损坏，已按列号恢复为 Jet 的列名", def.name);
        }
    }

    // A catalog table's column numbered otherwise than Jet numbers it reads
    // Null in every row (MSysObjects' ParentId past the rows' columns hides
    // every container): its rows are read with Jet's numbers.
    void RestoreColumnNumbers(TableDef& def) {
        for (catalog::SystemTable which : catalog::kSystemTables)
            if (catalog::SystemTableName(which) == def.name && catalog::RestoreSystemColumnNumbers(def, which))
                out_.log.Add(RepairCode::SystemTableRebuilt,
                             "系统" + Quoted(def.name) + "的定义中有列号已损坏，已按列名恢复为 Jet 的列号", def.name);
    }

    static bool IsCatalogTable(const std::u16string& name) {
        return std::any_of(catalog::kSystemTables.begin(), catalog::kSystemTables.end(),
                           [&](catalog::SystemTable t) { return catalog::SystemTableName(t) == name; });
    }

    // The tables whose rows the rebuild or repair rewrites (the catalog's,
    // the navigation pane's, an earlier repair's MSysCompactError) are held;
    // every other table's rows stream from the source.
    static bool Streams(const std::u16string& name) { return !name.starts_with(u"MSys"); }

    // A table whose definition cannot be read or used is lost with its
    // rows; the definition's stored row count (when its page still is a
    // definition page) says how many.
    void DefinitionLost(const CatalogObject& object, const Error& e) {
        lostNames_.insert(object.name);
        std::optional<uint32_t> rows;
        if (const auto known = storedRows_.find(object.TdefPage()); known != storedRows_.end()) {
            rows = known->second;
        } else if (salvaged_.impostors.count({object.name, object.TdefPage()})) {
            // the count on that page is the other table's
        } else if (object.TdefPage() != 0 && object.TdefPage() < db_.Pages().PageCount()) {
            const auto page = db_.Pages().Page(object.TdefPage());
            const size_t at = tdef::LayoutFor(db_.Version()).rowCount;
            if (page[0] == tdef::kPageType && at + 4 <= page.size()) rows = Le32(page, at);
        }
        const std::string dropped =
            Quoted(object.name) + "的定义（第 " + std::to_string(object.TdefPage()) + " 页）无法读取，已删除它的目录项";
        // With the stored row count still on the page the loss is counted
        // (an estimate, as for lost pages); without it the table is one lost
        // whole, its rows in no count.
        if (rows && *rows != 0 && !IsCatalogTable(object.name)) {
            out_.log.rowsLost += *rows;
            out_.log.rowsEstimated += *rows;
            out_.log.Add(RepairCode::RowsLostUncounted,
                         UncountedRowsDescription(*rows, "丢失：" + dropped + "，表中保存的行数为 " + std::to_string(*rows) +
                                                             "，这些行已丢失：" + e.what()),
                         object.name);
            return;
        }
        ++out_.log.tablesDropped;
        out_.log.Add(RepairCode::CatalogEntryDropped, dropped + "：" + e.what(), object.name);
    }

    void SystemTableRebuilt(catalog::SystemTable which) {
        const std::u16string name = catalog::SystemTableName(which);
        out_.log.Add(RepairCode::SystemTableRebuilt,
                     "系统" + Quoted(name) +
                         "的定义已丢失，已按 Jet 4 的定义重建为空表，其中原有的行（权限、查询或关系）已丢失",
                     name);
    }

    Database& db_;
    const RebuildOptions& options_;
    const ck::CheckReport* checked_;  // the source's, when the caller had it
    // How that check weighed each table's rows, for step 11 to take up.
    std::shared_ptr<const ck::WeighedTables> checkedWeighings_;
    std::map<PageNumber, uint32_t> storedRows_;  // row counts of definitions refused as unusable
    SalvagedCatalog salvaged_;
    std::set<std::u16string> lostNames_;
    std::map<std::u16string, std::vector<RowPointer>> pointers_;
    // Rows set aside from each table by its indexes' evidence, by table name.
    std::map<std::u16string, DoubtedTable> doubted_;
    std::shared_ptr<const ck::LongValueOwners> longValues_;  // read with the first table's rows
    // The streams of the tables Salvage streamed, to set rows aside in.
    std::map<const RowStream*, SalvagedTableStream*> streams_;
    std::vector<ck::Finding> untold_;  // the check's damage no step of its own lists
    std::map<std::u16string, std::set<PageNumber>> slotsDamaged_;  // pages whose rows overlap, by table
    RepairOutcome out_;
};

}  // namespace

std::u16string MovedRowsTableName(const std::u16string& table) { return table + u"_冲突的行"; }
std::u16string DoubtedRowsTableName(const std::u16string& table) { return table + u"_索引不符的行"; }
std::u16string RecoveredTableName(PageNumber page) { return u"找回的表_" + Ascii(std::to_string(page)); }

bool NeedsRepair(Database& db) { return JudgeRepairNeed(db).needed; }

RepairNeed JudgeRepairNeed(Database& db) {
    RepairNeed need{true, std::nullopt};
    try {
        const Catalog catalog = Catalog::Read(db);
        const SourceShape shape = ReadShape(db, catalog);
        if (!shape.complete) return need;
        // A catalog name whose bytes changed since Jet keyed it.
        if (!RowsTheIndexContradicts(db, catalog.ObjectsTable(), RowCursor::Tolerance::Strict).empty()) return need;
        for (const auto& def : shape.defs) {
            const ck::TablePages& t = shape.census.tables.at(def->tdefPage);
            if (!t.mapReadable) return need;
            if (TakesForgottenPages(*def) && HoldsLiveRows(db, *def, t.forgotten)) return need;
        }
        if (db.Version() != JetVersion::Jet3 && !RecoverableDefinitions(db, shape.census).empty()) return need;
        // Whatever else the integrity check calls damage (an index that
        // misses rows or names rows that are not there, broken long values,
        // overlapping rows...) makes the compaction a repair the user is
        // told of; what it only notices (stale counts, leftover pages) the
        // plain rebuild makes true without a word.
        need.report = ck::CheckDatabase(db);
        need.needed = !need.report->Clean();
        return need;
    } catch (const Error& e) {
        if (!IsDamage(e)) throw;
        return need;
    }
}

RepairOutcome RebuildWithRepair(Database& db, const RebuildOptions& options, const ck::CheckReport* checked) {
    return Repairer(db, options, checked).Run();
}

}  // namespace jet::repair
