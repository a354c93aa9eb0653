/*
 * Encodes sets of page numbers as usage-map records, either inline with the bitmap in the record
 * or as a reference map with separate bitmap pages. The inline encoders share one path: choose a
 * start page, size the bitmap, create a zeroed record, set bits. Callers can use
 * InlineUsageMapSize first to decide between the two forms.
 */
#include "jet/table/usage_map_writer.h"

#include <algorithm>

#include "jet/core/error.h"
#include "jet/format/byte_order.h"
#include "jet/format/usage_map.h"

namespace jet {
namespace {

constexpr size_t kDefaultBitmap = usage_map::kDefaultBitmapJet4;

// Needs highest >= start. For start 800 and highest 5000, 4200 / 8 + 1 = 526 bytes, rounded up to
// 528; small ranges still get the default size.
size_t BitmapBytesFor(PageNumber start, PageNumber highest) {
    const size_t needed = (size_t{highest} - start) / 8 + 1;
    return std::max(kDefaultBitmap, (needed + 3) / 4 * 4);
}

Bytes MakeRecord(PageNumber start, size_t bitmapBytes, size_t maxRecord) {
    const size_t size = usage_map::kInlineBitmap + bitmapBytes;
    if (size > maxRecord)
        throw Error(ErrorKind::Unsupported, "使用映射覆盖的页范围过大（" + std::to_string(bitmapBytes * 8) + " 页）");
    Bytes record(size, 0);
    record[0] = usage_map::kInline;
    PutLe32(record, usage_map::kInlineStartPage, start);
    return record;
}

// Does no range check: page must lie within the bitmap the record was sized for. Setting a bit
// twice changes nothing, which is why duplicate pages are harmless.
void SetBit(Bytes& record, PageNumber start, PageNumber page) {
    const size_t bit = page - start;
    record[usage_map::kInlineBitmap + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

}  // namespace

Bytes EncodeInlineUsageMap(std::span<const PageNumber> pages, size_t maxRecord) {
    if (pages.empty()) return MakeRecord(0, kDefaultBitmap, maxRecord);
    const auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
    // The default 64 bytes cover pages 0 to 511, so a highest page of 511 keeps start 0. Pages 805
    // and 5000 start at 800.
    const PageNumber start = *hi < kDefaultBitmap * 8 ? 0 : (*lo & ~PageNumber{7});
    Bytes record = MakeRecord(start, BitmapBytesFor(start, *hi), maxRecord);
    for (PageNumber p : pages) SetBit(record, start, p);
    return record;
}

Bytes EncodeGlobalFreeMap(PageNumber pageCount, size_t maxRecord) {
    const PageNumber last = pageCount == 0 ? 0 : pageCount - 1;
    const size_t bitmapBytes = BitmapBytesFor(0, last);
    Bytes record = MakeRecord(0, bitmapBytes, maxRecord);
    // Rounding leaves bits beyond the file: 600 pages need 75 bytes, get 76, and bits 600 to 607
    // are set as free.
    for (size_t p = pageCount; p < bitmapBytes * 8; ++p) SetBit(record, 0, static_cast<PageNumber>(p));
    return record;
}

// Repeats the start and size calculation of EncodeInlineUsageMap; change both together, or callers
// will choose a form by the wrong size.
size_t InlineUsageMapSize(std::span<const PageNumber> pages) {
    if (pages.empty()) return usage_map::kInlineBitmap + kDefaultBitmap;
    const auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
    const PageNumber start = *hi < kDefaultBitmap * 8 ? 0 : (*lo & ~PageNumber{7});
    return usage_map::kInlineBitmap + BitmapBytesFor(start, *hi);
}

size_t PagesPerBitmapPage(size_t pageSize) { return (pageSize - usage_map::kBitmapPageData) * 8; }

ReferenceUsageMap EncodeReferenceUsageMap(std::span<const PageNumber> pages, PageNumber coverUpTo, size_t pageSize,
                                          const std::function<PageNumber()>& allocate) {
    const size_t perPage = PagesPerBitmapPage(pageSize);
    size_t windows = (size_t{coverUpTo} + perPage - 1) / perPage;
    for (PageNumber p : pages) windows = std::max(windows, p / perPage + 1);
    // Checked before allocate is called, so a refused map uses up no page numbers.
    if (windows > kReferenceMapWindows)
        throw Error(ErrorKind::Unsupported, "使用映射覆盖的页范围过大（" + std::to_string(windows * perPage) + " 页）");
    std::vector<bool> used(windows, false);
    for (size_t j = 0; j < windows; ++j) used[j] = j * perPage < coverUpTo;
    for (PageNumber p : pages) used[p / perPage] = true;

    ReferenceUsageMap map;
    // The record has its full number of pointer slots however few windows are used; those without
    // a bitmap page stay 0.
    map.record.assign(usage_map::kReferenceFirstPointer + 4 * kReferenceMapWindows, 0);
    map.record[0] = usage_map::kReference;
    std::vector<size_t> slot(windows, 0);
    for (size_t j = 0; j < windows; ++j) {
        if (!used[j]) continue;
        Bytes page(pageSize, 0);
        page[0] = usage_map::kBitmapPageType;
        page[1] = 0x01;
        const PageNumber number = allocate();
        PutLe32(map.record, usage_map::kReferenceFirstPointer + 4 * j, number);
        // bitmapPages has no gaps while windows may: if only windows 0 and 3 are used, slot maps 3
        // to entry 1.
        slot[j] = map.bitmapPages.size();
        map.bitmapPages.emplace_back(number, std::move(page));
    }
    for (PageNumber p : pages) {
        Bytes& page = map.bitmapPages[slot[p / perPage]].second;
        const size_t bit = p % perPage;
        page[usage_map::kBitmapPageData + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    return map;
}

// The limit equals the exact record size, so the size check in MakeRecord cannot throw here.
Bytes EncodeEmptyUsageMap() { return MakeRecord(0, kDefaultBitmap, usage_map::kInlineBitmap + kDefaultBitmap); }

}  // namespace jet
