#include "jet/rebuild/database_rebuilder.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "jet/catalog/catalog.h"
#include "jet/core/error.h"
#include "jet/index/index_reader.h"
#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"
#include "jet/rows/text_codec.h"

namespace jet {
namespace {

constexpr uint16_t kChinesePrc = 2052;

struct SourceTable {
    const CatalogObject* object;
    TableDef def;
    std::vector<std::vector<Value>> rows;
    std::vector<RowPointer> pointers;
};

std::vector<keys::KeyColumn> KeyColumnsOf(const TableDef& def, const RealIndexDef& index, keys::SortOrder sort,
                                          std::vector<size_t>& positions) {
    std::vector<keys::KeyColumn> columns;
    positions.clear();
    for (const IndexColumn& ic : index.columns) {
        const int at = def.FindColumnByNumber(ic.columnNumber);
        if (at < 0) throw Error(ErrorKind::Damaged, "表“" + ToUtf8(def.name) + "”的索引引用了不存在的列");
        columns.push_back({def.columns[static_cast<size_t>(at)].type, ic.ascending, sort});
        positions.push_back(static_cast<size_t>(at));
    }
    return columns;
}

bool HasTextColumn(const std::vector<keys::KeyColumn>& columns) {
    return std::any_of(columns.begin(), columns.end(), [](const keys::KeyColumn& c) {
        return c.type == ColumnType::Text || c.type == ColumnType::Memo;
    });
}

// Learns ideograph codes from the keys Jet stored in the source's 2052 text
// indexes, pairing each entry with the row it names.
void LearnIdeographs(Database& db, const SourceTable& table, keys::IdeographCodes& codes) {
    std::map<RowPointer, size_t> rowAt;
    for (size_t r = 0; r < table.pointers.size(); ++r) rowAt[table.pointers[r]] = r;
    keys::IdeographLearner learner(codes);
    for (const RealIndexDef& index : table.def.realIndexes) {
        std::vector<size_t> positions;
        const auto columns = KeyColumnsOf(table.def, index, keys::kChinesePrc, positions);
        if (!HasTextColumn(columns)) continue;
        IndexReader reader = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), table.def, index);
        std::vector<Value> values(positions.size());
        while (reader.Next()) {
            const auto it = rowAt.find(reader.Row());
            if (it == rowAt.end()) continue;  // a stale entry teaches nothing
            for (size_t k = 0; k < positions.size(); ++k) values[k] = table.rows[it->second][positions[k]];
            learner.Learn(columns, values, reader.Key());
        }
    }
}

// Rows in primary-key order (Jet's compaction writes them so), ties in
// source order.
void SortByPrimaryKey(SourceTable& table, keys::SortOrder sort, const keys::IdeographCodes& codes) {
    const auto pk = std::find_if(table.def.logicalIndexes.begin(), table.def.logicalIndexes.end(),
                                 [](const LogicalIndexDef& l) { return l.Kind() == LogicalIndexKind::PrimaryKey; });
    if (pk == table.def.logicalIndexes.end() || pk->realIndex >= table.def.realIndexes.size()) return;
    const RealIndexDef& index = table.def.realIndexes[pk->realIndex];
    std::vector<size_t> positions;
    const auto columns = KeyColumnsOf(table.def, index, sort, positions);
    std::vector<Bytes> keys(table.rows.size());
    std::vector<Value> values(positions.size());
    for (size_t r = 0; r < table.rows.size(); ++r) {
        for (size_t k = 0; k < positions.size(); ++k) values[k] = table.rows[r][positions[k]];
        keys[r] = keys::EncodeIndexKey(columns, values, codes);
    }
    std::vector<size_t> order(table.rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<std::vector<Value>> sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(std::move(table.rows[i]));
    table.rows = std::move(sorted);
}

// Replaces an Id-valued column's values through the table-id map.
void RemapIds(std::vector<std::vector<Value>>& rows, int column, const std::map<int32_t, int32_t>& ids) {
    if (column < 0) return;
    for (auto& row : rows)
        if (auto* id = std::get_if<int32_t>(&row[static_cast<size_t>(column)]))
            if (const auto it = ids.find(*id); it != ids.end()) *id = it->second;
}

TableDef WritableDefinition(const TableDef& source) {
    TableDef def;
    def.name = source.name;
    def.kind = source.kind;
    def.tableType = source.tableType;
    def.autoNumber = 0;
    def.autoNumberIncrement = source.autoNumberIncrement;
    def.columns = source.columns;
    for (ColumnDef& c : def.columns) {
        c.longValueOwnedMap = {};
        c.longValueFreeMap = {};
    }
    def.realIndexes = source.realIndexes;
    def.logicalIndexes = source.logicalIndexes;
    return def;
}

}  // namespace

RebuiltModel RebuildModel(Database& db, const RebuildOptions& options) {
    if (db.Version() != JetVersion::Jet4)
        throw Error(ErrorKind::Unsupported, "数据库“" + db.FileName() + "”是 Jet 3 格式，暂不支持重建");
    if (options.sortLangId != kChinesePrc && options.sortLangId != 1033)
        throw Error(ErrorKind::Unsupported, "不支持的排序规则 " + std::to_string(options.sortLangId));
    const Catalog catalog = Catalog::Read(db);

    std::vector<SourceTable> tables;
    for (const CatalogObject* object : catalog.Tables(true)) {
        SourceTable t{object, db.ReadTableDef(static_cast<PageNumber>(object->id), object->name), {}, {}};
        for (RowCursor c = db.Rows(t.def); c.Next();) {
            t.rows.push_back(c.Values());
            t.pointers.push_back(c.Pointer());
        }
        tables.push_back(std::move(t));
    }
    // The four catalog tables first, then the others in source page order.
    const auto rank = [](const SourceTable& t) {
        for (size_t i = 0; i < catalog::kSystemTables.size(); ++i)
            if (t.def.name == catalog::SystemTableName(catalog::kSystemTables[i])) return i;
        return catalog::kSystemTables.size();
    };
    std::stable_sort(tables.begin(), tables.end(), [&](const SourceTable& a, const SourceTable& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.def.tdefPage < b.def.tdefPage;
    });
    for (size_t i = 0; i < catalog::kSystemTables.size(); ++i)
        if (tables.size() <= i || rank(tables[i]) != i)
            throw Error(ErrorKind::Damaged, "数据库“" + db.FileName() + "”缺少系统表 " +
                                                ToUtf8(catalog::SystemTableName(catalog::kSystemTables[i])));

    RebuiltModel out;
    out.ideographs = std::make_unique<keys::IdeographCodes>();
    const keys::SortOrder sort{options.sortLangId, 0};
    if (options.sortLangId == kChinesePrc && db.Header().sortLangId == kChinesePrc)
        for (const SourceTable& t : tables) LearnIdeographs(db, t, *out.ideographs);

    DatabaseModel& model = out.model;
    model.settings.sortLangId = options.sortLangId;
    model.settings.codePage = options.sortLangId == kChinesePrc ? 936 : 1252;
    model.settings.creationDate = db.Header().creationDateBytes;
    if (db.Header().engineBuild != 0) model.settings.engineBuild = db.Header().engineBuild;
    model.ideographs = out.ideographs.get();

    for (SourceTable& t : tables) {
        SortByPrimaryKey(t, sort, *out.ideographs);
        model.tables.push_back(TableModel{WritableDefinition(t.def), std::move(t.rows)});
    }

    // A table's identifier is its definition page: renumber every reference.
    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    std::map<int32_t, int32_t> ids;
    for (size_t i = 0; i < tables.size(); ++i)
        ids[static_cast<int32_t>(tables[i].def.tdefPage)] = static_cast<int32_t>(pages[i]);
    for (TableModel& t : model.tables)
        for (LogicalIndexDef& l : t.definition.logicalIndexes)
            if (l.relatedTablePage != 0)
                if (const auto it = ids.find(static_cast<int32_t>(l.relatedTablePage)); it != ids.end())
                    l.relatedTablePage = static_cast<PageNumber>(it->second);

    TableModel& objects = model.tables[0];
    const int idColumn = objects.definition.FindColumn(u"Id");
    const int typeColumn = objects.definition.FindColumn(u"Type");
    if (idColumn < 0 || typeColumn < 0) throw Error(ErrorKind::Damaged, "MSysObjects 缺少 Id 或 Type 列");
    for (auto& row : objects.rows) {
        const auto* type = std::get_if<int16_t>(&row[static_cast<size_t>(typeColumn)]);
        auto* id = std::get_if<int32_t>(&row[static_cast<size_t>(idColumn)]);
        if (type && id && *type == 1)
            if (const auto it = ids.find(*id); it != ids.end()) *id = it->second;
    }
    RemapIds(model.tables[1].rows, model.tables[1].definition.FindColumn(u"ObjectId"), ids);
    for (TableModel& t : model.tables)
        if (t.definition.name == u"MSysNavPaneGroupToObjects")
            RemapIds(t.rows, t.definition.FindColumn(u"ObjectID"), ids);
    return out;
}

void RebuildDatabaseFile(const std::string& sourcePath, const std::string& destinationPath,
                         const RebuildOptions& options) {
    const auto source = Database::Open(sourcePath);
    const RebuiltModel rebuilt = RebuildModel(*source, options);
    WriteDatabaseFile(rebuilt.model, destinationPath);
}

}  // namespace jet
