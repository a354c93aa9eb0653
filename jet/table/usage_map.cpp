/*
 * Decodes a usage-map record into an ascending list of page numbers. ReadUsageMap copies the
 * record off its host page and branches on its first byte: an inline map has its bitmap in the
 * record, a reference map points to bitmap pages that each cover one window of the file. Both feed
 * AddBits, which appends to the shared UsageMap. Windows are visited from low to high, and
 * Contains depends on the resulting order.
 */
#include "jet/table/usage_map.h"

#include <algorithm>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/usage_map.h"
#include "jet/io/damage.h"
#include "jet/table/data_page_rows.h"

namespace jet {
namespace {

// Bits count from the lowest of each byte: with firstPage 8, a value of 0x05 in byte 1 yields
// pages 16 and 18. Pages only rise, so the first one past the end stops the scan; firstPastEnd
// keeps the earliest such page across calls.
void AddBits(std::span<const uint8_t> bitmap, uint64_t firstPage, PageNumber pageCount, UsageMap& map) {
    for (size_t i = 0; i < bitmap.size(); ++i) {
        if (bitmap[i] == 0) continue;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((bitmap[i] & (1u << bit)) == 0) continue;
            // Computed in 64 bits so that a start page near the 32-bit limit cannot wrap round to
            // a small number that looks like an existing page.
            const uint64_t page = firstPage + 8 * uint64_t{i} + bit;
            if (page >= pageCount) {
                if (map.firstPastEnd == 0) map.firstPastEnd = static_cast<PageNumber>(std::min<uint64_t>(page, 0xFFFFFFFFu));
                return;
            }
            map.pages.push_back(static_cast<PageNumber>(page));
        }
    }
}

}  // namespace

// Binary search needs the ascending order that ReadUsageMap produces; code that fills pages by
// other means must keep it sorted.
bool UsageMap::Contains(PageNumber p) const { return std::binary_search(pages.begin(), pages.end(), p); }

UsageMap ReadUsageMap(PageSource& pages, const Format& format, RowPointer where, const std::string& objectName) {
    UsageMap map;
    if (where.IsZero()) return map;
    const std::string file = pages.DisplayName();
    const std::string object = objectName.empty() ? "页面使用表" : objectName + "的页面使用表";
    if (where.page >= pages.PageCount()) {
        ThrowDamaged(file, object, where.page, "页面使用表指针指向文件之外");
    }
    // Copy the record: reading a reference map's bitmap pages replaces the host page.
    Bytes record;
    {
        const auto host = pages.Page(where.page);
        if (host[0] != data_page::kPageType) ThrowDamaged(file, object, where.page, "页面使用表所在页不是数据页");
        const RowSlot slot = ReadRowSlotForContent(host, format, where.row, file, object, where.page);
        if (slot.deleted) ThrowDamaged(file, object, where.page, "页面使用表所在行已被删除");
        record.assign(host.begin() + slot.start, host.begin() + slot.end);
    }
    // Must come before the type byte is read, since a row may have zero length.
    if (record.empty()) ThrowDamaged(file, object, where.page, "页面使用表为空");
    const PageNumber pageCount = pages.PageCount();
    if (record[0] == usage_map::kInline) {
        if (record.size() < usage_map::kInlineBitmap) ThrowDamaged(file, object, where.page, "页面使用表太短");
        const uint32_t start = Le32(record, usage_map::kInlineStartPage);
        AddBits(std::span<const uint8_t>(record).subspan(usage_map::kInlineBitmap), start, pageCount, map);
    } else if (record[0] == usage_map::kReference) {
        map.isReference = true;
        const uint64_t pagesPerMap = (pages.PageSize() - usage_map::kBitmapPageData) * 8;
        // One type byte, then four bytes per pointer; a leftover of fewer than four bytes is
        // ignored.
        const size_t pointers = (record.size() - 1) / 4;
        for (size_t j = 0; j < pointers; ++j) {
            const uint32_t bitmapPage = Le32(record, usage_map::kReferenceFirstPointer + 4 * j);
            // An absent window adds no pages, but its slot still counts, so later pointers keep
            // their page ranges.
            if (bitmapPage == 0) continue;
            // With 32736 pages per window, a file of 40000 pages uses windows 0 and 1; window 2
            // starts at page 65472 and is only probed for a set bit.
            if (j * pagesPerMap >= pageCount) {
                // Covers only pages past the end of the file: a set bit there
                // names a missing page; a bitmap page that is itself gone tells nothing.
                if (bitmapPage >= pageCount || map.firstPastEnd != 0) break;
                const auto beyond = pages.Page(bitmapPage);
                if (beyond[0] == usage_map::kBitmapPageType)
                    AddBits(beyond.subspan(usage_map::kBitmapPageData), j * pagesPerMap, pageCount, map);
                break;
            }
            // Inside the file's range a missing bitmap page is an error, since skipping it would
            // silently lose pages from the map.
            if (bitmapPage >= pageCount) ThrowDamaged(file, object, bitmapPage, "位图页不在文件中");
            const auto bitmap = pages.Page(bitmapPage);
            if (bitmap[0] != usage_map::kBitmapPageType) ThrowDamaged(file, object, bitmapPage, "不是页面位图页");
            AddBits(bitmap.subspan(usage_map::kBitmapPageData), j * pagesPerMap, pageCount, map);
        }
    } else {
        ThrowDamaged(file, object, where.page, "未知的页面使用表类型 " + std::to_string(record[0]));
    }
    return map;
}

UsageMap ReadGlobalFreeMap(PageSource& pages, const Format& format) {
    return ReadUsageMap(pages, format, RowPointer{1, 0}, "数据库");
}

}  // namespace jet
