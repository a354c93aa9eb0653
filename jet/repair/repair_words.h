#pragma once
// The words repair's log entries name a table and a place in the file with.
#include <string>

#include "jet/coding/text_codec.h"
#include "jet/core/value.h"

namespace jet::repair {

// 表“name”
inline std::string Quoted(const std::u16string& table) { return "表“" + ToUtf8(table) + "”"; }

// 第 P 页, and 第 R 行 after it when the row is known (row >= 0).
inline std::string At(PageNumber page, int row) {
    std::string s = "第 " + std::to_string(page) + " 页";
    if (row >= 0) s += "第 " + std::to_string(row) + " 行";
    return s;
}

}  // namespace jet::repair
