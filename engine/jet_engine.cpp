#include "engine/jet_engine.h"

#include <atomic>
#include <new>

#include "compaction/JRO_TLB.h"
#include "engine/compact_request.h"
#include "engine/compaction_job.h"
#include "engine/compaction_monitor.h"
#include "engine/engine_failure.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"

namespace engine {
namespace {

using namespace platform::com;

constexpr std::u16string_view kSource = u"JetEngine";

std::atomic<long> liveEngines{0};

std::u16string_view ViewOf(BSTR text) { return {text == nullptr ? u"" : text, SysStringLen(text)}; }

// A failure the caller may answer also leaves its facts in the error
// information's spare fields (see jro::JET_E_UNKNOWNPRCKEY).
HRESULT Report(const EngineFailure& failure) {
    const HRESULT hr = ReportError(failure.code, failure.description, kSource);
    if (failure.code != jro::JET_E_UNKNOWNPRCKEY) return hr;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return hr;
    ComPtr<ICreateErrorInfo> facts;
    if (SUCCEEDED(info->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(facts.Put()))) && facts) {
        facts->SetGUID(jro::IID_IJetEngine);
        facts->SetHelpContext(failure.character);
        std::u16string place = failure.table + jro::kFactSeparator + failure.index;
        facts->SetHelpFile(place.data());
    }
    SetErrorInfo(0, info.Get());
    return hr;
}

class JetEngine final
    : public ComObject<JetEngine, EarlyBoundOnly<jro::IJetEngine>, IID_IDispatch, jro::IID_IJetEngine> {
public:
    HRESULT COM_CALL CompactDatabase(BSTR sourceConnection, BSTR destinationConnection) override {
        SetErrorInfo(0, nullptr);
        try {
            const CompactRequest request = ParseCompactRequest(
                ViewOf(sourceConnection), ViewOf(destinationConnection));
            RunCompaction(request);
            return S_OK;
        } catch (const EngineFailure& failure) {
            return Report(failure);
        } catch (const CompactionStopped&) {
            return ReportError(E_ABORT, u"压缩已中断，数据库没有改变", kSource);
        } catch (const std::bad_alloc&) {
            return ReportError(E_OUTOFMEMORY, u"内存不足，无法完成压缩", kSource);
        } catch (...) {
            return ReportError(E_UNEXPECTED, u"压缩时发生意外错误", kSource);
        }
    }

    JetEngine() { ++liveEngines; }

private:
    friend ComObject;  // ends the object's life in Release
    ~JetEngine() { --liveEngines; }
};

HRESULT CreateJetEngine(REFIID riid, void** object) {
    auto* engine = new (std::nothrow) JetEngine();
    if (engine == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = engine->QueryInterface(riid, object);
    engine->Release();
    return hr;
}

}  // namespace

ComPtr<IClassFactory> MakeJetEngineFactory() { return MakeClassFactory(CreateJetEngine); }

long LiveJetEngines() noexcept { return liveEngines; }

JetEngineRegistration::JetEngineRegistration() : registration_(jro::CLSID_JetEngine, MakeJetEngineFactory().Get()) {}

}  // namespace engine
