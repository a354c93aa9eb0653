#pragma once
// Writing table definitions (TDEF) in the Jet 4 layout: the logical bytes
// from a TableDef, and their split over a first page and continuation pages.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/io/page_source.h"
#include "jet/table/table_def.h"

namespace jet {

// A column as Access creates it: fixed storage for fixed-size types,
// variable for text, binary, memo and OLE; `length` is the declared length
// in characters for text and in bytes for binary (ignored otherwise).
ColumnDef MakeColumn(std::u16string name, ColumnType type, uint16_t length = 0);

// Adds one real index over `columns` and a logical index of the given name
// and kind using it, numbered after those the table has.
void AddIndex(TableDef& table, std::u16string name, std::vector<IndexColumn> columns, uint8_t flags,
              LogicalIndexKind kind = LogicalIndexKind::Normal);

// Lays the columns out densely in column-number order: each fixed column
// gets the next fixed offset, each variable column the next var slot, and a
// fixed column's var index counts the variable columns before it. Sets
// maxColumns and varColumnCount. Column numbers are kept (gaps allowed).
// Throws Error(InvalidArgument) for duplicate column numbers or a fixed area
// too large for a row.
void PlanColumnStorage(TableDef& table);

// The logical definition: header, index statistics, column descriptors and
// names, real and logical index blocks, logical index names and the
// long-value map list ending in FF FF. Descriptors are written in the order
// of ColumnDef::order (then number); index blocks in vector order. The page
// fields (free space, next page) are left 0: SplitDefinition fills them.
Bytes EncodeTableDefinition(const TableDef& table);

// How many pages a definition of `length` bytes needs.
size_t DefinitionPageCount(size_t length, size_t pageSize);

// The definition's pages: the first holds bytes [0, pageSize), each
// continuation an 8-byte header and the next pageSize - 8 bytes; only the
// last page may be partly filled. `pages` gives the page numbers
// (DefinitionPageCount of them), used for the next-page links.
std::vector<Bytes> SplitDefinition(std::span<const uint8_t> definition, std::span<const PageNumber> pages,
                                   size_t pageSize);

}  // namespace jet
