#pragma once
// Turns a failed engine call into the error the user sees.
#include <string>

#include "platform/com/types.h"
#include "platform/exception.h"

namespace compaction {

// The engine refused the Chinese PRC sort order for want of a character's
// key (jro::JET_E_UNKNOWNPRCKEY), which the General sort order would not
// need: a window may offer that instead. The facts come from the error
// information's own fields, never from its description.
class UnknownPrcKeyError : public platform::EOleException {
public:
    UnknownPrcKeyError(std::u16string message, int32_t code, char16_t character, std::u16string table,
                       std::u16string index)
        : EOleException(std::move(message), code),
          character_(character),
          table_(std::move(table)),
          index_(std::move(index)) {}
    char16_t Character() const noexcept { return character_; }
    const std::u16string& Table() const noexcept { return table_; }
    const std::u16string& Index() const noexcept { return index_; }

private:
    char16_t character_;
    std::u16string table_;
    std::u16string index_;
};

// The engine's description from this thread's error information (taken, so
// it is cleared), without trailing blanks, control characters and full stops;
// when that leaves nothing, the system's text for `hr` or "OLE error %.8x".
// Raised as UnknownPrcKeyError for jro::JET_E_UNKNOWNPRCKEY with its facts.
[[noreturn]] void ThrowEngineError(platform::com::HRESULT hr);

}  // namespace compaction
