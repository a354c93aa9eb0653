#pragma once
// The IUnknown half of an object that offers one interface: a thread-safe
// reference count that starts at one (its creator's reference) and deletes
// the object with the last release, and QueryInterface answering IUnknown
// and the listed interface identifiers with the one interface pointer.
// Usage: class Engine final : public ComObject<Engine, IEngine, IID_IDispatch, IID_IEngine> { ... };
#include <atomic>

#include "platform/com/unknown.h"

namespace platform::com {

template <typename Derived, typename Interface, const IID&... Offered>
class ComObject : public Interface {
public:
    HRESULT COM_CALL QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || ((riid == Offered) || ...)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG COM_CALL AddRef() override { return ++references_; }
    ULONG COM_CALL Release() override {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

protected:
    ~ComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace platform::com
