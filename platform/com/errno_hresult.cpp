/*
 * Goes from errno to HRESULT by way of the Win32 error code; a nonzero errno never yields S_OK,
 * even when its lookup gives zero.
 */
#include "platform/com/hresult.h"
#include "system/win32_errors.h"

namespace platform::com {

HRESULT HresultFromErrno(int errnoValue) {
    if (errnoValue == 0) return S_OK;
    const uint32_t error = sys::Win32ErrorForErrno(errnoValue);
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace platform::com
