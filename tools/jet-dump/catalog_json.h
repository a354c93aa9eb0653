#pragma once
// The catalog sections of the dump: every MSysObjects row in brief, the
// decoded property blobs, the queries with their stored definition rows, the
// relationships with their column pairs, and the linked tables.
#include "jet/catalog/catalog.h"
#include "tools/jet-dump/json_writer.h"

namespace jetdump {

// Writes the members "objects", "properties", "queries", "relationships" and
// "linkedTables" into the object being written.
void WriteCatalogSections(const jet::Catalog& catalog, JsonWriter& out);

}  // namespace jetdump
