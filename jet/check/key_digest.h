#pragma once
// Order-free digests of what a table's indexes say of its rows, page by
// page. Each (row pointer, key) pair hashes to 64 bits; a page's digest for
// one index is the sum of its rows' pairs, set against the sum of the pairs
// of the entries naming that page. The two sums are kept apart, so that the
// rows and the indexes can be read on threads of their own at once: the
// entries' thread adds only to the entry sums, and each rows' thread only to
// the row sums (and doubts) of its own pages. Sums do not care in which order the pairs come,
// so the rows can be read in page order and the entries in key order, and
// neither needs holding: a page whose digests all come to zero is one every
// row of which each index names once, with the key recomputed from the row,
// and no entry of which names a slot that holds no row. Only the other
// pages need their rows weighed one by one. Two different sets of pairs
// coming to the same sum by chance is a 1 in 2^64 event per page.
#include <cstdint>
#include <span>
#include <vector>

#include "jet/format/byte_order.h"
#include "jet/io/page_source.h"

namespace jet::check {

// The 64-bit hash of one pair.
uint64_t PairDigest(RowPointer at, std::span<const uint8_t> key);

class PageKeyDigests {
public:
    // `pages`: the pages the rows are read from, `indexes`: how many
    // indexes are set against them, `pageCount`: the file's pages. A page
    // listed that cannot hold rows (page 0, or past the end of the file, as
    // a damaged map may name) gets no sums: it is never vouched for, and the
    // sums stay as large as the file, whatever number damage wrote.
    PageKeyDigests(const std::vector<PageNumber>& pages, size_t indexes, PageNumber pageCount);

    // A row read at `at`, as index `index` keys it.
    void AddRow(size_t index, RowPointer at, std::span<const uint8_t> key);
    // An entry of index `index`.
    void AddEntry(size_t index, RowPointer at, std::span<const uint8_t> key);
    // A page whose rows must be weighed one by one whatever the sums say
    // (a row whose key could not be made, a page read twice).
    void Doubt(PageNumber page);

    // Whether every row of `page` is vouched for by each of the indexes
    // `counted` marks (and no entry of theirs names a row it lacks). A page
    // not among the pages read is not.
    bool Agrees(PageNumber page, const std::vector<bool>& counted) const;
    // Whether a page is listed more than once among the pages read.
    bool AnyReadTwice() const { return readTwice_; }
    // Whether `page` is among the pages read (and can hold rows).
    bool Read(PageNumber page) const { return Slot(page) != kNotRead; }

private:
    // Where `page` is in the sums, or npos for a page not read.
    size_t Slot(PageNumber page) const;
    static constexpr size_t kNotRead = SIZE_MAX;

    size_t indexes_ = 0;
    PageNumber first_ = 0;
    std::vector<uint32_t> slotOf_;    // by page - first_: slot + 1, 0 for a page not read
    std::vector<uint64_t> rowSums_;    // slot * indexes_ + index
    std::vector<uint64_t> entrySums_;  // the same
    std::vector<uint8_t> doubted_;     // by slot (bytes, not bits: the row side's threads write them)
    bool readTwice_ = false;
};

}  // namespace jet::check
