#pragma once
// One place that words "this structure is damaged" errors, so every layer
// names the file, the object and the page the same way.
#include <string>

#include "jet/io/page_source.h"

namespace jet {

// Throws Error(Damaged): “file”已损坏：object 第 page 页：detail
// An empty object is left out, and so is page 0 (meaning no page is known).
[[noreturn]] void ThrowDamaged(const std::string& file, const std::string& object, PageNumber page,
                               const std::string& detail);

// "表“name”" for a table name given in UTF-16 (empty name -> "第 n 页的表").
std::string TableObjectName(const std::u16string& name, PageNumber tdefPage);

}  // namespace jet
