/*
 * Carries descriptive error text beside an HRESULT through one error object per thread.
 * ReportError creates an object, fills it through ICreateErrorInfo, then stores its IErrorInfo
 * side in the thread's slot. GetErrorInfo moves it out of the slot, so each stored error is read
 * once. The slot and the objects are reference counted, and a new error replaces the one before
 * it.
 */
#include "platform/com/error_info.h"

#include <atomic>
#include <new>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"

namespace platform::com {

// On Windows the error objects and the thread's slot are oleaut32's
// (platform/win/error_info.cpp); ReportError below serves both.
#ifndef _WIN32
namespace {

// Implements both interfaces itself because ComObject serves only one. The two bases share the
// single reference count, so a reference taken through either keeps the whole object alive.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT COM_CALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown occurs in both bases, so it is always answered through IErrorInfo: COM identity
        // needs the same pointer for every IUnknown query.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (riid == IID_ICreateErrorInfo) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG COM_CALL AddRef() override { return ++references_; }
    ULONG COM_CALL Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT COM_CALL GetGUID(GUID* guid) override {
        if (guid == nullptr) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT COM_CALL GetSource(BSTR* source) override { return Copy(source_, source); }
    HRESULT COM_CALL GetDescription(BSTR* description) override { return Copy(description_, description); }
    HRESULT COM_CALL GetHelpFile(BSTR* helpFile) override { return Copy(helpFile_, helpFile); }
    HRESULT COM_CALL GetHelpContext(DWORD* helpContext) override {
        if (helpContext == nullptr) return E_INVALIDARG;
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT COM_CALL SetGUID(REFIID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT COM_CALL SetSource(LPOLESTR source) override { return Assign(source_, source); }
    HRESULT COM_CALL SetDescription(LPOLESTR description) override { return Assign(description_, description); }
    HRESULT COM_CALL SetHelpFile(LPOLESTR helpFile) override { return Assign(helpFile_, helpFile); }
    HRESULT COM_CALL SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    // Hands the caller a new string to free. An unset field comes back as an allocated string of
    // length zero, so null here means only that memory ran out.
    static HRESULT Copy(const std::u16string& from, BSTR* to) {
        if (to == nullptr) return E_INVALIDARG;
        *to = SysAllocStringLen(from.data(), static_cast<UINT>(from.size()));
        return *to == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    static HRESULT Assign(std::u16string& to, LPCOLESTR from) {
        // A null `from` clears the field. Allocation failure is caught here because the setters
        // are COM methods and must return a code.
        try {
            to = from == nullptr ? std::u16string() : std::u16string(from);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    std::atomic<ULONG> references_{1};
    GUID guid_ = GUID_NULL;
    std::u16string source_;
    std::u16string description_;
    std::u16string helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error object; its reference is dropped when the thread ends.
thread_local ComPtr<IErrorInfo> threadError;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) {
    if (errorInfo == nullptr) return E_INVALIDARG;
    // The new object's initial reference passes to the caller. The non-throwing form gives null
    // when memory runs out, which is also what the caller's pointer then receives.
    auto* object = new (std::nothrow) ErrorObject();
    *errorInfo = object;
    return object == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* errorInfo) {
    if (reserved != 0) return E_INVALIDARG;
    // The slot needs a reference of its own, as the caller keeps the one it has. A null
    // `errorInfo` simply clears the slot.
    if (errorInfo != nullptr) errorInfo->AddRef();
    // Assignment swaps the new pointer in and releases the previous error object afterwards.
    threadError = ComPtr<IErrorInfo>::Adopt(errorInfo);
    return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** errorInfo) {
    if (errorInfo == nullptr) return E_INVALIDARG;
    *errorInfo = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    *errorInfo = threadError.Detach();
    // The slot's reference now belongs to the caller, and a second call without a new error in
    // between gets S_FALSE and null.
    return *errorInfo == nullptr ? S_FALSE : S_OK;
}
#endif

// Returns `hr` unchanged on every return path, so a failing method can end with `return
// ReportError(...)`. Failing to record the text does not replace the original error.
HRESULT ReportError(HRESULT hr, std::u16string_view description, std::u16string_view source) {
    ComPtr<ICreateErrorInfo> creator;
    if (FAILED(CreateErrorInfo(creator.Put()))) return hr;
    // The setters take zero-terminated strings.
    std::u16string descriptionText(description);
    std::u16string sourceText(source);
    creator->SetDescription(descriptionText.data());
    creator->SetSource(sourceText.data());
    ComPtr<IErrorInfo> info;
    // Storing adds a reference. With the object above, the count goes from 1 (`creator`) to 2
    // (`info`) to 3 (slot), then back to 1 as the two locals end, leaving the slot as sole owner.
    if (SUCCEEDED(creator->QueryInterface(IID_IErrorInfo, info.PutVoid()))) SetErrorInfo(0, info.Get());
    return hr;
}

}  // namespace platform::com
