// BSTR strings from oleaut32, so that a component of another maker can free
// the strings the tool hands it and the tool can free the ones it gets back.
#include "platform/com/bstr.h"

#include <string>

#include "platform/win/win32.h"

namespace platform::com {

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return reinterpret_cast<BSTR>(::SysAllocStringLen(reinterpret_cast<const wchar_t*>(text), length));
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    return reinterpret_cast<BSTR>(::SysAllocString(reinterpret_cast<const wchar_t*>(text)));
}

void SysFreeString(BSTR text) noexcept { ::SysFreeString(reinterpret_cast<::BSTR>(text)); }

UINT SysStringByteLen(BSTR text) noexcept { return ::SysStringByteLen(reinterpret_cast<::BSTR>(text)); }

UINT SysStringLen(BSTR text) noexcept { return ::SysStringLen(reinterpret_cast<::BSTR>(text)); }

}  // namespace platform::com
