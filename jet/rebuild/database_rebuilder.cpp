#include "jet/rebuild/database_rebuilder.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <numeric>

#include "jet/format/tdef.h"

#include "jet/catalog/catalog.h"
#include "jet/catalog/catalog_rows.h"
#include "jet/catalog/catalog_writer.h"
#include "jet/catalog/property_map.h"
#include "jet/catalog/system_column_names.h"
#include "jet/check/recomputed_key.h"
#include "jet/core/error.h"
#include "jet/core/helper_wait.h"
#include "jet/core/phase_timing.h"
#include "jet/format/byte_order.h"
#include "jet/sort/entry_sorter.h"
#include "jet/index/index_reader.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/ideograph_learner.h"
#include "jet/keys/index_key.h"
#include "jet/keys/index_keyer.h"
#include "jet/keys/key_order.h"
#include "jet/rebuild/source_table_stream.h"
#include "jet/coding/text_codec.h"

namespace jet {
namespace {

constexpr uint16_t kChinesePrc = 2052;

struct SourceTable {
    const CatalogObject* object;
    TableDef def;
    bool inMemory = false;
    std::vector<std::vector<Value>> rows;  // tables held in memory only
    std::optional<catalog::SystemTable> role = std::nullopt;  // a catalog table's, once the tables are in order
    std::shared_ptr<RowStream> salvaged;   // repair's stream of the table's rows
};

// Tables whose rows the rebuild rewrites (identifiers, SIDs, property
// blobs) are read whole; they are small. Every other table streams.
bool HeldInMemory(const TableDef& def) {
    for (catalog::SystemTable t : catalog::kSystemTables)
        if (def.name == catalog::SystemTableName(t)) return true;
    return def.name == catalog::kNavPaneGroupToObjectsName;
}

// Learns ideograph codes from the keys Jet stored in the source's 2052 text
// indexes, pairing each entry with the row it names. The entries are sorted
// by row pointer (spilling beyond the budget) and joined with one scan of
// the table, so neither rows nor keys are held whole.
void LearnIdeographs(Database& db, const TableDef& def, keys::IdeographCodes& codes, const SortSpace& space,
                     RowCursor::Tolerance tolerance = RowCursor::Tolerance::Strict) {
    std::vector<keys::IndexKeyer> indexes;
    // Record: row pointer (page, row; big-endian, so records sort by row),
    // the index's place in `indexes` (2 bytes), then the stored key.
    constexpr size_t kOrdinalAt = 5, kKeyAt = 7;
    IndexEntrySorter byRow(space.memoryBudget, SpillFolder(space));
    Bytes record;
    for (const RealIndexDef& index : def.realIndexes) {
        keys::IndexKeyer text(def, index, keys::kChinesePrc, ErrorKind::Damaged);
        if (!text.HasText() || indexes.size() > 0xFFFF) continue;
        const auto ordinal = static_cast<uint16_t>(indexes.size());
        IndexReader reader = OpenIndex(db.Pages(), db.GetFormat(), db.FileName(), def, index);
        while (reader.Next()) {
            const RowPointer row = reader.Row();
            const std::span<const uint8_t> key = reader.Key();
            record.assign(kKeyAt, 0);
            PutBe32(record, 0, row.page);
            record[4] = row.row;
            PutBe(record, kOrdinalAt, ordinal, 2);
            record.insert(record.end(), key.begin(), key.end());
            byRow.Add(record, row);
        }
        indexes.push_back(std::move(text));
    }
    if (indexes.empty()) return;
    byRow.Finish();
    keys::IdeographLearner learner(codes);
    std::vector<Value> values;
    SortedEntry e;
    bool more = byRow.Next(e);
    // The scan yields rows in pointer order; an entry naming no live row is
    // stale and teaches nothing.
    for (RowCursor c = db.Rows(def, tolerance); more && c.Next();) {
        const RowPointer row = c.Pointer();
        while (more && e.row < row) more = byRow.Next(e);
        for (; more && e.row == row; more = byRow.Next(e)) {
            const size_t ordinal = size_t{e.key[kOrdinalAt]} << 8 | e.key[kOrdinalAt + 1];
            const keys::IndexKeyer& text = indexes[ordinal];
            c.ValuesAt(text.Positions(), values);
            learner.Learn(text.Columns(), values, e.key.subspan(kKeyAt));
        }
    }
}

// Whether learning could change or refuse anything, in a source whose
// recomputable keys the integrity check found equal to the stored ones:
// learned codes serve only ideographs without a built-in code, so without
// one in any 2052 text index they are never asked for, and a built-in
// code contradicted by a stored key the check has already seen. Keys the
// check does not recompute (a Jet 3 file, a memo column) still learn.
// A damaged source is read as learning reads it (`tolerance`): learning
// can only learn codes of the characters in the rows it reads, so where
// none of them lacks a built-in code, what it learns changes no key. A
// read that still fails is taken to matter.
bool LearningMatters(Database& db, const std::vector<SourceTable>& tables,
                     RowCursor::Tolerance tolerance = RowCursor::Tolerance::Strict) {
    for (const SourceTable& t : tables) {
        if (t.def.realIndexes.empty() || t.def.tdefPage == 0) continue;
        try {
            std::vector<size_t> textColumns;
            for (const RealIndexDef& index : t.def.realIndexes) {
                const keys::IndexKeyer text(t.def, index, keys::kChinesePrc, ErrorKind::Damaged);
                if (!text.HasText()) continue;
                std::vector<size_t> recomputed;
                if (!check::RecomputableKey(db, t.def, index, recomputed)) return true;
                for (size_t c : text.Positions())
                    if (t.def.columns[c].type == ColumnType::Text) textColumns.push_back(c);
            }
            if (textColumns.empty()) continue;
            std::sort(textColumns.begin(), textColumns.end());
            textColumns.erase(std::unique(textColumns.begin(), textColumns.end()), textColumns.end());
            const keys::IdeographCodes& builtIn = keys::IdeographCodes::BuiltIn();  // one lookup a character
            std::vector<Value> values;
            for (RowCursor c = db.Rows(t.def, tolerance); c.Next();) {
                c.ValuesAt(textColumns, values);
                for (const Value& v : values)
                    if (const auto* text = std::get_if<std::u16string>(&v))
                        for (char16_t ch : *text)
                            if (keys::IsPrcDictionaryChar(ch) && !builtIn.Find(ch)) return true;
            }
        } catch (const Error& e) {
            // In a damaged source, a definition or page that does not read
            // leaves it to learning, which steps over what it cannot read;
            // in one found sound, it is damage the rebuild reports.
            if (!IsDamage(e) || tolerance == RowCursor::Tolerance::Strict) throw;
            return true;
        }
    }
    return false;
}

// Learns from every table, on two threads when the source can be opened a
// second time: the tables are shared out by size, each thread reads through
// its own handle into its own codes, and the codes are joined at the end (a
// code the two disagree on is damage, as within one thread).
void LearnIdeographsFromAll(Database& db, const std::vector<SourceTable>& tables, keys::IdeographCodes& codes,
                            const SortSpace& space, bool damagedSource) {
    std::vector<const TableDef*> work;
    for (const SourceTable& t : tables)
        if (!t.def.realIndexes.empty() && t.def.tdefPage != 0) work.push_back(&t.def);
    if (damagedSource) {
        // A table teaches only when all of it reads: a damaged index or page
        // keeps every code it would have taught out.
        for (const TableDef* d : work) {
            keys::IdeographCodes learned(keys::IdeographCodes::Start::Empty);
            try {
                LearnIdeographs(db, *d, learned, space, RowCursor::Tolerance::SkipDamage);
                keys::IdeographCodes merged = codes;
                merged.AddAll(learned);
                codes = std::move(merged);
            } catch (const Error& e) {
                if (!IsDamage(e)) throw;
            }
        }
        return;
    }
    const auto weight = [](const TableDef* d) { return uint64_t{d->rowCount + 1} * d->realIndexes.size(); };
    std::unique_ptr<Database> second = work.size() > 1 ? db.OpenAgain() : nullptr;
    if (!second) {
        for (const TableDef* d : work) LearnIdeographs(db, *d, codes, space);
        return;
    }
    std::stable_sort(work.begin(), work.end(), [&](const TableDef* a, const TableDef* b) { return weight(a) > weight(b); });
    std::vector<const TableDef*> mine, theirs;
    uint64_t mineWeight = 0, theirWeight = 0;
    for (const TableDef* d : work) {
        if (mineWeight <= theirWeight) {
            mine.push_back(d);
            mineWeight += weight(d);
        } else {
            theirs.push_back(d);
            theirWeight += weight(d);
        }
    }
    SortSpace half = space;
    half.memoryBudget /= 2;
    keys::IdeographCodes theirCodes;
    std::future<void> other = std::async(std::launch::async, [&] {
        for (const TableDef* d : theirs) LearnIdeographs(*second, *d, theirCodes, half);
    });
    const WaitForHelper wait(other);
    for (const TableDef* d : mine) LearnIdeographs(db, *d, codes, half);
    other.get();
    codes.AddAll(theirCodes);
}

// Rows in primary-key order (Jet's compaction writes them so), ties in
// source order: for the tables held in memory.
void SortByPrimaryKey(TableModel& table, keys::SortOrder sort, const keys::IdeographCodes& codes) {
    const std::optional<RowOrder> order = PrimaryKeyOrder(table.definition, sort);
    if (!order) return;
    std::vector<Bytes> keys(table.rows.size());
    Bytes scratch;  // reused; each key is kept at its exact size
    for (size_t r = 0; r < table.rows.size(); ++r) {
        order->keyer.RowKey(table.rows[r], codes, scratch);
        keys[r].assign(scratch.begin(), scratch.end());
    }
    const auto less = [](const Bytes& a, const Bytes& b) { return keys::KeyLess(a, b); };
    if (std::is_sorted(keys.begin(), keys.end(), less)) return;  // the usual case: already in key order
    std::vector<size_t> positions(table.rows.size());
    std::iota(positions.begin(), positions.end(), size_t{0});
    std::stable_sort(positions.begin(), positions.end(),
                     [&](size_t a, size_t b) { return keys::KeyLess(keys[a], keys[b]); });
    std::vector<std::vector<Value>> sorted;
    sorted.reserve(positions.size());
    for (size_t i : positions) sorted.push_back(std::move(table.rows[i]));
    table.rows = std::move(sorted);
}

// Repair: MSysObjects read from the header's page stands in for its own
// catalog row when that row is lost; another catalog table whose row is
// lost is read from the definition repair found for it, and one whose
// definition is lost comes back empty as Jet 4 defines it (no source page),
// each told to `salvage`.
void AddLostSystemTables(const Catalog& catalog, std::vector<SourceTable>& tables, const RebuildOptions::Salvage& salvage) {
    const auto has = [&](const std::u16string& name) {
        return std::any_of(tables.begin(), tables.end(), [&](const SourceTable& t) { return t.def.name == name; });
    };
    for (catalog::SystemTable which : catalog::kSystemTables) {
        const std::u16string name = catalog::SystemTableName(which);
        if (has(name)) continue;
        SourceTable t{nullptr, {}, true, {}, std::nullopt, nullptr};
        std::optional<TableDef> found;
        if (which != catalog::SystemTable::Objects && salvage.foundSystemTable) found = salvage.foundSystemTable(which);
        if (which == catalog::SystemTable::Objects && !catalog.ObjectsTable().columns.empty()) {
            t.def = catalog.ObjectsTable();
            t.rows = salvage.readRows(t.def).held;
        } else if (found) {
            t.def = std::move(*found);
            t.rows = salvage.readRows(t.def).held;
        } else {
            t.def = catalog::SystemTableDefinition(which);
            if (salvage.systemTableRebuilt) salvage.systemTableRebuilt(which);
        }
        tables.push_back(std::move(t));
    }
}

// Replaces an Id-valued column's values through the table-id map.
void RemapIds(std::vector<std::vector<Value>>& rows, int column, const std::map<int32_t, int32_t>& ids) {
    if (column < 0) return;
    for (auto& row : rows)
        if (auto* id = std::get_if<int32_t>(&row[static_cast<size_t>(column)]))
            if (const auto it = ids.find(*id); it != ids.end()) *id = it->second;
}

}  // namespace

TableDef WritableDefinition(const TableDef& source) {
    TableDef def;
    def.name = source.name;
    def.kind = source.kind;
    def.tableType = source.tableType;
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

void ConvertJet3Definition(TableDef& def) {
    for (ColumnDef& c : def.columns) {
        c.codePage = 0;
        if (c.type != ColumnType::Text) continue;
        c.length = static_cast<uint16_t>(std::min(2 * c.length, 510));
        c.extFlags |= tdef::kColumnExtCompressedUnicode;
    }
}

namespace {

// A catalog table of a Jet 3 file takes the definition Jet 4 gives that
// table in every file it writes (columns by name, Jet 4 types, lengths and
// flags, MSysQueries.LvExtra), its rows following column by column; a
// column only the Jet 3 definition has would be lost and is refused.
void AdoptJet4CatalogDefinition(TableModel& table, catalog::SystemTable which) {
    TableDef jet4 = catalog::SystemTableDefinition(which);
    for (const ColumnDef& c : table.definition.columns)
        if (jet4.FindColumn(c.name) < 0)
            throw Error(ErrorKind::Unsupported, "系统表“" + ToUtf8(jet4.name) + "”的列“" + ToUtf8(c.name) +
                                                    "”在 Jet 4 中没有对应的列");
    std::vector<int> from;
    for (const ColumnDef& c : jet4.columns) from.push_back(table.definition.FindColumn(c.name));
    for (auto& row : table.rows) {
        std::vector<Value> mapped;
        mapped.reserve(from.size());
        for (int f : from) mapped.push_back(f < 0 ? Value{Null{}} : std::move(row[static_cast<size_t>(f)]));
        row = std::move(mapped);
    }
    table.definition = std::move(jet4);
}

// Re-masks 2-byte SIDs (Jet 3 stores them plain) with the new file's mask;
// longer SIDs have no known mask and stay as they are.
void MaskSids(std::vector<std::vector<Value>>& rows, int column, const std::array<uint8_t, 2>& mask) {
    if (column < 0) return;
    for (auto& row : rows)
        if (auto* sid = std::get_if<Bytes>(&row[static_cast<size_t>(column)]); sid && sid->size() == 2) {
            (*sid)[0] ^= mask[0];
            (*sid)[1] ^= mask[1];
        }
}

// Property blobs in the Jet 4 form.
void ReencodeProperties(std::vector<std::vector<Value>>& rows, int column, const Format& format) {
    if (column < 0) return;
    for (auto& row : rows)
        if (auto* blob = std::get_if<Bytes>(&row[static_cast<size_t>(column)]); blob && IsPropertyBlob(*blob))
            *blob = EncodePropertyMap(DecodePropertyMap(*blob, format, "MSysObjects"));
}

}  // namespace

RebuiltModel RebuildModel(Database& db, const RebuildOptions& options) {
    const bool fromJet3 = db.Version() == JetVersion::Jet3;
    if (options.sortLangId != kChinesePrc && options.sortLangId != 1033)
        throw Error(ErrorKind::Unsupported, "不支持的排序规则 " + std::to_string(options.sortLangId));
    // A salvaging rebuild reads the catalog as repair does, stepping over
    // what it cannot read; the rows of the other tables come from salvage.
    const Catalog catalog =
        Catalog::Read(db, options.salvage ? RowCursor::Tolerance::SkipDamage : RowCursor::Tolerance::Strict);

    std::vector<SourceTable> tables;
    for (const CatalogObject* object : catalog.Tables(true)) {
        SourceTable t{object, {}, false, {}, std::nullopt, nullptr};
        try {
            t.def = db.ReadTableDef(static_cast<PageNumber>(object->id), object->name);
            t.inMemory = options.salvage || HeldInMemory(t.def);
            // Repair's reader refuses a definition it cannot write from
            // (Error(Damaged)): the table is lost like an unreadable one.
            if (options.salvage) {
                RebuildOptions::Salvage::Rows read = options.salvage->readRows(t.def);
                t.rows = std::move(read.held);
                t.salvaged = std::move(read.stream);
            }
        } catch (const Error& e) {
            if (!options.salvage || !IsDamage(e)) throw;
            options.salvage->definitionLost(*object, e);
            continue;
        }
        if (!options.salvage && t.inMemory)
            for (RowCursor c = db.Rows(t.def); c.Next();) t.rows.push_back(c.Values());
        tables.push_back(std::move(t));
    }
    if (options.salvage) AddLostSystemTables(catalog, tables, *options.salvage);
    // The four catalog tables first, then the others in source page order.
    const auto rank = [](const SourceTable& t) {
        for (catalog::SystemTable role : catalog::kSystemTables)
            if (t.def.name == catalog::SystemTableName(role)) return DatabaseModel::CatalogIndex(role);
        return DatabaseModel::kFirstUserTable;
    };
    std::stable_sort(tables.begin(), tables.end(), [&](const SourceTable& a, const SourceTable& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return a.def.tdefPage < b.def.tdefPage;
    });
    for (catalog::SystemTable role : catalog::kSystemTables) {
        const size_t i = DatabaseModel::CatalogIndex(role);
        if (tables.size() <= i || rank(tables[i]) != i)
            throw Error(ErrorKind::Damaged, "数据库“" + db.FileName() + "”缺少系统表 " + ToUtf8(catalog::SystemTableName(role)));
        tables[i].role = role;
    }

    RebuiltModel out;
    out.ideographs = std::make_unique<keys::IdeographCodes>();
    const keys::SortOrder sort{options.sortLangId, 0};
    if (options.sortLangId == kChinesePrc && db.Header().sortLangId == kChinesePrc &&
        ((!options.keysChecked && !options.salvage) ||
         LearningMatters(db, tables, options.salvage ? RowCursor::Tolerance::SkipDamage : RowCursor::Tolerance::Strict))) {
        const timing::PhaseScope timed(timing::Phase::Learning);
        LearnIdeographsFromAll(db, tables, *out.ideographs, options.space, options.salvage != nullptr);
    }

    DatabaseModel& model = out.model;
    model.settings.sortLangId = options.sortLangId;
    model.settings.codePage = options.sortLangId == kChinesePrc ? 936 : 1252;
    // A Jet 3 file has no creation date; it borrows a Jet-made date together
    // with the SID mask that belongs to it.
    const catalog::CatalogIdentity borrowed = catalog::JetCreatedIdentity();
    model.settings.creationDate = fromJet3 ? borrowed.creationDate : db.Header().creationDateBytes;
    if (db.Header().engineBuild != 0) model.settings.engineBuild = db.Header().engineBuild;
    model.ideographs = out.ideographs.get();

    for (SourceTable& t : tables) {
        TableModel table{WritableDefinition(t.def), std::move(t.rows), std::move(t.salvaged), {}};
        if (!t.inMemory)
            table.stream = std::make_shared<SourceTableStream>(db, t.def, PrimaryKeyOrder(t.def, sort),
                                                               *out.ideographs, options.space);
        // Repair: a catalog table's column names as Jet gives them, where
        // damage changed them (the rebuild finds its columns by name).
        if (options.salvage && !fromJet3 && t.role) catalog::RestoreSystemColumnNames(table.definition, *t.role);
        if (fromJet3 && t.def.tdefPage != 0) ConvertJet3Definition(table.definition);
        if (fromJet3 && t.role) AdoptJet4CatalogDefinition(table, *t.role);
        model.tables.push_back(std::move(table));
    }

    // A table's identifier is its definition page: renumber every reference.
    const std::vector<PageNumber> pages = PlanDefinitionPages(model.tables);
    std::map<int32_t, int32_t> ids;
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].def.tdefPage != 0) ids[static_cast<int32_t>(tables[i].def.tdefPage)] = static_cast<int32_t>(pages[i]);
    for (TableModel& t : model.tables)
        for (LogicalIndexDef& l : t.definition.logicalIndexes)
            if (l.relatedTablePage != 0)
                if (const auto it = ids.find(static_cast<int32_t>(l.relatedTablePage)); it != ids.end())
                    l.relatedTablePage = static_cast<PageNumber>(it->second);

    TableModel& objects = model.Objects();
    TableModel& aces = model.Aces();
    const catalog::ObjectColumns objectAt(objects.definition);
    const catalog::AceColumns aceAt(aces.definition);
    if (!objectAt.Has({catalog::kObjId, catalog::kObjType}))
        throw Error(ErrorKind::Damaged, "MSysObjects 缺少 Id 或 Type 列");
    for (auto& values : objects.rows) {
        const catalog::ObjectRow row(values, objectAt);
        if (row.IsOfType(ObjectType::Table) && row.id())
            if (const auto it = ids.find(*row.id()); it != ids.end()) row.setId(it->second);
    }
    RemapIds(aces.rows, aceAt[catalog::kAceObjectId], ids);
    if (fromJet3) {
        MaskSids(objects.rows, objectAt[catalog::kObjOwner], borrowed.sidMask);
        MaskSids(aces.rows, aceAt[catalog::kAceSid], borrowed.sidMask);
        ReencodeProperties(objects.rows, objectAt[catalog::kObjLvProp], db.GetFormat());
    }
    for (TableModel& t : model.tables)
        if (t.definition.name == catalog::kNavPaneGroupToObjectsName)
            RemapIds(t.rows, t.definition.FindColumn(catalog::kNavPaneObjectIdColumn), ids);
    if (options.salvage && options.salvage->amend) options.salvage->amend(model);
    // Last, as ids may be part of a key (MSysObjects is keyed by Id); streamed
    // tables come out in key order by themselves.
    for (TableModel& t : model.tables)
        if (!t.stream) SortByPrimaryKey(t, sort, *out.ideographs);
    return out;
}

}  // namespace jet
