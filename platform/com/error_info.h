#pragma once
// Per-thread COM error information: a failing method leaves a description of
// its failure for its caller, which takes it with GetErrorInfo.
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace platform::com {

inline constexpr IID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo{0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

class IErrorInfo : public IUnknown {
public:
    virtual HRESULT COM_CALL GetGUID(GUID* guid) = 0;
    virtual HRESULT COM_CALL GetSource(BSTR* source) = 0;
    virtual HRESULT COM_CALL GetDescription(BSTR* description) = 0;
    virtual HRESULT COM_CALL GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT COM_CALL GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

class ICreateErrorInfo : public IUnknown {
public:
    virtual HRESULT COM_CALL SetGUID(REFIID guid) = 0;
    virtual HRESULT COM_CALL SetSource(LPOLESTR source) = 0;
    virtual HRESULT COM_CALL SetDescription(LPOLESTR description) = 0;
    virtual HRESULT COM_CALL SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT COM_CALL SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// A new, empty error object; query it for IErrorInfo to hand it to SetErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo);

// Replaces this thread's error information (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* errorInfo);

// Hands this thread's error information to the caller and clears it: S_OK
// with the object, or S_FALSE and null when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** errorInfo);

// For failing methods: records `description` (and `source`) as this thread's
// error information and returns `hr`, so a method can `return ReportError(...)`.
HRESULT ReportError(HRESULT hr, std::u16string_view description, std::u16string_view source = {});

}  // namespace platform::com
