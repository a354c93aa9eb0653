// The file's pages as the page source hands them out, whatever the order of
// the reads: page by page, in runs (read many pages at a time), backwards,
// up to the last page, and decoded when the file's pages are encoded.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "jet/format/byte_order.h"
#include "jet/io/file_page_source.h"
#include "jet/io/rc4.h"

namespace {

constexpr size_t kPageSize = 4096;
constexpr jet::PageNumber kPages = 150;  // more than the cache and several read windows

TEST(FilePages, EveryOrderOfReadsGivesTheStoredPages) {
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> plain(kPages, std::vector<uint8_t>(kPageSize));
    for (auto& page : plain)
        for (uint8_t& b : page) b = static_cast<uint8_t>(random());
    for (const uint32_t key : {0u, 0x5A3C9E17u}) {
        SCOPED_TRACE(key ? "encoded pages" : "plain pages");
        const std::string path = ::testing::TempDir() + "/file_pages.mdb";
        {
            std::ofstream out(path, std::ios::binary);
            for (jet::PageNumber n = 0; n < kPages; ++n) {
                std::vector<uint8_t> stored = plain[n];
                if (key != 0 && n != 0) {
                    std::array<uint8_t, 4> pageKey{};
                    jet::PutLe32(pageKey, 0, key ^ n);
                    jet::Rc4Apply(pageKey, stored);
                }
                out.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
            }
        }
        std::vector<std::vector<jet::PageNumber>> orders(4);
        for (jet::PageNumber n = 0; n < kPages; ++n) orders[0].push_back(n);             // forward
        for (jet::PageNumber n = kPages; n-- > 0;) orders[1].push_back(n);                // backward
        for (jet::PageNumber n = 0; n < kPages; n += 3) orders[2].push_back(n);          // strided
        for (jet::PageNumber start : {140u, 5u, 70u, 6u, 100u, 0u})                        // runs with jumps
            for (jet::PageNumber n = start; n < kPages && n < start + 45; ++n) orders[3].push_back(n);
        for (const auto& order : orders) {
            const auto pages = jet::OpenFilePages(path, kPageSize, jet::PageEncoding{key});
            ASSERT_EQ(pages->PageCount(), kPages);
            for (const jet::PageNumber n : order) {
                const auto page = pages->Page(n);
                ASSERT_TRUE(std::equal(page.begin(), page.end(), plain[n].begin(), plain[n].end())) << "page " << n;
            }
        }
    }
}

}  // namespace
