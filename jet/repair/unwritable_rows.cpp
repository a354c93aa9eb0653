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

}  // namespace

std::vector<UnwritableRow> FindUnwritableRows(const TableModel& table) {
    std::vector<UnwritableRow> found;
    if (table.stream || table.rows.empty()) return found;
    TableDef def = table.definition;
    PlanColumnStorage(def);
    DiscardingSink sink;
    PageAllocator pages(1);
    LongValueWriter longValues(sink, pages);
    RowWriter writer(def, longValues, 1);
    for (size_t r = 0; r < table.rows.size(); ++r) {
        try {
            writer.Pack(table.rows[r]);
        } catch (const Error& e) {
            if (e.Kind() != ErrorKind::InvalidArgument) throw;
            found.push_back({r, e.what()});
        }
    }
    return found;
}

}  // namespace jet::repair
