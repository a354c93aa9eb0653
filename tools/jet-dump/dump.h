#pragma once
// Writes a whole database as one canonical JSON document.
//
// The "tables" section has exactly the shape and value conventions of the
// JavaScript reader's dump (name, system, columns, rowCount, rows), so the two
// can be compared directly. The other sections are this tool's own: header
// facts, index definitions with their decoded entries (key bytes in hex and
// the row pointer each entry leads to), and the catalog objects.
#include <string>
#include <vector>

#include "jet/core/error.h"
#include "jet/database/database.h"
#include "tools/jet-dump/json_writer.h"

namespace jetdump {

struct DumpOptions {
    bool systemTables = false;  // also dump the MSys* tables
    bool rows = true;           // rows and index entries (definitions are always written)
    std::string fileLabel;      // the document's "file" member; empty = the database's own name
};

// What went wrong while dumping an open database; each failure is also
// recorded in the document where it happened.
struct DumpProblem {
    jet::ErrorKind kind;
    std::string message;
};

// Writes the document; throws only for failures that stop the whole dump
// (the catalog cannot be read). Per-table failures are returned.
std::vector<DumpProblem> DumpDatabase(jet::Database& db, const DumpOptions& options, JsonWriter& out);

}  // namespace jetdump
