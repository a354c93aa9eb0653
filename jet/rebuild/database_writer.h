#pragma once
// Writes a whole Jet 4 database from a logical model, page by page:
//   page 0        header
//   page 1        global free-page and released-page maps
//   pages 2..     every table definition, in model order (the four catalog
//                 tables first, at pages 2-5), continuations following their
//                 first page
//   then          per table: data pages (rows in model order), long-value
//                 pages, index B-trees
//   last          usage-map host pages
// Nothing is left free: the global map marks only pages past the end.
#include <span>
#include <string>
#include <vector>

#include "jet/catalog/catalog_writer.h"
#include "jet/core/value.h"
#include "jet/io/page_sink.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/rebuild/header_page_writer.h"
#include "jet/table/table_def.h"

namespace jet {

struct TableModel {
    // Name, kind, columns (number, type, flags, length, ext flags, order),
    // real indexes (columns, flags) and logical indexes. The writer lays out
    // storage, sets every descriptor's sort order to the database's, and
    // fills page numbers, maps, counts and index statistics.
    TableDef definition;
    // Rows in write order; values follow definition.columns ordered by column number.
    std::vector<std::vector<Value>> rows;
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
};

// Where each table's definition will start when the model is written.
std::vector<PageNumber> PlanDefinitionPages(std::span<const TableModel> tables);

// Writes the model through `sink` and finishes it. Throws Error naming the
// table for rows that do not fit their definition, duplicate keys in a
// unique index, and (through the sink) for output failures.
void WriteDatabase(const DatabaseModel& model, PageSink& sink);

// Same to a new file (created exclusively; removed again on failure).
void WriteDatabaseFile(const DatabaseModel& model, const std::string& path);

// A model of a new database holding `userTables`: the Jet catalog is added in
// front with MSysObjects and MSysACEs rows for every table. The identity's
// creation date goes into the header.
DatabaseModel MakeNewDatabase(DatabaseSettings settings, std::vector<TableModel> userTables,
                              const catalog::CatalogIdentity& identity = catalog::JetCreatedIdentity());

}  // namespace jet
