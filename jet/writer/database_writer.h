#pragma once
// Writes a whole Jet 4 database from a logical model, page by page:
//   page 0        header
//   page 1        global free-page and released-page maps
//   pages 2-5     the four catalog tables' definitions
//   page 6        MSysObjects' first data page (its first rows: containers,
//                 system tables), near the start as Access keeps it
//   pages 7..     every other table definition, in model order,
//                 continuations following their first page
//   then          per table: data pages (rows in model order; MSysObjects'
//                 after page 6), long-value pages, index B-trees
//   last          usage-map host pages
// Nothing is left free: the global map marks only pages past the end.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/catalog/catalog_writer.h"
#include "jet/core/value.h"
#include "jet/io/page_sink.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/database/header_page_writer.h"
#include "jet/table/table_def.h"

namespace jet {

// A table's rows produced on demand, in write order, so that neither the
// rebuild nor the writer ever holds a whole table.
class RowStream {
public:
    virtual ~RowStream() = default;
    // The number of rows ForEachRow() yields.
    virtual size_t RowCount() = 0;
    // Calls `visit` once per row, in write order; values follow the table
    // definition's columns. The vector is valid only during the call.
    virtual void ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) = 0;
};

struct TableModel {
    // Name, kind, columns (number, type, flags, length, ext flags, order),
    // real indexes (columns, flags) and logical indexes. The writer lays out
    // storage, sets every descriptor's sort order to the database's, and
    // fills page numbers, maps, counts and index statistics.
    TableDef definition;
    // Rows in write order; values follow definition.columns ordered by column number.
    std::vector<std::vector<Value>> rows;
    // When set, the rows come from here instead of `rows`.
    std::shared_ptr<RowStream> stream;
    // Rows (by write order; past its end none) written as Jet leaves a
    // deleted row until the next compaction: bytes and long values on their
    // page under a slot flagged deleted, in no index and no row count. Only
    // the aged databases of the benchmarks ask for them.
    std::vector<bool> deleted;

    size_t RowCount() const { return stream ? stream->RowCount() : rows.size(); }
    void ForEachRow(const std::function<void(const std::vector<Value>&)>& visit) const;
};

// Memory for sorting index entries (shared by a table's indexes) and the
// folder where entries beyond it go, in a file with no name that vanishes
// with the process. An empty folder means $TMPDIR, else /tmp.
struct SortSpace {
    size_t memoryBudget = size_t{32} << 20;
    std::string folder;
};

struct DatabaseModel {
    DatabaseSettings settings;
    // MSysObjects, MSysACEs, MSysQueries, MSysRelationships first, then the
    // other tables. A table's MSysObjects Id must be its definition page
    // (PlanDefinitionPages).
    std::vector<TableModel> tables;
    // 2052 text keys take ideograph codes from here (learned from a source
    // database); null means the engine's built-in codes.
    const keys::IdeographCodes* ideographs = nullptr;

    // Where the user's tables begin in `tables`: the catalog's lead them.
    static constexpr size_t kFirstUserTable = catalog::kSystemTables.size();
    // Where in `tables` the catalog table of a role stands: the one place
    // that knows it (they lead in the order of kSystemTables).
    static constexpr size_t CatalogIndex(catalog::SystemTable role) { return static_cast<size_t>(role); }
    // A catalog table by its role. Throws Error when the model has too few tables.
    TableModel& CatalogTable(catalog::SystemTable role);
    const TableModel& CatalogTable(catalog::SystemTable role) const;
    TableModel& Objects() { return CatalogTable(catalog::SystemTable::Objects); }
    const TableModel& Objects() const { return CatalogTable(catalog::SystemTable::Objects); }
    TableModel& Aces() { return CatalogTable(catalog::SystemTable::Aces); }
    const TableModel& Aces() const { return CatalogTable(catalog::SystemTable::Aces); }
};

// Where each table's definition will start when the model is written.
std::vector<PageNumber> PlanDefinitionPages(std::span<const TableModel> tables);

// Writes the model through `sink` and finishes it. Throws Error naming the
// table for rows that do not fit their definition, duplicate keys in a
// unique index, and (through the sink) for output failures.
void WriteDatabase(const DatabaseModel& model, PageSink& sink, const SortSpace& space = {});

// Same to a new file (created exclusively; removed again on failure). An
// empty space.folder spills beside the file.
void WriteDatabaseFile(const DatabaseModel& model, const std::string& path, SortSpace space = {},
                       Durability durability = Durability::SyncOnFinish);

// The folder a SortSpace spills into.
std::string SpillFolder(const SortSpace& space);

// A model of a new database holding `userTables`: the Jet catalog is added in
// front with MSysObjects and MSysACEs rows for every table. The identity's
// creation date goes into the header.
DatabaseModel MakeNewDatabase(DatabaseSettings settings, std::vector<TableModel> userTables,
                              const catalog::CatalogIdentity& identity = catalog::JetCreatedIdentity());

}  // namespace jet
