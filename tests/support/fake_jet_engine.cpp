/*
 * Registers a class factory for CLSID_JetEngine, so that code creating the engine through COM gets
 * an object that records each CompactDatabase call and then runs a replaceable action. The
 * FakeJetEngine, the factory and the engine objects share one State, so a new script also reaches
 * objects that already exist. Tests set the script before the code under test runs and read the
 * calls and counts afterwards. The file actions take their paths from the connection strings.
 */
#include "tests/support/fake_jet_engine.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "compaction/JRO_TLB.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "platform/exception.h"
#include "platform/oledb/connection_string.h"
#include "platform/text/utf16.h"

namespace test_support {

namespace com = platform::com;

// Held by shared_ptr, so an engine object that outlives the FakeJetEngine can still lower `live`
// when it goes. Nothing here is locked; calls and checks belong on one thread.
struct FakeJetEngine::State {
    CompactAction action = CopySource();
    bool offerIJetEngine = true;
    std::vector<CompactCall> calls;
    int created = 0;
    int live = 0;
};

namespace {

class FakeEngineObject final : public com::EarlyBoundOnly<jro::IJetEngine> {
public:
    explicit FakeEngineObject(std::shared_ptr<FakeJetEngine::State> state) : state_(std::move(state)) {
        ++state_->created;
        ++state_->live;
    }

    HRESULT COM_CALL QueryInterface(com::REFIID riid, void** object) override {
        if (object == nullptr) return com::E_POINTER;
        *object = nullptr;
        // All three interfaces are answered with the same pointer. The offer flag is read at each
        // query, so switching it also affects existing objects.
        if (riid == com::IID_IUnknown || riid == com::IID_IDispatch ||
            (riid == jro::IID_IJetEngine && state_->offerIJetEngine)) {
            *object = static_cast<jro::IJetEngine*>(this);
            AddRef();
            return com::S_OK;
        }
        return com::E_NOINTERFACE;
    }
    com::ULONG COM_CALL AddRef() override { return ++references_; }
    com::ULONG COM_CALL Release() override {
        const com::ULONG left = --references_;
        if (left == 0) {
            // The count has to drop before the delete, which destroys state_. The local `left`
            // stays valid for the return.
            --state_->live;
            delete this;
        }
        return left;
    }

    HRESULT COM_CALL CompactDatabase(com::BSTR source, com::BSTR destination) override {
        CompactCall call{std::u16string(ViewOf(source)), std::u16string(ViewOf(destination)),
                         platform::Screen::Cursor()};
        // Recorded before the action runs, so failed calls are listed too.
        state_->calls.push_back(call);
        // No exception may cross the interface; a script's error becomes the call's.
        try {
            return state_->action(call);
        } catch (const platform::Exception& error) {
            return com::ReportError(com::E_FAIL, error.Message(), u"Fake JetEngine");
        } catch (const std::exception&) {
            return com::ReportError(com::E_UNEXPECTED, u"测试引擎内部错误", u"Fake JetEngine");
        }
    }

private:
    // The length comes from the BSTR, so embedded NULs are kept; a null BSTR has length 0 and
    // gives an empty view.
    static std::u16string_view ViewOf(com::BSTR text) {
        return {text == nullptr ? u"" : text, com::SysStringLen(text)};
    }

    std::shared_ptr<FakeJetEngine::State> state_;
    // The count starts at 1 for the creator, who must release that reference.
    std::atomic<com::ULONG> references_{1};
};

std::string NativePath(const std::u16string& path) { return platform::text::ToUtf8(path); }

}  // namespace

// The entry is declared last and so destroyed first, while the factory is still held.
struct FakeJetEngine::Registration {
    com::ComPtr<com::IClassFactory> factory;
    std::unique_ptr<com::ClassRegistration> entry;
};

std::u16string DataSource(const std::u16string& connection) {
    const auto value = platform::oledb::Find(platform::oledb::Parse(connection), u"Data Source");
    if (!value) throw platform::Exception(u"连接字符串中没有 Data Source：" + connection);
    return *value;
}

CompactAction CopySource() {
    return [](const CompactCall& call) -> HRESULT {
        const std::u16string source = DataSource(call.source);
        std::ifstream in(NativePath(source), std::ios::binary);
        // The source is checked before the destination is opened, because opening that one
        // truncates it. A missing source leaves an existing destination as it was.
        if (!in) {
            return com::ReportError(com::HRESULT_FROM_WIN32(com::ERROR_FILE_NOT_FOUND),
                                    u"找不到文件“" + source + u"”。", u"Fake JetEngine");
        }
        std::ofstream out(NativePath(DataSource(call.destination)), std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!out) return com::ReportError(com::STG_E_WRITEFAULT, u"无法写入目标文件。", u"Fake JetEngine");
        return com::S_OK;
    };
}

CompactAction WriteDestination(std::string content) {
    return [content = std::move(content)](const CompactCall& call) -> HRESULT {
        std::ofstream out(NativePath(DataSource(call.destination)), std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) return com::ReportError(com::STG_E_WRITEFAULT, u"无法写入目标文件。", u"Fake JetEngine");
        return com::S_OK;
    };
}

CompactAction SucceedWithoutOutput() {
    return [](const CompactCall&) -> HRESULT { return com::S_OK; };
}

CompactAction Fail(HRESULT hr, std::optional<std::u16string> description) {
    return [hr, description = std::move(description)](const CompactCall&) -> HRESULT {
        // Without a description only the code is returned, and the action sets no error
        // information.
        if (!description) return hr;
        return com::ReportError(hr, *description, u"Fake JetEngine");
    };
}

FakeJetEngine::FakeJetEngine() : state_(std::make_shared<State>()), registration_(std::make_unique<Registration>()) {
    registration_->factory = com::MakeClassFactory([state = state_](com::REFIID riid, void** object) -> HRESULT {
        auto* engine = new FakeEngineObject(state);
        const HRESULT hr = engine->QueryInterface(riid, object);
        // This gives up the creator's reference. After a successful query the count goes from 2 to
        // 1 and the caller owns the object; after a refused one it goes from 1 to 0 and the object
        // is deleted, so it counts as created but not as live.
        engine->Release();
        return hr;
    });
    registration_->entry = std::make_unique<com::ClassRegistration>(jro::CLSID_JetEngine, registration_->factory.Get());
    if (com::FAILED(registration_->entry->Result())) throw platform::Exception(u"无法注册测试用的 JetEngine");
}

// Defined here because Registration is incomplete in the header, and unique_ptr needs the full
// type to delete it.
FakeJetEngine::~FakeJetEngine() = default;

void FakeJetEngine::Script(CompactAction action) { state_->action = std::move(action); }
void FakeJetEngine::OfferIJetEngine(bool offer) { state_->offerIJetEngine = offer; }
const std::vector<CompactCall>& FakeJetEngine::Calls() const { return state_->calls; }
int FakeJetEngine::CreatedObjects() const { return state_->created; }
int FakeJetEngine::LiveObjects() const { return state_->live; }

}  // namespace test_support
