#include "jet/rows/long_value_writer.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/long_value_page.h"

namespace jet {
namespace {

Bytes Descriptor(size_t length, uint8_t formFlag, RowPointer where) {
    if (length > long_value::kMaxLength) throw Error(ErrorKind::InvalidArgument, "长值超过 1 GB，无法写入");
    Bytes d(long_value::kDescriptorSize, 0);
    PutLe32(d, long_value::kLength, static_cast<uint32_t>(length) | (uint32_t{formFlag} << 24));
    PutLe32(d, long_value::kPointer, where.Stored());
    return d;
}

}  // namespace

Bytes InlineLongValue(std::span<const uint8_t> data) {
    Bytes field = Descriptor(data.size(), long_value::kInlineFlag, {});
    field.insert(field.end(), data.begin(), data.end());
    return field;
}

LongValueForm OutOfRowFormFor(size_t length) {
    return length <= kMaxSingleRowLongValue ? LongValueForm::SinglePage : LongValueForm::Chain;
}

LongValueWriter::LongValueWriter(PageSink& sink, PageAllocator& pages)
    : sink_(sink), pages_(pages), chainPage_(sink.PageSize(), DataPageWriter::LongValueOwner()) {}

Bytes LongValueWriter::Store(uint64_t columnKey, std::span<const uint8_t> data, LongValueForm form) {
    Column& column = columns_[columnKey];
    if (form == LongValueForm::SinglePage && data.size() <= kMaxSingleRowLongValue) return StoreSingle(column, data);
    return StoreChain(column, data);
}

Bytes LongValueWriter::StoreSingle(Column& column, std::span<const uint8_t> data) {
    return Descriptor(data.size(), long_value::kSinglePageFlag, AddShared(column, data));
}

RowPointer LongValueWriter::AddShared(Column& column, std::span<const uint8_t> row) {
    if (column.open && !column.open->page.Fits(row.size())) {
        sink_.WritePage(column.open->number, column.open->page.Finish());
        column.open.reset();
    }
    if (!column.open) {
        column.open.emplace(OpenPage{pages_.Allocate(), DataPageWriter(sink_.PageSize(), DataPageWriter::LongValueOwner())});
        column.pages.push_back(column.open->number);
    }
    return RowPointer{column.open->number, column.open->page.Add(row)};
}

Bytes LongValueWriter::StoreChain(Column& column, std::span<const uint8_t> data) {
    // Whole chunks fill pages of their own; the last, partial chunk shares
    // the column's open page like a single-row value.
    const size_t fullChunks = data.size() / kChainChunkData;
    const size_t tail = data.size() % kChainChunkData;
    const auto chunk = [&](size_t i, RowPointer next) -> const Bytes& {
        const size_t begin = i * kChainChunkData;
        const size_t end = std::min(data.size(), begin + kChainChunkData);
        chunk_.assign(long_value::kChunkHeader, 0);
        PutLe32(chunk_, 0, next.Stored());
        chunk_.insert(chunk_.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                      data.begin() + static_cast<std::ptrdiff_t>(end));
        return chunk_;
    };
    const PageNumber first = pages_.AllocateRun(static_cast<PageNumber>(fullChunks));
    RowPointer tailRow{};
    if (tail > 0 || fullChunks == 0) tailRow = AddShared(column, chunk(fullChunks, {}));
    for (size_t i = 0; i < fullChunks; ++i) {
        const bool last = i + 1 == fullChunks;
        const RowPointer next = last ? tailRow : RowPointer{first + static_cast<PageNumber>(i + 1), 0};
        chainPage_.Reset();
        chainPage_.Add(chunk(i, next));
        chainPage_.FinishInto(finished_);
        const PageNumber number = first + static_cast<PageNumber>(i);
        sink_.WritePage(number, finished_);
        column.pages.push_back(number);
    }
    return Descriptor(data.size(), 0x00, fullChunks > 0 ? RowPointer{first, 0} : tailRow);
}

void LongValueWriter::Finish() {
    for (auto& [key, column] : columns_) {
        if (!column.open) continue;
        sink_.WritePage(column.open->number, column.open->page.Finish());
    }
}

std::vector<PageNumber> LongValueWriter::PagesOf(uint64_t columnKey) const {
    const auto it = columns_.find(columnKey);
    return it == columns_.end() ? std::vector<PageNumber>{} : it->second.pages;
}

std::vector<PageNumber> LongValueWriter::PagesWithRoomOf(uint64_t columnKey) const {
    const auto it = columns_.find(columnKey);
    if (it == columns_.end() || !it->second.open) return {};
    return {it->second.open->number};
}

}  // namespace jet
