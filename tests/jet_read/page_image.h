#pragma once
// Hand-made Jet 4 pages for tests of damaged and unusual input: a file image
// of whole pages that tests fill byte by byte.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/data_page.h"
#include "jet/format/jet_version.h"

namespace jet::testing {

class PageImage {
public:
    explicit PageImage(size_t pages, JetVersion version = JetVersion::Jet4)
        : version_(version), pageSize_(PageSizeOf(version)), bytes_(pages * pageSize_, 0) {}

    std::span<uint8_t> Page(size_t n) { return std::span<uint8_t>(bytes_).subspan(n * pageSize_, pageSize_); }
    size_t PageSize() const { return pageSize_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // A data page holding `rows`, laid out from the page end down, with the
    // given row-offset flags (0x8000 deleted, 0x4000 overflow) per row.
    void SetDataPage(size_t n, uint32_t owner, const std::vector<jet::Bytes>& rows,
                     const std::vector<uint16_t>& flags = {}) {
        auto p = Page(n);
        std::fill(p.begin(), p.end(), 0);
        p[0] = data_page::kPageType;
        p[1] = 0x01;
        PutLe32(p, data_page::kOwner, owner);
        const size_t table = data_page::RowTableOffset(version_);
        PutLe16(p, data_page::RowCountOffset(version_), static_cast<uint16_t>(rows.size()));
        size_t end = pageSize_;
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t start = end - rows[i].size();
            std::copy(rows[i].begin(), rows[i].end(), p.begin() + static_cast<std::ptrdiff_t>(start));
            const uint16_t flag = i < flags.size() ? flags[i] : 0;
            PutLe16(p, table + 2 * i, static_cast<uint16_t>(start | flag));
            end = start;
        }
        PutLe16(p, data_page::kFreeSpace, static_cast<uint16_t>(end - (table + 2 * rows.size())));
    }

    // An LVAL page: a data page whose owner field reads 'LVAL'.
    void SetLongValuePage(size_t n, const std::vector<jet::Bytes>& rows) {
        SetDataPage(n, 0, rows);
        auto p = Page(n);
        p[4] = 'L';
        p[5] = 'V';
        p[6] = 'A';
        p[7] = 'L';
    }

private:
    JetVersion version_;
    size_t pageSize_;
    std::vector<uint8_t> bytes_;
};

inline jet::Bytes Le32Bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline jet::Bytes Concat(std::initializer_list<jet::Bytes> parts) {
    jet::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A row moved `hops` times, laid out on pages first .. first+hops-1, one row
// each, flagged deleted as a moved row's home is (reached only through a
// pointer): every page but the last holds an overflow pointer to the next,
// the last holds `row` and is owned by `lastOwner`, the others by `owner`.
// Returns what the row's own slot holds: the pointer to the first of them.
inline jet::Bytes SetOverflowChain(PageImage& image, size_t first, size_t hops, uint32_t owner, uint32_t lastOwner,
                                   const jet::Bytes& row) {
    const auto pointerTo = [](size_t page) { return Le32Bytes(RowPointer{static_cast<PageNumber>(page), 0}.Stored()); };
    for (size_t k = 0; k + 1 < hops; ++k)
        image.SetDataPage(first + k, owner, {pointerTo(first + k + 1)}, {data_page::kRowDeleted | data_page::kRowOverflow});
    image.SetDataPage(first + hops - 1, lastOwner, {row}, {data_page::kRowDeleted});
    return pointerTo(first);
}

}  // namespace jet::testing
