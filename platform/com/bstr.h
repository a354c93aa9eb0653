#pragma once
// BSTR: UTF-16 text with its byte length stored in the four bytes before the
// first character and a terminating zero after the last one, so it can hold
// zero characters inside. A null BSTR counts as the empty string.
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace platform::com {

// A copy of the zero-terminated `text`; null for a null `text` or when out of memory.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters copied from `text`, or left zero when `text` is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text) noexcept;
UINT SysStringLen(BSTR text) noexcept;
UINT SysStringByteLen(BSTR text) noexcept;

// Owns one BSTR and frees it when it goes out of scope.
class Bstr {
public:
    Bstr() = default;
    // Raises std::bad_alloc when the string cannot be allocated.
    explicit Bstr(std::u16string_view text);
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept;
    Bstr& operator=(Bstr&& other) noexcept;
    ~Bstr();

    static Bstr Adopt(BSTR text) noexcept;

    BSTR Get() const noexcept { return text_; }
    UINT Length() const noexcept { return SysStringLen(text_); }
    std::u16string_view View() const noexcept { return {text_ == nullptr ? u"" : text_, Length()}; }
    std::u16string ToString() const { return std::u16string(View()); }

    // For out-parameters: frees the current string and lends the slot.
    BSTR* Put() noexcept;
    BSTR Detach() noexcept;

private:
    BSTR text_ = nullptr;
};

}  // namespace platform::com
