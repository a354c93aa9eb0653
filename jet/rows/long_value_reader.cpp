#include "jet/rows/long_value_reader.h"

#include <set>

#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/long_value_page.h"
#include "jet/io/damage.h"
#include "jet/table/data_page_rows.h"

namespace jet {
namespace {

namespace lv = long_value;

// Copies the bytes of an LVAL row (they must survive the next page read).
Bytes ReadLongValueRow(PageSource& pages, const Format& format, RowPointer where, const std::string& file,
                       const std::string& object) {
    if (where.page == 0 || where.page >= pages.PageCount()) {
        ThrowDamaged(file, object, where.page, "长值（备注/OLE）指针指向文件之外");
    }
    const auto page = pages.Page(where.page);
    if (page[0] != data_page::kPageType) {
        ThrowDamaged(file, object, where.page, "长值（备注/OLE）指向的页不是数据页");
    }
    const RowSlot slot = ReadRowSlotForContent(page, format, where.row, file, object, where.page);
    return Bytes(page.begin() + slot.start, page.begin() + slot.end);
}

}  // namespace

LongValueForm LongValueFormOf(std::span<const uint8_t> field) {
    const uint8_t flags = field[3];
    if ((flags & lv::kInlineFlag) != 0) return LongValueForm::Inline;
    if ((flags & lv::kSinglePageFlag) != 0) return LongValueForm::SinglePage;
    return LongValueForm::Chain;
}

uint32_t LongValueLength(std::span<const uint8_t> field) { return Le32(field, lv::kLength) & lv::kLengthMask; }

Bytes ReadLongValue(PageSource& pages, const Format& format, std::span<const uint8_t> field,
                    const std::string& objectName) {
    const std::string file = pages.DisplayName();
    const std::string object = objectName.empty() ? "长值（备注/OLE）" : objectName;
    if (field.size() < lv::kDescriptorSize) {
        ThrowDamaged(file, object, 0, "长值描述符只有 " + std::to_string(field.size()) + " 字节");
    }
    const uint32_t length = LongValueLength(field);
    const RowPointer first = RowPointer::FromStored(Le32(field, lv::kPointer));
    switch (LongValueFormOf(field)) {
        case LongValueForm::Inline: {
            if (field.size() - lv::kDescriptorSize < length) {
                ThrowDamaged(file, object, 0, "行内长值长度 " + std::to_string(length) + " 超出行");
            }
            const auto data = field.subspan(lv::kDescriptorSize, length);
            return Bytes(data.begin(), data.end());
        }
        case LongValueForm::SinglePage: {
            Bytes row = ReadLongValueRow(pages, format, first, file, object);
            if (row.size() < length) {
                ThrowDamaged(file, object, first.page,
                             "长值长度 " + std::to_string(length) + " 超过其所在行（" + std::to_string(row.size()) +
                                 " 字节）");
            }
            row.resize(length);
            return row;
        }
        case LongValueForm::Chain: break;
    }
    // A chain can never hold more than the file's pages do; refuse before allocating.
    if (uint64_t{length} > uint64_t{pages.PageCount()} * pages.PageSize()) {
        ThrowDamaged(file, object, first.page, "长值长度 " + std::to_string(length) + " 超过文件大小");
    }
    Bytes value;
    std::set<RowPointer> visited;
    RowPointer at = first;
    while (value.size() < length) {
        if (at.IsZero()) {
            ThrowDamaged(file, object, first.page,
                         "长值链在 " + std::to_string(value.size()) + " 字节处提前结束（应有 " +
                             std::to_string(length) + " 字节）");
        }
        if (!visited.insert(at).second) ThrowDamaged(file, object, at.page, "长值页链出现循环");
        const Bytes row = ReadLongValueRow(pages, format, at, file, object);
        if (row.size() < lv::kChunkHeader) ThrowDamaged(file, object, at.page, "长值链中的行太短");
        const size_t take = std::min<size_t>(row.size() - lv::kChunkHeader, length - value.size());
        value.insert(value.end(), row.begin() + lv::kChunkHeader, row.begin() + static_cast<std::ptrdiff_t>(lv::kChunkHeader + take));
        at = RowPointer::FromStored(Le32(row, 0));
    }
    return value;
}

}  // namespace jet
