#pragma once
// The base interfaces of every COM object. The virtual methods are declared
// in the standard order, so each one sits in its standard method-table slot:
// IUnknown 0-2, IDispatch 3-6, and an interface derived from IDispatch starts
// its own methods at slot 7.
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace platform::com {

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    virtual HRESULT COM_CALL QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG COM_CALL AddRef() = 0;
    virtual ULONG COM_CALL Release() = 0;

protected:
    // Objects end their life through Release, never through delete.
    ~IUnknown() = default;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT COM_CALL GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT COM_CALL GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    virtual HRESULT COM_CALL GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale, DISPID* ids) = 0;
    virtual HRESULT COM_CALL Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT COM_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT COM_CALL LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Implements the late-bound half of IDispatch for objects that are only ever
// called early-bound through their method table: they offer no type
// information and no dispatch identifiers.
template <typename Interface>
class EarlyBoundOnly : public Interface {
public:
    HRESULT COM_CALL GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT COM_CALL GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override {
        if (typeInfo != nullptr) *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT COM_CALL GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT COM_CALL Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~EarlyBoundOnly() = default;
};

}  // namespace platform::com
