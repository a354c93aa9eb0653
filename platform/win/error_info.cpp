// The thread's COM error information is oleaut32's, so a description left by
// the system's Jet reaches the tool, and one left by our engine in its DLL
// reaches any caller.
#include "platform/com/error_info.h"

#include <string>

#include "platform/win/win32.h"

namespace platform::com {

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) {
    if (errorInfo == nullptr) return E_INVALIDARG;
    ::ICreateErrorInfo* created = nullptr;
    const HRESULT hr = ::CreateErrorInfo(&created);
    *errorInfo = win::Same<ICreateErrorInfo>(created);
    return hr;
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* errorInfo) {
    return ::SetErrorInfo(reserved, win::Same<::IErrorInfo>(errorInfo));
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** errorInfo) {
    if (errorInfo == nullptr) return E_INVALIDARG;
    ::IErrorInfo* taken = nullptr;
    const HRESULT hr = ::GetErrorInfo(reserved, &taken);
    *errorInfo = win::Same<IErrorInfo>(taken);
    return hr;
}

}  // namespace platform::com
