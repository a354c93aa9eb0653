// Rows decoded ahead on a second thread: they arrive complete and in order,
// and a failure on either side ends both threads and reaches the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "jet/rebuild/row_prefetch.h"

namespace jet::test {
namespace {

// Rows of mixed sizes (some far beyond a batch's byte bound) numbered in order.
void ProduceNumbered(int count, const std::function<bool(Row&&)>& emit, std::atomic<int>* produced = nullptr) {
    for (int i = 0; i < count; ++i) {
        Row row{int32_t{i}, Bytes(static_cast<size_t>(i % 97 == 0 ? 3 << 20 : i % 13), 0xAB)};
        if (produced) ++*produced;
        if (!emit(std::move(row))) return;
    }
}

TEST(RowPrefetch, DeliversEveryRowInOrder) {
    for (const int count : {0, 1, 255, 256, 257, 5000}) {
        SCOPED_TRACE(count);
        int next = 0;
        PrefetchRows([&](const auto& emit) { ProduceNumbered(count, emit); },
                     [&](const Row& row) {
                         ASSERT_EQ(std::get<int32_t>(row[0]), next);
                         EXPECT_EQ(std::get<Bytes>(row[1]).size(), static_cast<size_t>(next % 97 == 0 ? 3 << 20 : next % 13));
                         ++next;
                     });
        EXPECT_EQ(next, count);
    }
}

TEST(RowPrefetch, AConsumerFailureStopsTheProducer) {
    std::atomic<int> produced = 0;
    int consumed = 0;
    EXPECT_THROW(PrefetchRows([&](const auto& emit) { ProduceNumbered(1000000, emit, &produced); },
                              [&](const Row&) {
                                  if (++consumed == 300) throw std::runtime_error("row does not fit");
                              }),
                 std::runtime_error);
    EXPECT_EQ(consumed, 300);
    // The producer ran at most a few batches ahead, then stopped.
    EXPECT_LT(produced.load(), 300 + 8 * 256);
}

TEST(RowPrefetch, AProducerFailureArrivesAfterTheRowsBeforeIt) {
    int consumed = 0;
    try {
        PrefetchRows(
            [&](const auto& emit) {
                ProduceNumbered(700, emit);
                throw std::runtime_error("damaged page");
            },
            [&](const Row&) { ++consumed; });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "damaged page");
    }
    EXPECT_EQ(consumed, 700);
}

}  // namespace
}  // namespace jet::test
