#pragma once
// The integrity check of a Jet database: a walk of the whole file that
// returns every inconsistency it finds between pages, maps, rows, long
// values, indexes, the catalog and the stored counts. The engine checks its
// own repaired output with it, `jet-dump --check` prints it, the fuzz targets
// run it on every input, and repair learns from the same walk what to leave
// out.
#include <string>

#include "jet/check/finding.h"
#include "jet/database/database.h"

namespace jet::check {

// Checks an open database. Never throws Error(Damaged): damage is findings.
CheckReport CheckDatabase(Database& db);

// Opens and checks a file; a file that does not open as Jet gives one
// FileUnreadable finding with the reader's reason.
CheckReport CheckDatabaseFile(const std::string& path);

}  // namespace jet::check
