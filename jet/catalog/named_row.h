#pragma once
// Reading catalog rows by column name, tolerant of the small type
// differences between Jet 3 and Jet 4 catalogs (an INT in one may be a LONG
// in the other) and of columns a version does not have.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/table/table_def.h"

namespace jet {

class NamedRow {
public:
    NamedRow(const TableDef& table, const std::vector<Value>& values) : table_(table), values_(values) {}

    // The column's value, or null if the table has no such column.
    const Value& Get(const char16_t* column) const;
    // Integer and boolean values widened; nullopt for null or another type.
    std::optional<int64_t> Integer(const char16_t* column) const;
    std::optional<std::u16string> Text(const char16_t* column) const;
    // Binary and OLE bytes; empty for null.
    Bytes Binary(const char16_t* column) const;
    std::optional<DateTime> Date(const char16_t* column) const;

private:
    const TableDef& table_;
    const std::vector<Value>& values_;
};

}  // namespace jet
