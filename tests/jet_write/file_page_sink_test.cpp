// The file sink writes through a second thread in batches: whatever the
// order of the pages, and however often one is rewritten, the file ends as
// the same pages written to memory.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "external_tools.h"
#include "jet/io/page_sink.h"

namespace jet::test {
namespace {

TEST(FileSinkWriteOrder, EndsWithTheLastBytesOfEveryPageInAnyOrder) {
    constexpr size_t kPageSize = 4096;
    // Several batches, and more than the bytes after which the sink starts
    // the disk's writeback of what it wrote: later rewrites land on pages
    // already on their way to the disk.
    constexpr PageNumber kPages = 2600;
    std::mt19937 random(7);
    // Mostly ascending runs with jumps back (pages finished late), and some
    // pages rewritten, within a batch and across batches.
    std::vector<PageNumber> order;
    for (PageNumber p = 0; p < kPages; ++p) order.push_back(p);
    for (size_t i = 0; i + 5 < order.size(); i += 7) std::swap(order[i], order[i + 5]);
    for (int k = 0; k < 1000; ++k) order.push_back(static_cast<PageNumber>(random() % kPages));
    for (PageNumber p = 0; p < 5; ++p) order.push_back(p);  // the header and definitions last, as the writer does

    TempDir dir;
    const fs::path path = dir.File("out.mdb");
    MemoryPageSink memory(kPageSize);
    {
        const auto file = CreateFilePageSink(path.string(), kPageSize);
        std::vector<uint8_t> page(kPageSize);
        for (size_t i = 0; i < order.size(); ++i) {
            for (size_t b = 0; b < kPageSize; b += 512) page[b] = static_cast<uint8_t>(i * 31 + b);
            page[0] = static_cast<uint8_t>(order[i]);
            page[1] = static_cast<uint8_t>(i);
            file->WritePage(order[i], page);
            memory.WritePage(order[i], page);
        }
        EXPECT_EQ(file->PageCount(), kPages);
        file->Finish();
    }
    memory.Finish();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(written == memory.Bytes());
}

}  // namespace
}  // namespace jet::test
