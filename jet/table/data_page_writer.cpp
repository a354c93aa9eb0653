#include "jet/table/data_page_writer.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"

namespace jet {
namespace {
constexpr size_t kRowTable = data_page::RowTableOffset(JetVersion::Jet4);
constexpr size_t kRowCount = data_page::RowCountOffset(JetVersion::Jet4);
}  // namespace

DataPageWriter::DataPageWriter(size_t pageSize, uint32_t owner)
    : pageSize_(pageSize), owner_(owner), page_(pageSize, 0), lowest_(pageSize) {}

// The gap between the slots needed so far and the lowest row byte. Fits() keeps the two from
// crossing.
size_t DataPageWriter::FreeSpace() const { return lowest_ - (kRowTable + 2 * rowStarts_.size()); }

bool DataPageWriter::Fits(size_t length) const {
    // The 2 pays for the new row's own slot: with 10 bytes free, a row of 8 fits and one of 9 does
    // not.
    return rowStarts_.size() < data_page::kMaxRowsPerPage && length + 2 <= FreeSpace();
}

uint8_t DataPageWriter::Add(std::span<const uint8_t> row, bool deleted) {
    if (!Fits(row.size())) throw Error(ErrorKind::InvalidArgument, "数据页空间不足，无法写入记录");
    lowest_ -= row.size();
    std::copy(row.begin(), row.end(), page_.begin() + static_cast<std::ptrdiff_t>(lowest_));
    // Jet flags a deleted slot as overflowing too, and some readers look only at that bit.
    const uint16_t flags = deleted ? data_page::kRowDeleted | data_page::kRowOverflow : 0;
    rowStarts_.push_back(static_cast<uint16_t>(lowest_ | flags));
    return static_cast<uint8_t>(rowStarts_.size() - 1);
}

Bytes DataPageWriter::Finish() const {
    Bytes page;
    FinishInto(page);
    return page;
}

void DataPageWriter::Reset() {
    // Only the rows' bytes were written into page_; the header is stamped on copies.
    std::fill(page_.begin() + static_cast<std::ptrdiff_t>(lowest_), page_.end(), uint8_t{0});
    rowStarts_.clear();
    lowest_ = pageSize_;
    chainStamp_ = 0;
}

void DataPageWriter::FinishInto(Bytes& page) const {
    // Copying the whole page first sets the size and overwrites whatever a reused buffer held.
    page.assign(page_.begin(), page_.end());
    page[0] = data_page::kPageType;
    page[1] = 0x01;
    PutLe16(page, data_page::kFreeSpace, static_cast<uint16_t>(FreeSpace()));
    PutLe32(page, data_page::kOwner, owner_);
    PutLe32(page, data_page::kChainStamp, chainStamp_);
    PutLe16(page, kRowCount, static_cast<uint16_t>(rowStarts_.size()));
    for (size_t i = 0; i < rowStarts_.size(); ++i) PutLe16(page, kRowTable + 2 * i, rowStarts_[i]);
}

// Reading the tag with Le32 yields the number that PutLe32 stores as the same four bytes.
uint32_t DataPageWriter::LongValueOwner() { return Le32(long_value::kOwnerTag, 0); }

// Leaves room for one slot, matching what Fits() accepts on an empty page.
size_t DataPageWriter::MaxRowOnEmptyPage(size_t pageSize) { return pageSize - kRowTable - 2; }

}  // namespace jet
