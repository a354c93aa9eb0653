#pragma once
// The Windows headers for the Windows side of the platform layer, with the
// macros that would collide with the layer's own names taken back. Include
// it after the layer's headers, and only from .cpp files.
#include <string>

#include "platform/com/guid.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#undef DeleteFile
#undef ReplaceFile
#undef CreateErrorInfo

namespace platform::win {

// The UTF-16 text of the tool as the wide API spells it (both are 16 bits).
inline const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline const char16_t* Utf16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

// The layer declares the COM interfaces with the same method tables, calling
// convention and identifier layout as the system's, so its pointers and
// the system's are one and the same object.
template <typename To, typename From>
To* Same(From* object) {
    return reinterpret_cast<To*>(object);
}
inline const ::GUID& Same(const platform::com::GUID& guid) { return reinterpret_cast<const ::GUID&>(guid); }

}  // namespace platform::win
