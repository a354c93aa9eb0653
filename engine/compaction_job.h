#pragma once
// One compaction, from the checked request to a verified destination file.
#include "engine/compact_request.h"

namespace engine {

// Reads the source (only ever reading it), writes the destination, created
// exclusively, and checks the result by reading it back. On any failure the
// destination is removed and EngineFailure describes the cause.
void RunCompaction(const CompactRequest& request);

}  // namespace engine
