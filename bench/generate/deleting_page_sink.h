#pragma once
// A page sink that ages a freshly written database: rows chosen in advance
// are marked deleted on their data pages as the writer hands the pages over,
// and each table's stored row count is set to its live rows. The deleted
// rows keep their bytes, their long values and their index entries, as Jet
// leaves them until the next compaction.
//
// It relies on the writer placing a table's rows on its data pages in model
// order, one slot after another, each data page written once; Finish()
// refuses the output when the slots seen do not add up to the rows planned.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "jet/io/page_sink.h"

namespace jet::bench {

struct TableDeletions {
    PageNumber tdefPage = 0;
    std::vector<bool> deleted;  // by row in model order
};

class DeletingPageSink final : public PageSink {
public:
    DeletingPageSink(std::unique_ptr<PageSink> inner, std::vector<TableDeletions> tables);

    size_t PageSize() const noexcept override { return inner_->PageSize(); }
    PageNumber PageCount() const noexcept override { return inner_->PageCount(); }
    void WritePage(PageNumber number, std::span<const uint8_t> data) override;
    void Finish() override;

private:
    struct Progress {
        std::vector<bool> deleted;
        uint32_t live = 0;
        size_t nextRow = 0;
    };
    std::unique_ptr<PageSink> inner_;
    std::map<PageNumber, Progress> tables_;  // by definition page
    std::vector<uint8_t> page_;
};

}  // namespace jet::bench
