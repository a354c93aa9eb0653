#pragma once
// The fixed-width names the COM interfaces of the tool are written with. They
// keep the widths of the Windows originals so that interface declarations
// read the same on both hosts.
#include <cstdint>

// The calling convention of COM methods: the standard one of 32-bit Windows,
// where method tables are shared with other programs' components, and the
// compiler's default elsewhere. Every interface method and every override
// carries it.
#ifdef _WIN32
#define COM_CALL __stdcall
#else
#define COM_CALL
#endif

namespace platform::com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BOOL = int32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Length-prefixed UTF-16 string (see bstr.h). The pointer names the first
// character; the byte length sits in the four bytes before it.
using BSTR = OLECHAR*;

// Automation types that only appear in IDispatch signatures; nothing in the
// tool dispatches late-bound, so their layouts are never needed.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

}  // namespace platform::com
