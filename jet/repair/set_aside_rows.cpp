#include "jet/repair/set_aside_rows.h"

#include <optional>

#include "jet/catalog/catalog_schema.h"
#include "jet/keys/index_key.h"
#include "jet/keys/key_order.h"
#include "jet/repair/key_set.h"
#include "jet/rebuild/source_table_stream.h"
#include "jet/repair/repair_rebuild.h"
#include "jet/repair/repair_words.h"
#include "jet/repair/repeated_keys.h"
#include "jet/repair/unwritable_rows.h"

namespace jet::repair {

namespace ck = jet::check;

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::u16string UniqueName(std::u16string name, const std::set<std::u16string>& taken) {
    if (name.size() > catalog::kMaxObjectNameLength) name.resize(catalog::kMaxObjectNameLength);
    if (!taken.count(name)) return name;
    for (int n = 2;; ++n) {
        std::u16string candidate = name.substr(0, catalog::kMaxObjectNameLength - 4) + Ascii(std::to_string(n));
        if (!taken.count(candidate)) return candidate;
    }
}

std::set<std::u16string> TableNames(const DatabaseModel& model) {
    std::set<std::u16string> names;
    for (const TableModel& t : model.tables) names.insert(t.definition.name);
    return names;
}

// A row the writer cannot store costs only itself: it is left out and
// listed, and the rest of the table is written.
void LeaveOutUnwritableRows(TableModel& table, std::vector<RowPointer>& pointers, RepairLog& log) {
    const std::vector<UnwritableRow> unwritable = FindUnwritableRows(table);
    if (unwritable.empty()) return;
    const std::u16string& name = table.definition.name;
    const bool located = pointers.size() == table.rows.size();
    std::vector<std::vector<Value>> kept;
    std::vector<RowPointer> keptPointers;
    size_t next = 0;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const RowPointer at = located ? pointers[r] : RowPointer{};
        if (next < unwritable.size() && unwritable[next].row == r) {
            ++log.rowsLost;
            log.Add(RepairCode::RowLost,
                         Quoted(name) + At(at.page, at.row) + "无法写入新文件，已删除：" + unwritable[next].reason,
                         name, located ? RecidOf(at.page, at.row) : Bytes{});
            ++next;
            continue;
        }
        kept.push_back(std::move(table.rows[r]));
        keptPointers.push_back(at);
    }
    table.rows = std::move(kept);
    if (located) pointers = std::move(keptPointers);
}

// A streamed table in one pass over its rows, as the two steps above
// do with a held one: rows the writer cannot store are left out, rows
// repeating a unique key move to a table of their own, and whether the
// rest already follow the primary key is learned on the way.
void SetAsideStreamedRows(DatabaseModel& model, size_t at, SalvagedTableStream& stream, RepairLog& log) {
    TableModel& table = model.tables[at];
    const TableDef& def = table.definition;
    const keys::IdeographCodes& codes = model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn();
    const keys::SortOrder sort{model.settings.sortLangId, 0};
    RowPackingTrial packing(def);
    RepeatedKeys repeats(def, sort, codes);
    std::optional<RowOrder> order = PrimaryKeyOrder(def, sort);
    std::vector<std::pair<RowPointer, std::string>> unwritable;
    std::vector<std::pair<RowPointer, std::vector<Value>>> moved;
    bool inOrder = true, first = true;
    Bytes key, previous;
    stream.ForEachSourceRow([&](RowPointer where, const std::vector<Value>& values) {
        if (std::optional<std::string> refusal = packing.Refusal(values)) {
            unwritable.push_back({where, std::move(*refusal)});
            return;
        }
        if (repeats.Repeats(values)) {
            moved.push_back({where, values});
            return;
        }
        if (!order || !inOrder) return;
        try {
            order->keyer.RowKey(values, codes, key);
        } catch (const Error&) {
            inOrder = false;  // the write sorts them, and says what the key lacks
            return;
        }
        if (!first && keys::KeyLess(key, previous)) inOrder = false;
        first = false;
        previous.swap(key);
    });
    const std::u16string name = def.name;
    for (const auto& [where, reason] : unwritable) {
        stream.LeaveOut(where);
        ++log.rowsLost;
        log.Add(RepairCode::RowLost, Quoted(name) + At(where.page, where.row) + "无法写入新文件，已删除：" + reason,
                     name, RecidOf(where.page, where.row));
    }
    stream.OrderBy(std::move(order), codes, inOrder);
    if (moved.empty()) return;
    TableModel extra;
    extra.definition = def;
    extra.definition.name = UniqueName(MovedRowsTableName(name), TableNames(model));
    extra.definition.realIndexes.clear();
    extra.definition.logicalIndexes.clear();
    for (auto& [where, values] : moved) {
        stream.LeaveOut(where);
        log.Add(RepairCode::RowMoved,
                     Quoted(name) + At(where.page, where.row) + "与另一行在唯一索引中重复，已移到" +
                         Quoted(extra.definition.name),
                     name, RecidOf(where.page, where.row));
        extra.rows.push_back(std::move(values));
    }
    model.tables.push_back(std::move(extra));
}

// Rows whose key repeats an earlier row's in a unique index (keys with a
// Null column are exempt, as in Jet) move to a table of their own.
void SplitUniqueViolations(DatabaseModel& model, size_t at, const std::vector<RowPointer>& pointers, RepairLog& log) {
    TableModel& table = model.tables[at];
    if (table.stream) return;
    const TableDef& def = table.definition;
    std::vector<bool> moved(table.rows.size());
    size_t movedCount = 0;
    const keys::IdeographCodes& codes = model.ideographs ? *model.ideographs : keys::IdeographCodes::BuiltIn();
    const keys::SortOrder sort{model.settings.sortLangId, 0};
    for (const RealIndexDef& index : def.realIndexes) {
        if (!index.IsUnique()) continue;
        std::vector<keys::KeyColumn> columns;
        std::vector<size_t> positions;
        for (const IndexColumn& ic : index.columns) {
            const int c = def.FindColumnByNumber(ic.columnNumber);
            if (c < 0) continue;
            columns.push_back({def.columns[static_cast<size_t>(c)].type, ic.ascending, sort});
            positions.push_back(static_cast<size_t>(c));
        }
        KeySet seen;
        std::vector<Value> values;
        Bytes key;
        for (size_t r = 0; r < table.rows.size(); ++r) {
            if (moved[r]) continue;
            values.clear();
            bool hasNull = false;
            for (size_t p : positions) {
                values.push_back(table.rows[r][p]);
                hasNull = hasNull || IsNull(values.back());
            }
            if (hasNull) continue;
            keys::EncodeIndexKey(columns, values, key, codes);
            if (seen.Insert(key)) continue;
            moved[r] = true;
            ++movedCount;
        }
    }
    if (movedCount == 0) return;
    TableModel extra;
    extra.definition = def;
    extra.definition.name = UniqueName(MovedRowsTableName(def.name), TableNames(model));
    extra.definition.realIndexes.clear();
    extra.definition.logicalIndexes.clear();
    std::vector<std::vector<Value>> kept;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        if (!moved[r]) {
            kept.push_back(std::move(table.rows[r]));
            continue;
        }
        const RowPointer where = r < pointers.size() ? pointers[r] : RowPointer{};
        log.Add(RepairCode::RowMoved,
                     Quoted(def.name) + At(where.page, where.row) + "与另一行在唯一索引中重复，已移到" +
                         Quoted(extra.definition.name),
                     def.name, RecidOf(where.page, where.row));
        extra.rows.push_back(std::move(table.rows[r]));
    }
    table.rows = std::move(kept);
    model.tables.push_back(std::move(extra));
}

// The rows a table's indexes do not vouch for on a page they contradict:
// the table does not take them (they may be rows deleted since, or
// another table's bytes read with its columns), but they may be the
// only copy of rows the indexes lost, so they stay where the user sees
// them, in a table of their own beside it, each listed.
void AddDoubtedRows(DatabaseModel& model, std::map<std::u16string, DoubtedTable>& doubted, RepairLog& log) {
    for (auto& [table, aside] : doubted) {
        if (aside.rows.empty()) continue;
        TableModel extra;
        extra.definition = std::move(aside.definition);
        extra.definition.name = UniqueName(DoubtedRowsTableName(table), TableNames(model));
        for (const ck::DoubtedPage& page : aside.pages)
            log.Add(RepairCode::RowDoubted,
                         Quoted(table) + "第 " + std::to_string(page.page) + " 页与表的索引矛盾（" + page.Reason() +
                             "），它可能是这一页较旧的副本或另一表的页：索引不认的 " + std::to_string(page.rows.size()) +
                             " 行已移到" + Quoted(extra.definition.name),
                         table);
        for (auto& [at, values] : aside.rows) {
            log.Add(RepairCode::RowDoubted,
                         Quoted(table) + At(at.page, at.row) + "与表的索引矛盾，已移到" + Quoted(extra.definition.name),
                         table, RecidOf(at.page, at.row));
            extra.rows.push_back(std::move(values));
        }
        model.tables.push_back(std::move(extra));
    }
}

}  // namespace jet::repair
