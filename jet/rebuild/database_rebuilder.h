#pragma once
// Rebuilding an existing database as a logical model for the database
// writer: every table (system tables included) with its definition and live
// rows, rows in primary-key order, table identifiers renumbered to the new
// definition pages everywhere they are referenced.
#include <memory>
#include <string>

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

// Reads `sourcePath` and writes the rebuilt database to `destinationPath`
// (created exclusively, removed again on failure).
void RebuildDatabaseFile(const std::string& sourcePath, const std::string& destinationPath,
                         const RebuildOptions& options = {});

}  // namespace jet
