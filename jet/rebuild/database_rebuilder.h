#pragma once
// Rebuilding an existing database as a logical model for the database
// writer: every table (system tables included) with its definition and live
// rows, rows in primary-key order, table identifiers renumbered to the new
// definition pages everywhere they are referenced.
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "jet/catalog/catalog_object.h"
#include "jet/catalog/catalog_schema.h"
#include "jet/core/error.h"
#include "jet/database/database.h"
#include "jet/keys/ideograph_codes.h"
#include "jet/writer/database_writer.h"

namespace jet {

struct RebuildOptions {
    // Output sort order: 2052 (Chinese PRC) or 1033 (General); code page
    // 936 or 1252 goes with it.
    uint16_t sortLangId = 2052;
    // Memory and spill folder for sorting rows and index entries (see
    // SortSpace); an empty folder spills beside the destination file, or in
    // the temporary folder when writing to memory.
    SortSpace space;
    // Repair (jet/repair/) reads a damaged source through these: every
    // table's rows come from `readRows` instead of a cursor or a source
    // stream, a table whose definition cannot be read goes to
    // `definitionLost` and is left out, and ideograph codes are learned only
    // from tables whose indexes and rows read without damage. `amend` sees
    // the finished model (identifiers renumbered) before rows are put in key
    // order: tables repair adds go in there. A catalog table (MSysACEs,
    // MSysQueries, MSysRelationships) whose definition is lost comes back
    // empty as Jet 4 defines it, told to `systemTableRebuilt`; `readRows`
    // may refuse a definition with Error(Damaged), which loses the table,
    // and may mend a catalog table's definition before reading its rows
    // (the rebuild then writes the mended one).
    struct Salvage {
        // A table's rows as repair read them: held, or streamed from the
        // source (a table whose rows the rebuild does not rewrite), the
        // stream then in write order by itself.
        struct Rows {
            std::vector<std::vector<Value>> held;
            std::shared_ptr<RowStream> stream;
        };
        std::function<Rows(TableDef&)> readRows;
        std::function<void(const CatalogObject&, const Error&)> definitionLost;
        std::function<void(catalog::SystemTable)> systemTableRebuilt;
        // A catalog table without its catalog row whose definition repair
        // found by its shape: read from there instead of rebuilt empty.
        std::function<std::optional<TableDef>(catalog::SystemTable)> foundSystemTable;
        std::function<void(DatabaseModel&)> amend;
    };
    const Salvage* salvage = nullptr;
    // Set when the integrity check has just found the source sound: every
    // key it recomputes equals the one Jet stored. Learning then only runs
    // when a 2052 text index holds an ideograph without a built-in code, or
    // when one of its keys is outside what the check recomputes. A repair
    // (salvage) learns on the same terms, judged from the rows learning can
    // read: its learning never refuses, so only the codes it would learn
    // count, and it learns none for a character the rows do not hold.
    bool keysChecked = false;
};

// The model and what it refers to (the ideograph codes learned from the
// source's own 2052 indexes).
struct RebuiltModel {
    DatabaseModel model;
    std::unique_ptr<keys::IdeographCodes> ideographs;
};

// Reads `source`'s catalog and definitions (Jet 3 or Jet 4; a Jet 3 source
// is converted: text lengths in UTF-16 bytes, SIDs masked, property blobs in
// the Jet 4 form). The catalog tables are held in the model; every other
// table streams from `source` while the model is written, so `source` must
// outlive the model. Throws Error(Damaged) from the reader (also later, from
// the streams, while writing), and Error(UnknownSortKey) naming a character
// whose 2052 key is not known.
RebuiltModel RebuildModel(Database& source, const RebuildOptions& options = {});

// What a new file takes of a source's definition: name, kind, columns and
// indexes, without the source's pages and maps (the writer lays those out
// anew) or its AutoNumber high-water mark (the writer counts it again).
TableDef WritableDefinition(const TableDef& source);

// A Jet 3 definition in Jet 4 terms: text lengths count UTF-16 bytes and
// text columns allow the compressed form, as Access sets them on new columns.
void ConvertJet3Definition(TableDef& def);

}  // namespace jet
