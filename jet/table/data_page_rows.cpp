/*
 * Turns a row number into a byte range on a data page by way of the page's table of 2-byte
 * offsets. Each lookup checks the row count first, then the row number, then the extent. The plain
 * lookup tolerates a bad extent on a deleted row and marks it; the stricter one is built on top of
 * it and turns that mark into an error.
 */
#include "jet/table/data_page_rows.h"

#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/io/damage.h"

namespace jet {

uint16_t RowSlotCount(std::span<const uint8_t> page, const Format& format, const std::string& file,
                      const std::string& object, PageNumber pageNumber) {
    const size_t countAt = data_page::RowCountOffset(format.version);
    const uint16_t count = Le16(page, countAt);
    // A table that ends exactly at the page end still passes.
    if (data_page::RowTableOffset(format.version) + 2 * size_t{count} > page.size()) {
        ThrowDamaged(file, object, pageNumber, "行数 " + std::to_string(count) + " 超出页面");
    }
    return count;
}

RowSlot ReadRowSlot(std::span<const uint8_t> page, const Format& format, uint16_t row, const std::string& file,
                    const std::string& object, PageNumber pageNumber) {
    const uint16_t count = RowSlotCount(page, format, file, object, pageNumber);
    if (row >= count) {
        ThrowDamaged(file, object, pageNumber,
                     "引用的第 " + std::to_string(row) + " 行不存在（该页只有 " + std::to_string(count) + " 行）");
    }
    const size_t table = data_page::RowTableOffset(format.version);
    const uint16_t entry = Le16(page, table + 2 * size_t{row});
    RowSlot slot;
    slot.deleted = (entry & data_page::kRowDeleted) != 0;
    slot.overflow = (entry & data_page::kRowOverflow) != 0;
    slot.start = static_cast<uint16_t>(entry & data_page::kRowOffsetMask);
    // Rows are stacked downward, so the previous slot's start is this row's end. On a 4096-byte
    // page with starts 4000 and 3900, row 0 is 4000–4096 and row 1 is 3900–4000. The neighbour's
    // flag bits must be masked off or they would distort the end.
    slot.end = row == 0 ? static_cast<uint16_t>(page.size())
                        : static_cast<uint16_t>(Le16(page, table + 2 * size_t{row - 1u}) & data_page::kRowOffsetMask);
    const size_t tableEnd = table + 2 * size_t{count};
    // Equal start and end is accepted as an empty row. A start inside the offset table is not,
    // because row bytes would overlap the slots.
    const bool valid = slot.start >= tableEnd && slot.end <= page.size() && slot.start <= slot.end;
    if (!valid && slot.deleted) {
        // A deleted row is skipped by scans; a bogus extent must not stop them.
        slot.extentValid = false;
        slot.start = 0;
        slot.end = 0;
        return slot;
    }
    if (!valid) {
        ThrowDamaged(file, object, pageNumber,
                     "第 " + std::to_string(row) + " 行的偏移量 " + std::to_string(slot.start) + "–" +
                         std::to_string(slot.end) + " 超出页面");
    }
    return slot;
}

RowSlot ReadRowSlotForContent(std::span<const uint8_t> page, const Format& format, uint16_t row,
                              const std::string& file, const std::string& object, PageNumber pageNumber) {
    const RowSlot slot = ReadRowSlot(page, format, row, file, object, pageNumber);
    // ReadRowSlot has already thrown for a live row, so only a deleted one can arrive here with
    // extentValid false.
    if (!slot.extentValid) {
        ThrowDamaged(file, object, pageNumber, "第 " + std::to_string(row) + " 行的偏移量超出页面");
    }
    return slot;
}

}  // namespace jet
