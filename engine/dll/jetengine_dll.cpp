// jetengine.dll: the JetEngine component as an in-process COM server, so that
// any program that asks the system's COM for the JetEngine class (the tool's
// window among them) gets our engine on a machine without Microsoft Jet.
// The class is served exactly as inside the command-line tools; only the way
// it is found differs: through the registry instead of a registration in
// the program itself.
#include <atomic>
#include <new>
#include <string>

#include "compaction/JRO_TLB.h"
#include "engine/jet_engine.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"

namespace {

namespace com = platform::com;

std::atomic<long> serverLocks{0};

// The engine's own factory, with the locks that keep the DLL loaded counted.
class ServerFactory final : public com::ComObject<ServerFactory, com::IClassFactory, com::IID_IClassFactory> {
public:
    com::HRESULT COM_CALL CreateInstance(com::IUnknown* outer, com::REFIID riid, void** object) override {
        return engines_->CreateInstance(outer, riid, object);
    }
    com::HRESULT COM_CALL LockServer(com::BOOL lock) override {
        if (lock) {
            ++serverLocks;
        } else if (serverLocks > 0) {
            --serverLocks;
        }
        return com::S_OK;
    }

private:
    friend ComObject;
    ~ServerFactory() = default;
    com::ComPtr<com::IClassFactory> engines_ = engine::MakeJetEngineFactory();
};

com::HRESULT GetFactory(const com::CLSID& clsid, const com::IID& riid, void** object) {
    if (clsid != jro::CLSID_JetEngine) return com::CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ServerFactory();
    if (factory == nullptr) return com::E_OUTOFMEMORY;
    const com::HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

}  // namespace

// The Windows headers come after the layer's declarations, whose names some
// of their macros would otherwise replace.
#include "platform/win/win32.h"

namespace {

// The self-registration failure code of the COM conventions.
constexpr HRESULT kRegistrationFailed = static_cast<HRESULT>(0x80040201u);

HINSTANCE module = nullptr;

const std::wstring& ClassKey() {
    static const std::wstring key = L"CLSID\\" + std::wstring(platform::win::Wide(com::GuidToString(jro::CLSID_JetEngine)));
    return key;
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The server registered for the class now, or empty when none is.
std::wstring RegisteredServer() {
    const std::wstring key = ClassKey() + L"\\InprocServer32";
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

bool SameServer(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

LSTATUS SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return status;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return GetFactory(reinterpret_cast<const com::CLSID&>(clsid), reinterpret_cast<const com::IID&>(riid), object);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return engine::LiveJetEngines() == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

// Registers this DLL as the server of the JetEngine class, unless another
// server (Microsoft's Jet, where it is installed) already is: the system's
// engine is never displaced.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    const std::wstring self = ModulePath();
    if (self.empty()) return kRegistrationFailed;
    const std::wstring current = RegisteredServer();
    if (!current.empty() && !SameServer(current, self)) return kRegistrationFailed;
    if (SetText(ClassKey(), nullptr, L"JetEngine") != ERROR_SUCCESS) return kRegistrationFailed;
    const std::wstring server = ClassKey() + L"\\InprocServer32";
    if (SetText(server, nullptr, self) != ERROR_SUCCESS) return kRegistrationFailed;
    if (SetText(server, L"ThreadingModel", L"Apartment") != ERROR_SUCCESS) return kRegistrationFailed;
    return S_OK;
}

// Removes the class's registration only where it names this DLL.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    const std::wstring current = RegisteredServer();
    if (current.empty()) return S_OK;
    if (!SameServer(current, ModulePath())) return S_FALSE;
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : kRegistrationFailed;
}
