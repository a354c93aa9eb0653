#pragma once
// A failure of one compaction, as the engine reports it to its COM caller:
// the result code and the description left in the thread's error information.
#include <exception>
#include <string>

#include "platform/com/hresult.h"

namespace engine {

struct EngineFailure : std::exception {
    EngineFailure(platform::com::HRESULT code_, std::u16string description_)
        : code(code_), description(std::move(description_)) {}
    const char* what() const noexcept override { return "engine failure"; }

    platform::com::HRESULT code;
    // Simplified Chinese, names the file and the cause, no final full stop.
    std::u16string description;
};

}  // namespace engine
