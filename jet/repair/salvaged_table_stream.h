#pragma once
// A salvaged table streamed to the writer instead of held: its rows are
// read again from the source page by page, exactly as the salvage first read
// them, leaving out the rows repair set aside, and handed on in primary-key
// order (ties in source order), so that repairing a large table costs what
// compacting it does.
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "jet/check/long_value_owners.h"
#include "jet/database/database.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/rebuild/source_table_stream.h"
#include "jet/writer/database_writer.h"

namespace jet::repair {

class SalvagedTableStream final : public RowStream {
public:
    // The live rows on `pages` (ascending) of `source` as check::SalvageTable
    // reads them with `owners`, but those at `leftOut`; `rows` of them.
    // `db` must outlive the stream.
    SalvagedTableStream(Database& db, TableDef source, std::vector<PageNumber> pages,
                        std::shared_ptr<const check::LongValueOwners> owners, std::set<RowPointer> leftOut, size_t rows,
                        SortSpace space);

    // Each row still in the stream with where it lies, in source order.
    void ForEachSourceRow(const std::function<void(RowPointer, const std::vector<Value>&)>& visit);
    // Takes the row at `at` out of the stream (it is one of its rows).
    void LeaveOut(RowPointer at);
    // The order rows are written in: `order` over the written definition,
    // `inOrder` when the rows are known to follow it already.
    void OrderBy(std::optional<RowOrder> order, const keys::IdeographCodes& codes, bool inOrder);

    size_t RowCount() override { return rows_; }
    void ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) override;

private:
    void ReadPage(PageNumber page, const std::function<void(RowPointer, std::vector<Value>&&)>& visit);

    Database& db_;
    TableDef source_;
    std::vector<PageNumber> pages_;
    std::shared_ptr<const check::LongValueOwners> owners_;
    std::set<RowPointer> leftOut_;
    size_t rows_;
    SortSpace space_;
    std::optional<RowOrder> order_;
    const keys::IdeographCodes* codes_ = nullptr;
    bool inOrder_ = true;
};

}  // namespace jet::repair
