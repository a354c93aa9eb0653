#pragma once
// Which index a reader is working on, so that a damage report can name the
// file, table, index and page involved.
#include <string>

#include "jet/io/page_source.h"

namespace jet {

struct IndexLocation {
    std::string file;   // as shown to the user
    std::string table;  // UTF-8
    std::string index;  // UTF-8: the logical index names, or "#n" for the real index number
};

// Error(Damaged) for `page` of the index at `where`; `detail` says what is wrong.
[[noreturn]] void ThrowIndexDamaged(const IndexLocation& where, PageNumber page, const std::string& detail);

}  // namespace jet
