#pragma once
// The rows a weighing of a table counted but does not hold (keyed_rows.h):
// those of the pages each readable index vouches for, every row named once
// with the key recomputed from it. Whatever weighs rows one by one takes
// them as vouched for by every index without looking at them.
#include <cstddef>
#include <vector>

#include "jet/format/byte_order.h"
#include "jet/io/page_source.h"

namespace jet::check {

struct RowsElsewhere {
    std::vector<bool> pages;      // by page number
    size_t rows = 0;              // the rows on them
    std::vector<size_t> covered;  // by real index: how many of them it is meant to name
    bool Vouched(PageNumber page) const { return page < pages.size() && pages[page]; }
};

}  // namespace jet::check
