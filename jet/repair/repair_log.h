#pragma once
// What a repair lost or changed, one entry per loss or change, and the table
// MSysCompactError that carries the entries into the repaired file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/core/value.h"
#include "jet/writer/database_writer.h"

namespace jet::repair {

// MSysCompactError.ErrorCode values. Jet's own numbers for these cases are
// not known; these are this engine's, stable, one per kind of entry.
enum class RepairCode : int32_t {
    RowLost = 1001,            // a row that could not be decoded is left out
    LongValueLost = 1002,      // a memo/OLE value that could not be read is Null
    MemoTruncated = 1003,      // a memo keeps only the start its broken chain still holds
    PageLost = 1004,           // a page of rows that could not be read at all
    RowsLostUncounted = 1005,  // rows gone with pages or a definition no index names: how many is estimated
    ValueTooLong = 1006,       // a text or binary value longer than its column allows is Null
    RowsRecovered = 1101,      // rows on a page the table's usage map forgot are back
    RowMoved = 1102,           // a row breaking a unique index moved to a recovery table
    TableRecovered = 1103,     // a definition without catalog row is back under a recovery name
    CatalogEntryDropped = 1104,// a catalog row whose definition is lost
    IndexRebuilt = 1105,       // a damaged index, rebuilt from the rows
    CountCorrected = 1106,     // a stored row count or next AutoNumber value made true
    NameReplaced = 1107,       // a catalog row's garbled name replaced by a recovery name
    SystemTableRebuilt = 1108, // a catalog table whose definition is lost, rebuilt empty
    NameDoubted = 1109,        // a catalog name its name index contradicts, kept as read
    ContainerRestored = 1110,  // a lost system container row (Tables, Databases, Relationships) written anew
    MapPageIgnored = 1111,     // a page a usage map names past the end of the file, where no row was: left out
    RowDoubted = 1112,         // a row on a page its table's indexes contradict, moved to a recovery table
    RowUnindexed = 1113,       // a row no index of its table names, kept in the table
    DamageNoted = 1114,        // damage the check found that cost no row or value: the new file holds all that was readable
};

struct RepairEntry {
    RepairCode code = RepairCode::RowLost;
    std::string description;   // Chinese, naming table, page and row
    Bytes recid;               // the row's stored pointer (4 bytes, little-endian), or empty
    std::u16string table;
};

struct RepairLog {
    std::vector<RepairEntry> entries;
    size_t rowsLost = 0;       // rows left out (with the estimated ones)
    size_t rowsEstimated = 0;  // of them: counted from a stored row count, not row by row
    size_t tablesDropped = 0;  // tables lost whole, their rows not counted
    size_t valuesLost = 0;     // memo/OLE values made Null or cut short
    size_t pagesLost = 0;      // pages whose rows could not be read at all
    size_t rowsRecovered = 0;  // rows brought back from forgotten pages and unnamed definitions
    void Add(RepairCode code, std::string description, std::u16string table, Bytes recid = {});
};

// The table's name and definition as Jet creates it: ErrorCode Long,
// ErrorDescription Memo, ErrorRecid Binary 255, ErrorTable Text 255.
inline constexpr char16_t kCompactErrorTableName[] = u"MSysCompactError";
TableModel CompactErrorTable(const RepairLog& log);

// A row pointer as MSysCompactError.ErrorRecid holds it.
Bytes RecidOf(uint32_t page, int row);

// The description of a RowsLostUncounted entry: `what` says where the rows
// went; the number comes first so that EstimatedRows can read it back.
std::string UncountedRowsDescription(size_t rows, const std::string& what);
// How many rows an entry says were lost: 1 for RowLost, the estimate of a
// RowsLostUncounted entry (read from its description), else 0. For readers
// of MSysCompactError, which holds only code and description.
size_t RowsLostBy(int32_t code, std::u16string_view description);
// The same for an entry of this log.
size_t RowsLostBy(const RepairEntry& entry);

}  // namespace jet::repair
