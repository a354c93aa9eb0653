/*
 * Stores long column values outside their row and builds the descriptor that the row keeps in
 * their place. Store sends a value either to a page shared with other values of the same column or
 * to a chain of pages holding one chunk each. Shared pages stay in memory until they are pushed
 * out of the column's small window or Finish writes them, while chain pages go to the sink at
 * once. Both paths record page numbers per column, which PagesOf and PagesWithRoomOf report
 * afterwards.
 */
#include "jet/rows/long_value_writer.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/long_value_page.h"

namespace jet {
namespace {

// Chains carry a nonzero stamp in the descriptor and on their first page, as Jet's do.
constexpr uint32_t kChainStampValue = 0x01BD742E;

// The length and the form flag share one 32-bit word, the flag in its top byte, so the limit is
// checked before the length is narrowed.
Bytes Descriptor(size_t length, uint8_t formFlag, RowPointer where, uint32_t stamp = 0) {
    if (length > long_value::kMaxLength) throw Error(ErrorKind::InvalidArgument, "长值超过 1 GB，无法写入");
    Bytes d(long_value::kDescriptorSize, 0);
    PutLe32(d, long_value::kLength, static_cast<uint32_t>(length) | (uint32_t{formFlag} << 24));
    PutLe32(d, long_value::kPointer, where.Stored());
    PutLe32(d, long_value::kChainStamp, stamp);
    return d;
}

}  // namespace

Bytes InlineLongValue(std::span<const uint8_t> data) {
    Bytes field = Descriptor(data.size(), long_value::kInlineFlag, {});
    field.insert(field.end(), data.begin(), data.end());
    return field;
}

// The limit is inclusive: 3816 bytes still make a single row, 3817 make a chain.
LongValueForm OutOfRowFormFor(size_t length) {
    return length <= kMaxSingleRowLongValue ? LongValueForm::SinglePage : LongValueForm::Chain;
}

// The sink and the allocator are held by reference and must outlive the writer.
LongValueWriter::LongValueWriter(PageSink& sink, PageAllocator& pages)
    : sink_(sink), pages_(pages), chainPage_(sink.PageSize(), DataPageWriter::LongValueOwner()) {}

Bytes LongValueWriter::Store(uint64_t columnKey, std::span<const uint8_t> data, LongValueForm form) {
    Column& column = columns_[columnKey];
    // A SinglePage request over the limit is not refused; it falls through to a chain.
    if (form == LongValueForm::SinglePage && data.size() <= kMaxSingleRowLongValue) return StoreSingle(column, data);
    return StoreChain(column, data);
}

Bytes LongValueWriter::StoreSingle(Column& column, std::span<const uint8_t> data) {
    return Descriptor(data.size(), long_value::kSinglePageFlag, AddShared(column, data));
}

RowPointer LongValueWriter::AddShared(Column& column, std::span<const uint8_t> row) {
    // First fit among the column's last few pages with room, as Jet fills
    // pages its free map lists before it takes a new one; a page leaves the
    // window, written, when it is the fullest and a new page needs its place.
    auto fit = std::find_if(column.open.begin(), column.open.end(),
                            [&](const OpenPage& p) { return p.page.Fits(row.size()); });
    if (fit == column.open.end()) {
        if (column.open.size() == kOpenPagesPerColumn) {
            const auto fullest = std::min_element(column.open.begin(), column.open.end(),
                [](const OpenPage& a, const OpenPage& b) { return a.page.FreeSpace() < b.page.FreeSpace(); });
            // Written before the erase destroys its contents. The number stays in column.pages, so
            // the column still owns the page.
            sink_.WritePage(fullest->number, fullest->page.Finish());
            column.open.erase(fullest);
        }
        column.open.push_back(OpenPage{pages_.Allocate(), DataPageWriter(sink_.PageSize(), DataPageWriter::LongValueOwner())});
        column.pages.push_back(column.open.back().number);
        // push_back may have moved the elements, so the old iterator cannot be used.
        fit = column.open.end() - 1;
    }
    return RowPointer{fit->number, fit->page.Add(row)};
}

Bytes LongValueWriter::StoreChain(Column& column, std::span<const uint8_t> data) {
    // Every chunk, the last one too, on a page of its own; pages ascending.
    const size_t chunks = std::max<size_t>(1, (data.size() + kChainChunkData - 1) / kChainChunkData);
    // An empty value still takes one page; 10000 bytes take three, holding 4072, 4072 and 1856.
    // Reserving the run up front lets each chunk name its successor before that page is written.
    const PageNumber first = pages_.AllocateRun(static_cast<PageNumber>(chunks));
    for (size_t i = 0; i < chunks; ++i) {
        const size_t begin = i * kChainChunkData;
        const size_t end = std::min(data.size(), begin + kChainChunkData);
        // Row 0 is enough because each chain page holds a single row; the default pointer marks
        // the last chunk.
        const RowPointer next = i + 1 < chunks ? RowPointer{first + static_cast<PageNumber>(i + 1), 0} : RowPointer{};
        chunk_.assign(long_value::kChunkHeader, 0);
        PutLe32(chunk_, 0, next.Stored());
        chunk_.insert(chunk_.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                      data.begin() + static_cast<std::ptrdiff_t>(end));
        chainPage_.Reset();
        if (i == 0) chainPage_.SetChainStamp(kChainStampValue);
        chainPage_.Add(chunk_);
        chainPage_.FinishInto(finished_);
        const PageNumber number = first + static_cast<PageNumber>(i);
        sink_.WritePage(number, finished_);
        column.pages.push_back(number);
    }
    return Descriptor(data.size(), 0x00, RowPointer{first, 0}, kChainStampValue);
}

// The open lists are left in place, so PagesWithRoomOf still answers afterwards.
void LongValueWriter::Finish() {
    for (auto& [key, column] : columns_)
        for (const OpenPage& open : column.open) sink_.WritePage(open.number, open.page.Finish());
}

std::vector<PageNumber> LongValueWriter::PagesOf(uint64_t columnKey) const {
    const auto it = columns_.find(columnKey);
    return it == columns_.end() ? std::vector<PageNumber>{} : it->second.pages;
}

// Pages pushed out of the window are not listed, even if some bytes on them are free.
std::vector<PageNumber> LongValueWriter::PagesWithRoomOf(uint64_t columnKey) const {
    const auto it = columns_.find(columnKey);
    if (it == columns_.end()) return {};
    std::vector<PageNumber> withRoom;
    for (const OpenPage& open : it->second.open) withRoom.push_back(open.number);
    std::sort(withRoom.begin(), withRoom.end());
    return withRoom;
}

}  // namespace jet
