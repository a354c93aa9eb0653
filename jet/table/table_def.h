#pragma once
// A table definition as read from its TDEF pages.
#include <cstdint>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/format/byte_order.h"
#include "jet/format/column_type.h"
#include "jet/format/tdef.h"
#include "jet/io/page_source.h"

namespace jet {

enum class TableKind : uint8_t { User, System };

struct ColumnDef {
    std::u16string name;
    ColumnType type = ColumnType::Long;  // may hold codes outside the enum (0x0D, 0x0E, 0x11)
    uint16_t number = 0;        // column id: its null-mask bit; unique, may have gaps
    uint16_t order = 0;         // position of the descriptor in the TDEF
    uint16_t varIndex = 0;      // slot in the row's var-offset table (variable columns)
    uint16_t secondNumber = 0;  // second id field of the descriptor, kept for copying
    uint16_t fixedOffset = 0;   // offset inside the row's fixed area (fixed columns)
    uint16_t length = 0;        // declared length in bytes
    uint8_t flags = 0;          // tdef::kColumn* bits
    uint8_t extFlags = 0;       // Jet 4 extended flags
    uint8_t precision = 0;      // NUMERIC (Jet 4)
    uint8_t scale = 0;          // NUMERIC (Jet 4)
    uint16_t sortLangId = 0;    // text sort order LANGID stored in the descriptor
    uint8_t sortId = 0;         // Jet 4
    uint8_t sortVersion = 0;    // Jet 4
    uint16_t codePage = 0;      // Jet 3 column code page (0 = database default)
    // Long-value columns: usage maps of the column's LVAL pages (zero = none).
    RowPointer longValueOwnedMap;
    RowPointer longValueFreeMap;

    bool IsFixed() const { return (flags & tdef::kColumnFixed) != 0; }
    // Flag 0x02, which other readers report as "nullable". "Required" is a
    // property in the table's property blob, not this flag.
    bool IsNullable() const { return (flags & tdef::kColumnUpdatable) != 0; }
    bool IsAutoNumber() const { return (flags & tdef::kColumnAutoNumber) != 0; }
    bool IsGuidAutoNumber() const { return type == ColumnType::Guid && (flags & tdef::kColumnGuidAutoNumber) != 0; }
    bool IsHyperlink() const { return (flags & tdef::kColumnHyperlink) != 0; }
    bool AllowsCompressedUnicode() const { return (extFlags & tdef::kColumnExtCompressedUnicode) != 0; }
    bool IsLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
    bool IsBoolean() const { return type == ColumnType::Boolean; }
    bool operator==(const ColumnDef&) const = default;
};

struct IndexColumn {
    uint16_t columnNumber = 0;
    bool ascending = true;
    bool operator==(const IndexColumn&) const = default;
};

// A physical index: one B-tree.
struct RealIndexDef {
    uint32_t number = 0;  // ordinal in the TDEF (what logical indexes refer to)
    std::vector<IndexColumn> columns;
    RowPointer usedPagesMap;
    PageNumber firstPage = 0;  // root page
    uint8_t flags = 0;         // tdef::kIndex* bits
    uint32_t entryCount = 0;   // statistics block: entries
    uint32_t uniqueCount = 0;  // statistics block: distinct keys

    bool IsUnique() const { return (flags & tdef::kIndexUnique) != 0; }
    bool IgnoresNulls() const { return (flags & tdef::kIndexIgnoreNulls) != 0; }
    bool IsRequired() const { return (flags & tdef::kIndexRequired) != 0; }
    bool operator==(const RealIndexDef&) const = default;
};

enum class LogicalIndexKind : uint8_t { Normal = 0, PrimaryKey = 1, ForeignKey = 2 };

// A named index as the user sees it; several may share one real index.
struct LogicalIndexDef {
    std::u16string name;
    uint32_t number = 0;
    uint32_t realIndex = 0;          // RealIndexDef::number
    uint8_t kindCode = 0;            // raw type byte (LogicalIndexKind values, or other)
    uint8_t foreignKeyRole = 0;      // 0 none, 1 referenced side, 2 foreign-key side
    int32_t relatedIndex = -1;       // logical index number in the other table
    PageNumber relatedTablePage = 0; // other table's TDEF page
    uint8_t updateAction = 0;        // tdef::kCascadeAction, or kNoForeignKeyAction on non-FK indexes
    uint8_t deleteAction = 0;        // tdef::kCascadeAction / kCascadeNullAction / ...

    LogicalIndexKind Kind() const { return static_cast<LogicalIndexKind>(kindCode); }
    bool CascadeUpdates() const { return foreignKeyRole != 0 && (updateAction & tdef::kCascadeAction) != 0; }
    bool CascadeDeletes() const { return foreignKeyRole != 0 && (deleteAction & tdef::kCascadeAction) != 0; }
    bool CascadeNulls() const { return foreignKeyRole != 0 && (deleteAction & tdef::kCascadeNullAction) != 0; }
    bool operator==(const LogicalIndexDef&) const = default;
};

struct TableDef {
    std::u16string name;   // as given by the caller (the catalog name)
    PageNumber tdefPage = 0;
    std::vector<PageNumber> tdefPages;  // first page and continuations, in chain order
    TableKind kind = TableKind::User;
    uint8_t tableType = tdef::kTableTypeUser;
    uint32_t rowCount = 0;            // as stored (may be stale)
    uint32_t autoNumber = 0;          // last long AutoNumber handed out
    uint32_t autoNumberIncrement = 0; // Jet 4
    uint16_t maxColumns = 0;          // column-number high-water
    uint16_t varColumnCount = 0;      // var-offset table size high-water
    // Columns sorted by column number; Value vectors from RowCursor follow this order.
    std::vector<ColumnDef> columns;
    std::vector<RealIndexDef> realIndexes;      // in TDEF order
    std::vector<LogicalIndexDef> logicalIndexes;  // in TDEF order
    RowPointer ownedPagesMap;
    RowPointer freePagesMap;
    Bytes definition;  // the reassembled logical definition bytes (continuation headers removed)

    // Index in `columns` of the column with this number, or -1.
    int FindColumnByNumber(uint16_t number) const;
    // Index in `columns` of the column with this name (exact match), or -1.
    int FindColumn(const std::u16string& columnName) const;
    bool operator==(const TableDef&) const = default;
};

}  // namespace jet
