#pragma once
// Open-dialog filters written as "description|pattern|description|pattern",
// patterns separated by ";", converted to the name filters of QFileDialog.
#include <QStringList>

#include <string_view>

namespace shell {

// Each pair becomes one Qt filter "description (pattern pattern)"; when the
// description already ends with its patterns in brackets, as in
// "数据库文件(*.mdb)", it is used as it stands. A description without a
// pattern is dropped.
QStringList ToQtNameFilters(std::u16string_view filter);

}  // namespace shell
