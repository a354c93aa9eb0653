#pragma once
// Turns the engine's own errors into the failure its COM caller sees.
#include <string>

#include "engine/engine_failure.h"
#include "jet/core/error.h"

namespace engine {

// `file` is the database the error concerns (the source for reading errors,
// the destination for writing ones); the description names it.
EngineFailure DescribeFailure(const jet::Error& error, const std::u16string& file);

// A failure of the operating system on `file` (errno value `error`) while
// `doing` ("打开", "创建", ...): the reason in the words of
// system/errno_reason.h, the code HresultFromErrno's.
EngineFailure DescribeSystemFailure(int error, const std::u16string& file, std::u16string_view doing);

}  // namespace engine
