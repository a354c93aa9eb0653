#pragma once
// Storing memo and OLE values out of the row: one LVAL row, or a chain of
// LVAL rows (whole pages, then a last partial row). Single rows and chain
// ends of a column share its LVAL pages.
// Values stored in the row itself need no pages; their descriptor comes from
// InlineLongValue.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/io/page_sink.h"
#include "jet/table/data_page_writer.h"
#include "jet/rows/long_value_reader.h"

namespace jet {

// Longest value Access keeps in the row, and longest kept as one LVAL row, as
// measured by writing through Access 2007 and later (the Jet 4 corpus files
// agree: values in the row up to 63 bytes, on one row up to 3756).
inline constexpr size_t kMaxInlineLongValue = 64;
inline constexpr size_t kMaxSingleRowLongValue = 3816;
// Data bytes per chain row (the row adds a 4-byte next pointer).
inline constexpr size_t kChainChunkData = 4072;

// The row's var-area field for a value kept in the row: descriptor + data.
Bytes InlineLongValue(std::span<const uint8_t> data);

// The form the writer uses for `length` bytes when it may not stay in the row.
LongValueForm OutOfRowFormFor(size_t length);

class LongValueWriter {
public:
    LongValueWriter(PageSink& sink, PageAllocator& pages);

    // Writes the value out of the row in `form` (SinglePage or Chain) for the
    // column `columnKey` and returns its 12-byte descriptor. Throws
    // Error(InvalidArgument) for a value longer than a descriptor can state.
    Bytes Store(uint64_t columnKey, std::span<const uint8_t> data, LongValueForm form);

    // Writes every page still open. Call once, after the last value.
    void Finish();

    // The LVAL pages of a column (owned map) and those with room left (free
    // map: the pages still open at the end).
    std::vector<PageNumber> PagesOf(uint64_t columnKey) const;
    std::vector<PageNumber> PagesWithRoomOf(uint64_t columnKey) const;

private:
    struct OpenPage {
        PageNumber number;
        DataPageWriter page;
    };
    // Pages of a column that may still take single-row values.
    static constexpr size_t kOpenPagesPerColumn = 4;
    struct Column {
        std::vector<PageNumber> pages;
        std::vector<OpenPage> open;
    };

    Bytes StoreSingle(Column& column, std::span<const uint8_t> data);
    Bytes StoreChain(Column& column, std::span<const uint8_t> data);
    // Adds a row to the first of the column's open pages it fits on (a fresh
    // page when none has room).
    RowPointer AddShared(Column& column, std::span<const uint8_t> row);

    PageSink& sink_;
    PageAllocator& pages_;
    std::map<uint64_t, Column> columns_;
    // Reused for every whole chain page: its writer, one chunk row, the finished page.
    DataPageWriter chainPage_;
    Bytes chunk_;
    Bytes finished_;
};

}  // namespace jet
