#pragma once
// One real index's key for a row: the index's column slots resolved against
// the table definition and encoded under one sort order. The writer's index
// entries, the rebuild's primary-key order and its ideograph learning all key
// rows through it, so that an index definition means the same key
// everywhere.
#include <optional>
#include <span>
#include <vector>

#include "jet/core/error.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/index_key.h"
#include "jet/table/table_def.h"

namespace jet::keys {

// How a memo part is keyed. Jet keys a memo held in a page chain as empty;
// when the row is about to be written, its form is the one this engine's
// writer gives the value (AsWritten). Values read from a source file are
// keyed as if held in the row (InRow), which is what the source's own
// entries hold for every memo an index of ours is asked about.
enum class MemoKeying : uint8_t { InRow, AsWritten };

class IndexKeyer {
public:
    // Text parts are keyed under `sort`, or under each column's own stored
    // sort order when it is nullopt (a file's keys as that file's engine made
    // them). Throws Error(missingColumn) naming the table when a slot names a
    // column the definition does not have: InvalidArgument for a model about
    // to be written, Damaged for a definition read from a file.
    IndexKeyer(const TableDef& def, const RealIndexDef& index, std::optional<SortOrder> sort, ErrorKind missingColumn);

    // The key columns in index order, and where each is in the definition's columns.
    const std::vector<KeyColumn>& Columns() const { return columns_; }
    const std::vector<size_t>& Positions() const { return positions_; }
    bool HasText() const;

    // Replaces `key` with the key of `row`, one value per column of the definition.
    void RowKey(std::span<const Value> row, const IdeographCodes& codes, Bytes& key,
                MemoKeying memo = MemoKeying::InRow) const;
    // The same from the key columns' values alone, in index order (what
    // RowCursor::ValuesAt(Positions()) gives).
    void PartsKey(std::span<const Value> parts, const IdeographCodes& codes, Bytes& key,
                  MemoKeying memo = MemoKeying::InRow) const;

private:
    MemoStorage StorageOf(size_t part, const Value& value, MemoKeying memo) const;

    std::vector<KeyColumn> columns_;
    std::vector<size_t> positions_;
    bool hasMemo_ = false;
};

}  // namespace jet::keys
