/*
 * Pairs each stored index key with the column values of the row it points at. ListTables finds the
 * tables, then ForEachIndexEntry loads all rows of a table into a map by row pointer and walks
 * each index against that map. The map is needed because index entries come in key order, not in
 * row order. MemoStorageOf works on the raw row bytes, since decoded values no longer tell how a
 * memo was stored.
 */
#include "corpus_entries.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "jet/database/database.h"
#include "jet/index/index_reader.h"
#include "jet/keys/index_keyer.h"
#include "jet/rows/long_value_reader.h"
#include "jet/rows/row_decoder.h"
#include "jet/coding/text_codec.h"
#include "tests/support/corpus_expectations.h"

namespace jet::keys::test {
namespace {

std::string Utf8(const std::u16string& s) { return jet::ToUtf8(s); }

struct TableRef {
    PageNumber page;
    std::u16string name;
};

// Tables named in MSysObjects (type 1), MSysObjects itself included.
std::vector<TableRef> ListTables(Database& db) {
    // The catalog cannot be looked up in itself, so its definition is read directly from page 2.
    const TableDef catalog = db.ReadTableDef(2, u"MSysObjects");
    const int id = catalog.FindColumn(u"Id");
    const int name = catalog.FindColumn(u"Name");
    const int type = catalog.FindColumn(u"Type");
    // The catalog goes in first, so it is still visited when the columns needed to find other
    // tables are absent.
    std::vector<TableRef> out{{2, u"MSysObjects"}};
    if (id < 0 || name < 0 || type < 0) return out;
    for (RowCursor c = db.Rows(catalog); c.Next();) {
        const auto& v = c.Values();
        const auto* t = std::get_if<int16_t>(&v[static_cast<size_t>(type)]);
        const auto* i = std::get_if<int32_t>(&v[static_cast<size_t>(id)]);
        const auto* n = std::get_if<std::u16string>(&v[static_cast<size_t>(name)]);
        // The low 24 bits of the Id serve as the definition page: 0x01000005 gives page 5. Page 2
        // is left out because the catalog is already in the list. A NULL in one of the three
        // columns makes its get_if pointer null, which skips the row.
        if (t && i && n && *t == 1 && (*i & 0x00FFFFFF) != 2) out.push_back({static_cast<PageNumber>(*i & 0x00FFFFFF), *n});
    }
    return out;
}

struct RowData {
    std::vector<Value> values;
    std::vector<MemoStorage> memo;  // per column of the table
};

// Which memo values of a row the descriptor places on a page chain.
std::vector<MemoStorage> MemoStorageOf(const TableDef& def, const Format& format, std::span<const uint8_t> raw,
                                       PageNumber page) {
    // Columns that are not memos, NULLs and short values keep this default; only a chain changes
    // it.
    std::vector<MemoStorage> out(def.columns.size(), MemoStorage::InRowOrOnePage);
    const std::vector<uint8_t> row(raw.begin(), raw.end());
    const auto spans = SplitRow(def, format, row, page);
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnSpan& s = spans[i];
        // Values under 12 bytes are passed over before their form is read.
        if (def.columns[i].type != ColumnType::Memo || !s.present || s.length < 12) continue;
        if (LongValueFormOf(std::span(row).subspan(s.start, s.length)) == LongValueForm::Chain)
            out[i] = MemoStorage::PageChain;
    }
    return out;
}

}  // namespace

std::vector<CorpusFile> ReadableJet4Files(const std::string& corpusDir) {
    std::vector<CorpusFile> out;
    for (const std::vector<std::string>& f : test_support::ReadCorpusExpectations(corpusDir)) {
        // The size test comes first because it protects the field accesses after it. Fields 0 and
        // 4 supply the relative path and the sort order.
        if (f.size() < 5 || f[3] != "Jet4" || f[1] == "reject") continue;
        out.push_back({corpusDir + "/" + f[0], f[0], f[4]});
    }
    return out;
}

bool HasTextUnder(const std::vector<KeyColumn>& columns, SortOrder sort) {
    for (const auto& c : columns)
        if ((c.type == ColumnType::Text || c.type == ColumnType::Memo) && c.sort == sort) return true;
    return false;
}

std::size_t ForEachIndexEntry(const std::string& path, const std::function<void(const IndexEntry&)>& visit) {
    auto db = Database::Open(path);
    std::size_t orphans = 0;
    for (const TableRef& ref : ListTables(*db)) {
        const TableDef def = db->ReadTableDef(ref.page, ref.name);
        // Avoids decoding all rows of a table that has no index to check.
        if (def.realIndexes.empty()) continue;
        const std::string tableName = Utf8(ref.name);
        std::map<RowPointer, RowData> rows;
        for (RowCursor c = db->Rows(def); c.Next();)
            rows.emplace(c.Pointer(), RowData{c.Values(), MemoStorageOf(def, db->GetFormat(), c.RawRow(), c.Pointer().page)});
        for (const RealIndexDef& index : def.realIndexes) {
            // Declared outside the try block so that it outlives it. Only building the keyer is
            // guarded; errors from reading the index still reach the caller.
            std::optional<IndexKeyer> keyer;
            try {
                keyer.emplace(def, index, std::nullopt, ErrorKind::Damaged);  // each column's own sort order
            } catch (const Error&) {
                continue;  // an index over a column the definition lacks
            }
            const std::vector<KeyColumn>& columns = keyer->Columns();
            const std::vector<size_t>& where = keyer->Positions();
            std::vector<Value> values(columns.size());
            std::vector<MemoStorage> memo(columns.size());
            IndexReader reader = OpenIndex(db->Pages(), db->GetFormat(), path, def, index);
            while (reader.Next()) {
                const auto row = rows.find(reader.Row());
                if (row == rows.end()) {
                    // Counted once per index entry, so a row pointer without a row adds one for
                    // each index that holds it.
                    ++orphans;
                    continue;
                }
                for (size_t i = 0; i < where.size(); ++i) {
                    // where[i] is the table position of index column i. For an index over columns
                    // 3 and 1, values[0] comes from table column 3.
                    values[i] = row->second.values[where[i]];
                    memo[i] = row->second.memo[where[i]];
                }
                // The entry holds references to buffers that the next turn of the loop overwrites,
                // so a visitor must copy what it wants to keep.
                visit(IndexEntry{tableName, index.number, columns, values, memo, reader.Key(), reader.Row().page,
                                 reader.Row().row});
            }
        }
    }
    return orphans;
}

}  // namespace jet::keys::test
