#pragma once
// The JetEngine component: the object behind IJetEngine.CompactDatabase.
#include "platform/com/class_registry.h"

namespace engine {

// Makes the JetEngine class available to CoCreateInstance for as long as
// the registration lives (the program holds one from start to exit).
class JetEngineRegistration {
public:
    JetEngineRegistration();
    platform::com::HRESULT Result() const noexcept { return registration_.Result(); }

private:
    platform::com::ClassRegistration registration_;
};

}  // namespace engine
