#pragma once
// The tables a database lists in its object catalog (MSysObjects).
#include <string>
#include <vector>

#include "jet/database/database.h"

namespace jetdump {

struct CatalogTable {
    std::u16string name;
    jet::PageNumber tdefPage = 0;
    bool system = false;  // flagged as a system object (MSys* tables)
};

// Local tables in catalog order. Linked tables have no definition here and
// are not listed.
std::vector<CatalogTable> ListCatalogTables(jet::Database& db);

}  // namespace jetdump
