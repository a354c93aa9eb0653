#pragma once
// jet-dump's exit status: one distinct code per kind of failure, so scripts
// can tell a refused ACE file from a damaged one without parsing messages.
#include "jet/core/error.h"

namespace jetdump {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInternal = 1;  // a failure that is not an engine error
inline constexpr int kExitUsage = 2;

int ExitCodeFor(jet::ErrorKind kind);
// "Damaged", "AceFormat", ...: the kind's name as printed on stderr.
const char* KindName(jet::ErrorKind kind);

}  // namespace jetdump
