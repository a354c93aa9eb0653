#pragma once
// Declarations of the Jet and Replication Objects component: the JetEngine
// class, its IJetEngine interface and the creator CoJetEngine.
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace jro {

using platform::com::BSTR;
using platform::com::HRESULT;

inline constexpr platform::com::CLSID CLSID_JetEngine{
    0xDE88C160, 0xFF2C, 0x11D1, {0xBB, 0x6F, 0x00, 0xC0, 0x4F, 0xAE, 0x22, 0xDA}};
inline constexpr platform::com::IID IID_IJetEngine{
    0x9F63D980, 0xFF25, 0x11D1, {0xBB, 0x6F, 0x00, 0xC0, 0x4F, 0xAE, 0x22, 0xDA}};

// Called early-bound: CompactDatabase is the first method after the seven of
// IUnknown and IDispatch. Each argument is a full OLE DB connection string;
// the engine writes a compacted copy of the source database to the
// destination, and on failure returns a failing code and leaves its
// description as the thread's error information.
class IJetEngine : public platform::com::IDispatch {
public:
    virtual HRESULT COM_CALL CompactDatabase(BSTR sourceConnection, BSTR destConnection) = 0;

protected:
    ~IJetEngine() = default;
};

// The one failure of this engine that its caller may answer, as its own code
// (FACILITY_ITF of IJetEngine): the Chinese PRC sort order knows no key for
// a character of an indexed text, so the copy could be written only in the
// General sort order. The error information then carries the facts apart
// from its description: the character's code as the help context, and
// "table<U+001F>index" as the help file (Jet names hold no control
// characters). Microsoft's Jet knows every key and never returns it.
inline constexpr HRESULT JET_E_UNKNOWNPRCKEY = platform::com::MakeHresult(0x80040804);
inline constexpr char16_t kFactSeparator = u'\x1F';

class CoJetEngine {
public:
    // A new JetEngine object. Raises platform::EOleException, with the
    // system's text for the failure and the class identifier, when the class
    // is not available or lacks IJetEngine.
    static platform::com::ComPtr<IJetEngine> Create();
};

}  // namespace jro
