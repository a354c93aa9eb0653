/*
 * Resolves an index's column numbers once, in the constructor, into two parallel vectors: how slot
 * k is encoded, and where its value sits in a full row. RowKey picks values from a whole row
 * through those positions, while PartsKey takes them already picked. Both append the parts in slot
 * order, asking StorageOf how each memo counts as stored.
 */
#include "jet/keys/index_keyer.h"

#include <algorithm>

#include "jet/coding/text_codec.h"
#include "jet/rows/row_writer.h"

namespace jet::keys {

IndexKeyer::IndexKeyer(const TableDef& def, const RealIndexDef& index, std::optional<SortOrder> sort,
                       ErrorKind missingColumn) {
    for (const IndexColumn& ic : index.columns) {
        const int at = def.FindColumnByNumber(ic.columnNumber);
        if (at < 0) throw Error(missingColumn, "表“" + ToUtf8(def.name) + "”的索引引用了不存在的列");
        const ColumnDef& column = def.columns[static_cast<size_t>(at)];
        const ColumnType type = column.type;
        columns_.push_back({type, ic.ascending, sort ? *sort : SortOrder{column.sortLangId, column.sortVersion}});
        positions_.push_back(static_cast<size_t>(at));
        hasMemo_ = hasMemo_ || type == ColumnType::Memo;
    }
}

bool IndexKeyer::HasText() const {
    return std::any_of(columns_.begin(), columns_.end(), [](const KeyColumn& c) {
        return c.type == ColumnType::Text || c.type == ColumnType::Memo;
    });
}

MemoStorage IndexKeyer::StorageOf(size_t part, const Value& value, MemoKeying memo) const {
    if (memo == MemoKeying::InRow || !hasMemo_ || columns_[part].type != ColumnType::Memo)
        return MemoStorage::InRowOrOnePage;
    // A Null memo holds no string, so it is never taken for a chain, whose key would be empty.
    const auto* text = std::get_if<std::u16string>(&value);
    return text && MemoStoredAsChain(*text) ? MemoStorage::PageChain : MemoStorage::InRowOrOnePage;
}

void IndexKeyer::RowKey(std::span<const Value> row, const IdeographCodes& codes, Bytes& key, MemoKeying memo) const {
    key.clear();
    for (size_t k = 0; k < positions_.size(); ++k) {
        const Value& value = row[positions_[k]];
        AppendColumnKey(columns_[k], value, key, codes, StorageOf(k, value, memo));
    }
}

void IndexKeyer::PartsKey(std::span<const Value> parts, const IdeographCodes& codes, Bytes& key,
                          MemoKeying memo) const {
    key.clear();
    // Stops at the shorter list: two parts for a three-column index give the key of its first two
    // columns, and surplus parts are ignored.
    for (size_t k = 0; k < parts.size() && k < columns_.size(); ++k)
        AppendColumnKey(columns_[k], parts[k], key, codes, StorageOf(k, parts[k], memo));
}

}  // namespace jet::keys
