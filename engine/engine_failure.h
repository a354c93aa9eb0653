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
    // For jro::JET_E_UNKNOWNPRCKEY: the character without a key and where
    // it was needed; empty otherwise.
    char16_t character = 0;
    std::u16string table;
    std::u16string index;
    // Simplified Chinese, names the file and the cause, no final full stop.
    std::u16string description;
};

}  // namespace engine
