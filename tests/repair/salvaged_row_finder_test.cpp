#include <gtest/gtest.h>

#include "jet/check/salvaged_row_finder.h"

namespace jet::check {
namespace {

TableSalvage RowsAt(std::initializer_list<RowPointer> at) {
    TableSalvage salvage;
    for (const RowPointer& p : at) salvage.rows.push_back({p, {}});
    return salvage;
}

TEST(SalvagedRowFinder, FindsEachRowByPageAndSlotAndNothingElse) {
    // Rows out of order, a page with a gap in its slots, a page skipped, and
    // one pointer read twice (its last reading counts).
    const TableSalvage salvage = RowsAt({{12, 3}, {10, 0}, {10, 7}, {10, 2}, {14, 0}, {12, 3}, {14, 255}});
    const SalvagedRowFinder finder(salvage);
    struct Case {
        RowPointer row;
        std::optional<size_t> position;
    };
    for (const Case& c : {Case{{10, 0}, 1}, Case{{10, 2}, 3}, Case{{10, 7}, 2}, Case{{12, 3}, 5}, Case{{14, 0}, 4},
                          Case{{14, 255}, 6}, Case{{10, 1}, std::nullopt}, Case{{10, 8}, std::nullopt},
                          Case{{11, 0}, std::nullopt}, Case{{13, 0}, std::nullopt}, Case{{9, 0}, std::nullopt},
                          Case{{15, 0}, std::nullopt}, Case{{0, 0}, std::nullopt}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.row.page << " row " << int{c.row.row});
        EXPECT_EQ(finder.Find(c.row), c.position);
    }
    for (const auto& [page, read] : {std::pair{10u, true}, {11u, false}, {12u, true}, {13u, false}, {14u, true},
                                     {9u, false}, {15u, false}})
        EXPECT_EQ(finder.ReadFrom(page), read) << "page " << page;
}

TEST(SalvagedRowFinder, AnEmptyTableHoldsNoRow) {
    const SalvagedRowFinder finder(TableSalvage{});
    EXPECT_EQ(finder.Find({0, 0}), std::nullopt);
    EXPECT_EQ(finder.Find({5, 1}), std::nullopt);
    EXPECT_FALSE(finder.ReadFrom(0));
}

}  // namespace
}  // namespace jet::check
