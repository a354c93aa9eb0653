// The COM run time on Windows: ole32's apartment, class registration and
// object creation, behind the layer's declarations.
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/hresult.h"

#include <string>

#include "platform/win/win32.h"

namespace platform::com {
namespace {

static_assert(sizeof(GUID) == sizeof(::GUID));
static_assert(sizeof(HRESULT) == sizeof(::HRESULT));
static_assert(sizeof(OLECHAR) == sizeof(::OLECHAR));

// ole32 does not say whether a thread's apartment is open; the layer counts
// its own balanced calls, as the stand-in does.
thread_local unsigned apartmentDepth = 0;

}  // namespace

HRESULT CoInitialize(void* reserved) {
    if (reserved != nullptr) return E_INVALIDARG;
    const HRESULT hr = ::CoInitialize(nullptr);
    if (hr >= 0) ++apartmentDepth;
    return hr;
}

void CoUninitialize() noexcept {
    if (apartmentDepth == 0) return;
    --apartmentDepth;
    ::CoUninitialize();
}

bool IsApartmentOpen() noexcept { return apartmentDepth > 0; }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    ::DWORD registered = 0;
    const HRESULT hr = ::CoRegisterClassObject(win::Same(clsid), win::Same<::IUnknown>(factory), context, flags,
                                               &registered);
    *cookie = registered;
    return hr;
}

HRESULT CoRevokeClassObject(DWORD cookie) { return ::CoRevokeClassObject(cookie); }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const HRESULT hr = ::CoCreateInstance(win::Same(clsid), win::Same<::IUnknown>(outer), context, win::Same(riid),
                                          object);
    if (hr < 0) *object = nullptr;
    return hr;
}

ClassRegistration::ClassRegistration(REFCLSID clsid, IUnknown* factory)
    : result_(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)) {}

ClassRegistration::~ClassRegistration() {
    if (result_ >= 0) CoRevokeClassObject(cookie_);
}

}  // namespace platform::com
