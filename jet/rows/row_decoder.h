#pragma once
// Turning one stored row into values.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet {

// Where each column's bytes lie in a stored row. A null column (or one the
// row is too old to have) has present == false. Booleans have no bytes: their
// value is `present`.
struct ColumnSpan {
    bool present = false;
    uint16_t start = 0;   // offset in the row
    uint16_t length = 0;
};

// Splits a row into per-column spans, in the order of table.columns. Every
// count and offset is checked against the row; throws Error(Damaged) naming
// the table, `page` and `fileName`.
std::vector<ColumnSpan> SplitRow(const TableDef& table, const Format& format, std::span<const uint8_t> row,
                                 PageNumber page, const std::string& fileName = {});

// Decodes a row to values (long values read through `pages`). Memo text and
// text decode to std::u16string; OLE and binary to Bytes.
std::vector<Value> DecodeRow(const TableDef& table, const Format& format, std::span<const uint8_t> row,
                             PageSource& pages, PageNumber page);

// Decodes one column's stored bytes (not booleans: they have none).
Value DecodeColumnValue(const ColumnDef& column, const Format& format, std::span<const uint8_t> bytes,
                        PageSource& pages, const std::string& objectName);

}  // namespace jet
