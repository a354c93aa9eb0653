#include "jet/repair/unwritable_rows.h"

#include "jet/core/error.h"
#include "jet/io/page_sink.h"
#include "jet/rows/long_value_writer.h"
#include "jet/rows/row_writer.h"
#include "jet/table/tdef_writer.h"

namespace jet::repair {
namespace {

// Takes the long values the trial packing stores and keeps none of them.
class DiscardingSink final : public PageSink {
public:
    size_t PageSize() const noexcept override { return kJet4PageSize; }
    PageNumber PageCount() const noexcept override { return 0; }
    void WritePage(PageNumber, std::span<const uint8_t>) override {}
    void Finish() override {}
};

TableDef Planned(TableDef def) {
    PlanColumnStorage(def);
    return def;
}

}  // namespace

struct RowPackingTrial::Writer {
    explicit Writer(const TableDef& written) : def(Planned(written)), longValues(sink, pages), rows(def, longValues, 1) {}
    TableDef def;
    DiscardingSink sink;
    PageAllocator pages{1};
    LongValueWriter longValues;
    RowWriter rows;
};

RowPackingTrial::RowPackingTrial(const TableDef& written) : writer_(std::make_unique<Writer>(written)) {}
RowPackingTrial::~RowPackingTrial() = default;

std::optional<std::string> RowPackingTrial::Refusal(const std::vector<Value>& row) {
    try {
        writer_->rows.Pack(row);
    } catch (const Error& e) {
        if (e.Kind() != ErrorKind::InvalidArgument) throw;
        return e.what();
    }
    return std::nullopt;
}

std::vector<UnwritableRow> FindUnwritableRows(const TableModel& table) {
    std::vector<UnwritableRow> found;
    if (table.stream || table.rows.empty()) return found;
    RowPackingTrial trial(table.definition);
    for (size_t r = 0; r < table.rows.size(); ++r)
        if (std::optional<std::string> refusal = trial.Refusal(table.rows[r])) found.push_back({r, std::move(*refusal)});
    return found;
}

}  // namespace jet::repair
