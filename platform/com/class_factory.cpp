#include "platform/com/class_factory.h"

#include <atomic>
#include <new>
#include <utility>

namespace platform::com {
namespace {

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(ObjectCreator create) : create_(std::move(create)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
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

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            return create_(riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    ObjectCreator create_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

ComPtr<IClassFactory> MakeClassFactory(ObjectCreator create) {
    return ComPtr<IClassFactory>::Adopt(new ClassFactory(std::move(create)));
}

}  // namespace platform::com
