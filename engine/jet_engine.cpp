#include "engine/jet_engine.h"

#include <atomic>
#include <new>

#include "compaction/JRO_TLB.h"
#include "engine/compact_request.h"
#include "engine/compaction_job.h"
#include "engine/engine_failure.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"

namespace engine {
namespace {

using namespace platform::com;

constexpr std::u16string_view kSource = u"JetEngine";

std::u16string_view ViewOf(BSTR text) { return {text == nullptr ? u"" : text, SysStringLen(text)}; }

class JetEngine final : public EarlyBoundOnly<jro::IJetEngine> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == jro::IID_IJetEngine) {
            *object = static_cast<jro::IJetEngine*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CompactDatabase(BSTR sourceConnection, BSTR destinationConnection) override {
        SetErrorInfo(0, nullptr);
        try {
            const CompactRequest request = ParseCompactRequest(
                ViewOf(sourceConnection), ViewOf(destinationConnection));
            RunCompaction(request);
            return S_OK;
        } catch (const EngineFailure& failure) {
            return ReportError(failure.code, failure.description, kSource);
        } catch (const std::bad_alloc&) {
            return ReportError(E_OUTOFMEMORY, u"内存不足，无法完成压缩", kSource);
        } catch (...) {
            return ReportError(E_UNEXPECTED, u"压缩时发生意外错误", kSource);
        }
    }

private:
    ~JetEngine() = default;
    std::atomic<ULONG> references_{1};
};

HRESULT CreateJetEngine(REFIID riid, void** object) {
    auto* engine = new (std::nothrow) JetEngine();
    if (engine == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = engine->QueryInterface(riid, object);
    engine->Release();
    return hr;
}

}  // namespace

JetEngineRegistration::JetEngineRegistration()
    : registration_(jro::CLSID_JetEngine, MakeClassFactory(CreateJetEngine).Get()) {}

}  // namespace engine
