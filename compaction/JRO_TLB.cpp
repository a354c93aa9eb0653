/*
 * Creates the engine in two steps, first as a plain IUnknown and then through QueryInterface for
 * IJetEngine, with each failure leaving through one throwing helper that carries the HRESULT.
 */
#include "compaction/JRO_TLB.h"

#include "platform/com/class_registry.h"
#include "platform/com/system_text.h"
#include "platform/exception.h"

namespace jro {
namespace {

namespace com = platform::com;

[[noreturn]] void CreationFailed(HRESULT hr) {
    std::u16string message = com::OleErrorText(hr);
    message += u", ClassID: ";
    message += com::GuidToString(CLSID_JetEngine);
    throw platform::EOleException(std::move(message), hr);
}

}  // namespace

com::ComPtr<IJetEngine> CoJetEngine::Create() {
    com::ComPtr<com::IUnknown> object;
    HRESULT hr = com::CoCreateInstance(CLSID_JetEngine, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_LOCAL_SERVER,
                                       com::IID_IUnknown, object.PutVoid());
    if (com::FAILED(hr)) CreationFailed(hr);
    // A success code with no object counts as E_NOINTERFACE, so the caller can use the returned
    // pointer without a null check.
    if (!object) CreationFailed(com::E_NOINTERFACE);
    com::ComPtr<IJetEngine> engine;
    hr = object->QueryInterface(IID_IJetEngine, engine.PutVoid());
    if (com::FAILED(hr)) CreationFailed(hr);
    if (!engine) CreationFailed(com::E_NOINTERFACE);
    return engine;
}

}  // namespace jro
