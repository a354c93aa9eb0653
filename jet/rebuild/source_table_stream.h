#pragma once
// A source table's live rows streamed to the writer in primary-key order
// (ties in source order), read from the source database as they are written
// so that no table is ever held whole.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/database/database.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/keys/index_keyer.h"
#include "jet/writer/database_writer.h"

namespace jet {

// The key a table's rows are ordered by, over the source definition.
struct RowOrder {
    keys::IndexKeyer keyer;
    std::string name;  // the index, for messages
};

// The primary key of `def` under `sort`, if it has one.
std::optional<RowOrder> PrimaryKeyOrder(const TableDef& def, keys::SortOrder sort);

class SourceTableStream final : public RowStream {
public:
    // `db`, `codes` must outlive the stream; `source` is the table's
    // definition as read from `db`.
    SourceTableStream(Database& db, TableDef source, std::optional<RowOrder> order, const keys::IdeographCodes& codes,
                      SortSpace space);

    size_t RowCount() override;
    // Rows in key order. Source rows usually are in that order already: one
    // pass over the key columns shows it and the rows then follow in one
    // scan. Otherwise the (key, row pointer) pairs are sorted, spilling to
    // disk beyond the budget, and each row is fetched where it lies.
    void ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) override;

private:
    bool InKeyOrder();
    void Key(RowCursor& cursor, std::vector<Value>& values, Bytes& key) const;

    Database& db_;
    TableDef source_;
    std::optional<RowOrder> order_;
    const keys::IdeographCodes& codes_;
    SortSpace space_;
    std::optional<size_t> rowCount_;
};

}  // namespace jet
