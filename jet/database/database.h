#pragma once
// An open Jet 3 / Jet 4 database, read-only: the entry point of the read side.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/core/value.h"
#include "jet/database/header_info.h"
#include "jet/format/jet_version.h"
#include "jet/io/page_source.h"
#include "jet/rows/row_cursor.h"
#include "jet/table/table_def.h"
#include "jet/table/usage_map.h"

namespace jet {

class Database {
public:
    // Opens a file, streaming its pages. Throws Error with kind Io (cannot
    // read), NotJet, AceFormat, Password (a database password is set) or
    // Damaged (header unreadable, truncated).
    static std::unique_ptr<Database> Open(const std::string& path);
    // Same from bytes in memory (fuzzing, fixtures).
    static std::unique_ptr<Database> OpenMemory(std::vector<uint8_t> bytes, std::string displayName = "memory");

    const HeaderInfo& Header() const { return header_; }
    const Format& GetFormat() const { return format_; }
    JetVersion Version() const { return format_.version; }
    PageSource& Pages() { return *pages_; }
    const std::string& FileName() const { return fileName_; }
    // A second, independent handle on the same file, for reading on another
    // thread (each handle has its own page cache); null for a database in
    // memory. Throws as Open() does.
    std::unique_ptr<Database> OpenAgain() const;

    // The table definition at tdefPage; `name` is used in error messages.
    TableDef ReadTableDef(PageNumber tdefPage, std::u16string name = {});
    // A cursor over the table's live rows. The tolerance is the cursor's own,
    // given when it is opened: repair opens its cursors with SkipDamage to
    // step over the pages and rows they cannot read (RowCursor::Tolerance),
    // while every other reader of the same database stays strict.
    RowCursor Rows(const TableDef& table, RowCursor::Tolerance tolerance = RowCursor::Tolerance::Strict);
    // A memo/OLE value from its var-area span (descriptor + inline data).
    Bytes ReadLongValue(std::span<const uint8_t> field, const std::string& objectName = {});
    // Text in this database's encoding (Jet 4 UTF-16 / compressed, Jet 3 code page).
    std::u16string DecodeText(std::span<const uint8_t> stored) const;
    // A usage map by row pointer.
    UsageMap ReadUsageMap(RowPointer where, const std::string& objectName = {});

private:
    Database(std::string fileName, HeaderInfo header, std::unique_ptr<PageSource> pages);

    std::string fileName_;
    std::string path_;  // empty in memory
    HeaderInfo header_;
    Format format_;
    std::unique_ptr<PageSource> pages_;
};

}  // namespace jet
