#pragma once
// Object creation by class identifier. Components living in this process
// register a class factory for their class identifier; CoCreateInstance
// finds it here. Registrations are process-wide, and the latest one for a
// class identifier wins until it is revoked.
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace platform::com {

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Registers `factory` (an object offering IClassFactory) for `clsid` in the
// contexts `context`; the registry holds a reference until revoked. `cookie`
// receives the handle for CoRevokeClassObject.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// Creates an object of class `clsid` and asks it for `riid`. Fails with
// E_POINTER (no `object`), CO_E_NOTINITIALIZED (no apartment on this thread),
// REGDB_E_CLASSNOTREG (no factory for the class in `context`), or whatever the
// factory reports: CLASS_E_NOAGGREGATION for an `outer` object, E_NOINTERFACE
// for an interface the object lacks.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

// Keeps one in-process registration alive for its own lifetime.
class ClassRegistration {
public:
    ClassRegistration(REFCLSID clsid, IUnknown* factory);
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
    ~ClassRegistration();

    HRESULT Result() const noexcept { return result_; }

private:
    DWORD cookie_ = 0;  // before result_: registering fills it in
    HRESULT result_;
};

}  // namespace platform::com
