/*
 * Maps class identifiers to factories in one mutex-guarded table shared by all threads.
 * Registering stores a referenced factory under a new cookie, creation looks the factory up and
 * calls it, and revoking removes the entry and drops the reference. The lock covers only the table
 * work, because factory code may call back into these functions and the mutex is not recursive.
 */
#include "platform/com/class_registry.h"

#include <map>
#include <mutex>

#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"

namespace platform::com {
namespace {

struct Registration {
    CLSID clsid;
    DWORD context;
    IUnknown* factory;  // owned reference
};

struct Registry {
    std::mutex mutex;
    // Starts at 1, so the 0 that a failed registration leaves in the caller's cookie is not the
    // first one issued.
    DWORD nextCookie = 1;
    std::map<DWORD, Registration> entries;  // by cookie, so later ones sort last
};

// Built on first use, so registering from a static initializer works; a static ClassRegistration
// that registered is destroyed before the table.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The newest factory for `clsid` within `context`, with a reference of its own,
// so that creation runs outside the lock and may itself register classes.
ComPtr<IUnknown> FindFactory(REFCLSID clsid, DWORD context) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Walks from the highest cookie down: with cookies 1 and 2 for one class, 2 is found first,
    // and 1 again once 2 is revoked.
    for (auto it = registry.entries.rbegin(); it != registry.entries.rend(); ++it) {
        const Registration& entry = it->second;
        if (entry.clsid == clsid && (entry.context & context) != 0) {
            // Taken while the lock is held; otherwise a revocation on another thread could delete
            // the factory before the caller has its reference.
            entry.factory->AddRef();
            return ComPtr<IUnknown>::Adopt(entry.factory);
        }
    }
    return {};
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (factory == nullptr || context == 0) return E_INVALIDARG;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    factory->AddRef();
    *cookie = registry.nextCookie++;
    registry.entries.emplace(*cookie, Registration{clsid, context, factory});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* factory = nullptr;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto it = registry.entries.find(cookie);
        if (it == registry.entries.end()) return E_INVALIDARG;
        factory = it->second.factory;
        registry.entries.erase(it);
    }
    // Released after the lock is gone, since this may be the last reference and the factory's
    // destructor could enter the registry.
    factory->Release();
    return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsApartmentOpen()) return CO_E_NOTINITIALIZED;
    const ComPtr<IUnknown> registered = FindFactory(clsid, context);
    if (!registered) return REGDB_E_CLASSNOTREG;
    ComPtr<IClassFactory> factory;
    // A registered object that does not offer IClassFactory cannot create anything, so it is
    // reported like a missing class.
    if (FAILED(registered->QueryInterface(IID_IClassFactory, factory.PutVoid())) || !factory) {
        return REGDB_E_CLASSNOTREG;
    }
    const HRESULT hr = factory->CreateInstance(outer, riid, object);
    // Callers can rely on a null `object` after any failure, whatever the factory left there.
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

ClassRegistration::ClassRegistration(REFCLSID clsid, IUnknown* factory)
    : result_(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)) {}

ClassRegistration::~ClassRegistration() {
    if (SUCCEEDED(result_)) CoRevokeClassObject(cookie_);
}

}  // namespace platform::com
