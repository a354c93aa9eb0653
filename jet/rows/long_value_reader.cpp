/*
 * Turns a long value's in-row descriptor into the value's bytes. The descriptor's flags select
 * where the data lies: behind the descriptor itself, in one row of another page, or in rows linked
 * by pointers. ReadLongValue checks the descriptor's size before decoding it, and both out-of-row
 * forms fetch their rows through LongValueRow. Those rows are views into a page, so their bytes
 * are copied out before another page is requested.
 */
#include "jet/rows/long_value_reader.h"

#include <algorithm>
#include <set>

#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/io/damage.h"
#include "jet/table/data_page_rows.h"

namespace jet {
namespace {

namespace lv = long_value;

// The file's and the value's names for messages, built once per value.
class Where {
public:
    Where(PageSource& pages, const std::string& objectName)
        : file_(pages.DisplayName()), object_(objectName.empty() ? "长值（备注/OLE）" : objectName) {}

    [[noreturn]] void Fail(PageNumber page, const std::string& detail) const {
        ThrowDamaged(file_, object_, page, detail);
    }
    const std::string& File() const { return file_; }
    const std::string& Object() const { return object_; }

private:
    std::string file_;
    std::string object_;
};

// The bytes of an LVAL row, valid until the next page read.
std::span<const uint8_t> LongValueRow(PageSource& pages, const Format& format, RowPointer where, const Where& names) {
    // Tested before the page is requested: with a PageCount of 10, pages 1 to 9 pass, while 0 and
    // 10 fail.
    if (where.page == 0 || where.page >= pages.PageCount()) names.Fail(where.page, "长值（备注/OLE）指针指向文件之外");
    const auto page = pages.Page(where.page);
    if (page[0] != data_page::kPageType) names.Fail(where.page, "长值（备注/OLE）指向的页不是数据页");
    const RowSlot slot = ReadRowSlotForContent(page, format, where.row, names.File(), names.Object(), where.page);
    return page.subspan(slot.start, slot.end - slot.start);
}

}  // namespace

// Inline is tested first, so it wins if both flags are set; with neither set the value is a chain.
// The caller must have checked the field's size, since field[3] is read directly.
LongValueForm LongValueFormOf(std::span<const uint8_t> field) {
    const uint8_t flags = field[3];
    if ((flags & lv::kInlineFlag) != 0) return LongValueForm::Inline;
    if ((flags & lv::kSinglePageFlag) != 0) return LongValueForm::SinglePage;
    return LongValueForm::Chain;
}

uint32_t LongValueLength(std::span<const uint8_t> field) { return Le32(field, lv::kLength) & lv::kLengthMask; }

Bytes ReadLongValue(PageSource& pages, const Format& format, std::span<const uint8_t> field,
                    const std::string& objectName) {
    const Where names(pages, objectName);
    if (field.size() < lv::kDescriptorSize)
        names.Fail(0, "长值描述符只有 " + std::to_string(field.size()) + " 字节");
    const uint32_t length = LongValueLength(field);
    const RowPointer first = RowPointer::FromStored(Le32(field, lv::kPointer));
    switch (LongValueFormOf(field)) {
        case LongValueForm::Inline: {
            // The size check above keeps this subtraction from wrapping. A 20-byte field has 8
            // bytes behind its 12-byte descriptor, so length 8 passes and 9 fails.
            if (field.size() - lv::kDescriptorSize < length)
                names.Fail(0, "行内长值长度 " + std::to_string(length) + " 超出行");
            const auto data = field.subspan(lv::kDescriptorSize, length);
            return Bytes(data.begin(), data.end());
        }
        case LongValueForm::SinglePage: {
            const auto row = LongValueRow(pages, format, first, names);
            // Here the data starts at the row's first byte, without a chunk header. A longer row
            // is accepted and its surplus ignored.
            if (row.size() < length) {
                names.Fail(first.page, "长值长度 " + std::to_string(length) + " 超过其所在行（" +
                                           std::to_string(row.size()) + " 字节）");
            }
            return Bytes(row.begin(), row.begin() + length);
        }
        case LongValueForm::Chain: break;
    }
    // A chain can never hold more than the file's pages do; refuse before allocating.
    if (uint64_t{length} > uint64_t{pages.PageCount()} * pages.PageSize())
        names.Fail(first.page, "长值长度 " + std::to_string(length) + " 超过文件大小");
    // Room for the whole value up front, but not more than a sound chain
    // would quickly fill: a damaged length must not claim memory first.
    constexpr size_t kMaxReserve = size_t{16} << 20;
    Bytes value;
    // The cap is 16 MiB; a longer value still fits because the insertions below grow the buffer.
    value.reserve(std::min<size_t>(length, kMaxReserve));
    std::set<RowPointer> visited;
    RowPointer at = first;
    // The length ends the loop, so a zero-length chain returns empty without following its
    // pointer.
    while (value.size() < length) {
        if (at.IsZero()) {
            names.Fail(first.page, "长值链在 " + std::to_string(value.size()) + " 字节处提前结束（应有 " +
                                       std::to_string(length) + " 字节）");
        }
        // Rows are remembered rather than pages, so a chain may use several rows of one page. This
        // also stops a loop of rows that add no data.
        if (!visited.insert(at).second) names.Fail(at.page, "长值页链出现循环");
        const auto row = LongValueRow(pages, format, at, names);
        if (row.size() < lv::kChunkHeader) names.Fail(at.page, "长值链中的行太短");
        // With length 5000 and 4000 bytes collected, a row offering 2000 gives only 1000.
        const size_t take = std::min<size_t>(row.size() - lv::kChunkHeader, length - value.size());
        value.insert(value.end(), row.begin() + lv::kChunkHeader,
                     row.begin() + static_cast<std::ptrdiff_t>(lv::kChunkHeader + take));
        at = RowPointer::FromStored(Le32(row, 0));
    }
    return value;
}

}  // namespace jet
