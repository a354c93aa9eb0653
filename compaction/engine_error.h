#pragma once
// Turns a failed engine call into the error the user sees.
#include "platform/com/types.h"
#include "platform/exception.h"

namespace compaction {

// The engine's description from this thread's error information (taken, so
// it is cleared), without trailing blanks, control characters and full stops;
// when that leaves nothing, the system's text for `hr` or "OLE error %.8x".
platform::EOleException EngineError(platform::com::HRESULT hr);

}  // namespace compaction
