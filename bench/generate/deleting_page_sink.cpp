/*
 * Rewrites pages on their way to another sink: definition pages get the live row count, and data
 * pages get delete marks on the planned row slots. A per-table cursor runs on from page to page,
 * so a table's data pages must arrive in row order; Finish compares each cursor with its plan
 * before it lets the inner sink finish.
 */
#include "bench/generate/deleting_page_sink.h"

#include <algorithm>
#include <string>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/tdef.h"

namespace jet::bench {
namespace {

constexpr uint16_t kDeletedSlot = data_page::kRowDeleted | data_page::kRowOverflow;

}  // namespace

DeletingPageSink::DeletingPageSink(std::unique_ptr<PageSink> inner, std::vector<TableDeletions> tables)
    : inner_(std::move(inner)) {
    for (TableDeletions& t : tables) {
        Progress p;
        // Counted before the next line moves the bits away.
        p.live = static_cast<uint32_t>(std::count(t.deleted.begin(), t.deleted.end(), false));
        p.deleted = std::move(t.deleted);
        tables_.emplace(t.tdefPage, std::move(p));
    }
}

void DeletingPageSink::WritePage(PageNumber number, std::span<const uint8_t> data) {
    // Too short to hold a row table, so the page goes through unchanged.
    if (data.size() < data_page::RowTableOffset(JetVersion::Jet4)) {
        inner_->WritePage(number, data);
        return;
    }
    // The input is read-only, so marks go into a copy whose buffer is reused.
    page_.assign(data.begin(), data.end());
    const std::span<uint8_t> page(page_);
    if (page[0] == tdef::kPageType) {
        if (const auto t = tables_.find(number); t != tables_.end())
            PutLe32(page, tdef::kJet4.rowCount, t->second.live);
    } else if (page[0] == data_page::kPageType) {
        if (const auto t = tables_.find(Le32(page, data_page::kOwner)); t != tables_.end()) {
            Progress& p = t->second;
            const uint16_t rows = Le16(page, data_page::RowCountOffset(JetVersion::Jet4));
            for (uint16_t slot = 0; slot < rows; ++slot) {
                const size_t at = data_page::RowTableOffset(JetVersion::Jet4) + 2u * slot;
                // nextRow carries on from the last page: if a table's first data page held 120
                // slots, slot 0 of its next one is row 120.
                if (p.nextRow >= p.deleted.size())
                    throw Error(ErrorKind::Damaged, "data page " + std::to_string(number) + " holds more rows than planned");
                // Jet marks a deleted slot with the overflow bit as well, and
                // some readers look only at that one.
                if (p.deleted[p.nextRow++])
                    PutLe16(page, at, static_cast<uint16_t>(Le16(page, at) | kDeletedSlot));
            }
        }
    }
    inner_->WritePage(number, page);
}

void DeletingPageSink::Finish() {
    for (const auto& [tdefPage, p] : tables_)
        if (p.nextRow != p.deleted.size())
            throw Error(ErrorKind::Damaged, "table at page " + std::to_string(tdefPage) + ": " +
                                                std::to_string(p.nextRow) + " row slots written, " +
                                                std::to_string(p.deleted.size()) + " planned");
    inner_->Finish();
}

}  // namespace jet::bench
