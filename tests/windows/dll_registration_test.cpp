// jetengine.dll's own exports, called as regsvr32 and ole32 call them: the
// registration under the JRO class identifier, which never displaces another
// server (Microsoft's Jet, where installed), creation through the registry,
// and unloading only when no engine is alive. Runs while no test relies on
// the class's registration (ctest orders it before the fixture).
#include <gtest/gtest.h>

#include <string>

#include "compaction/JRO_TLB.h"
#include "platform/com/apartment.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_ptr.h"

namespace {

namespace com = platform::com;
// These copies are taken before win32.h is included below. The Windows headers define S_OK,
// S_FALSE and REGDB_E_CLASSNOTREG as macros, so a spelling such as com::S_OK would no longer
// compile after that point.
constexpr com::HRESULT kOk = com::S_OK;
constexpr com::HRESULT kFalse = com::S_FALSE;
constexpr com::HRESULT kNotRegistered = com::REGDB_E_CLASSNOTREG;

// Returns the raw result instead of throwing, so the tests can compare both a success and the "not
// registered" answer.
com::HRESULT CreateEngine(com::ComPtr<jro::IJetEngine>& engine) {
    return com::CoCreateInstance(jro::CLSID_JetEngine, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                 jro::IID_IJetEngine, engine.PutVoid());
}

}  // namespace

#include "platform/win/win32.h"

namespace {

using Export = HRESULT(STDAPICALLTYPE*)();

const wchar_t kServerKey[] = L"CLSID\\{DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}\\InprocServer32";
const wchar_t kClassKey[] = L"CLSID\\{DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}";

// Reads the key's unnamed value, where COM keeps the server's path. A failed read gives an empty
// string, which the tests take as "no server registered".
std::wstring RegisteredServer() {
    wchar_t value[1024] = {};
    // The size is in bytes and holds back one character, so the zeroed buffer stays terminated:
    // 2048 - 2 = 2046 bytes.
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CLASSES_ROOT, kServerKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// Creating the key also creates the class key above it. The stored size counts the terminator: a
// path of 29 characters takes (29 + 1) * 2 = 60 bytes. The function returns void because ASSERT_EQ
// requires it, and a failed assertion leaves only this function.
void RegisterOtherServer(const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

class DllRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(com::CoInitialize(nullptr), kOk);
        ASSERT_EQ(RegisteredServer(), L"") << "the class is registered already";
        dll = ::LoadLibraryW(AC_JETENGINE_DLL);
        ASSERT_NE(dll, nullptr) << "jetengine.dll not found";
        registerServer = reinterpret_cast<Export>(::GetProcAddress(dll, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<Export>(::GetProcAddress(dll, "DllUnregisterServer"));
        canUnload = reinterpret_cast<Export>(::GetProcAddress(dll, "DllCanUnloadNow"));
        // DllGetClassObject is checked for presence only. It takes parameters, so it does not fit
        // the Export type, and ole32 is the one to call it.
        ASSERT_TRUE(registerServer && unregisterServer && canUnload && ::GetProcAddress(dll, "DllGetClassObject"));
    }
    // Runs after a failed test too. It deletes the class key with all its subkeys, so a server
    // path planted by one test does not meet the next SetUp.
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
        com::CoUninitialize();
    }
    HMODULE dll = nullptr;
    Export registerServer = nullptr;
    Export unregisterServer = nullptr;
    Export canUnload = nullptr;
};

TEST_F(DllRegistrationTest, AnotherServerIsNeverDisplaced) {
    const std::wstring other = L"C:\\windows\\system32\\msjro.dll";
    RegisterOtherServer(other);
    EXPECT_LT(registerServer(), 0);
    EXPECT_EQ(RegisteredServer(), other);
    // S_FALSE is a success code: the call went well but removed nothing, as the registered path
    // belongs to another server.
    EXPECT_EQ(unregisterServer(), kFalse) << "not ours to remove";
    EXPECT_EQ(RegisteredServer(), other);
}

TEST_F(DllRegistrationTest, RegisteredServerCreatesEnginesAndUnloadsOnlyWhenNoneIsAlive) {
    ASSERT_EQ(registerServer(), kOk);
    // Compared without regard to case, as Windows paths may differ in case and still name the same
    // file.
    EXPECT_EQ(::lstrcmpiW(RegisteredServer().c_str(), AC_JETENGINE_DLL), 0);
    EXPECT_EQ(registerServer(), kOk) << "registering again is harmless";
    {
        // The block releases the engine before the DLL is asked again whether it can unload.
        com::ComPtr<jro::IJetEngine> engine;
        ASSERT_EQ(CreateEngine(engine), kOk) << "ole32 found the server through the registry";
        EXPECT_EQ(canUnload(), kFalse) << "an engine is alive";
    }
    EXPECT_EQ(canUnload(), kOk);
    EXPECT_EQ(unregisterServer(), kOk);
    EXPECT_EQ(RegisteredServer(), L"");
    ::CoFreeUnusedLibraries();
    // The fixture's own LoadLibraryW keeps the DLL in memory, yet creation must fail: the registry
    // entry decides, not the loaded module.
    com::ComPtr<jro::IJetEngine> none;
    EXPECT_EQ(CreateEngine(none), kNotRegistered);
}

}  // namespace
