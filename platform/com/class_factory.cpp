/*
 * Adapts a creation callback to IClassFactory. The factory starts with one reference, which
 * MakeClassFactory hands to the returned pointer without adding another.
 */
#include "platform/com/class_factory.h"

#include <new>
#include <utility>

#include "platform/com/com_object.h"

namespace platform::com {
namespace {

class ClassFactory final : public ComObject<ClassFactory, IClassFactory, IID_IClassFactory> {
public:
    explicit ClassFactory(ObjectCreator create) : create_(std::move(create)) {}

    HRESULT COM_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // Exceptions must not cross the COM boundary, so whatever the callback throws becomes a
        // result code.
        try {
            return create_(riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }
    // Lock and unlock requests are accepted but not counted; the factory's lifetime rests on its
    // references alone.
    HRESULT COM_CALL LockServer(BOOL) override { return S_OK; }

private:
    ObjectCreator create_;
};

}  // namespace

ComPtr<IClassFactory> MakeClassFactory(ObjectCreator create) {
    return ComPtr<IClassFactory>::Adopt(new ClassFactory(std::move(create)));
}

}  // namespace platform::com
