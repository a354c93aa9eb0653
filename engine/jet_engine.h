#pragma once
// The JetEngine component: the object behind IJetEngine.CompactDatabase.
#include "platform/com/class_registry.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace engine {

// A factory of JetEngine objects, for whoever serves the class: the
// registration below inside a program, or the in-process server DLL.
platform::com::ComPtr<platform::com::IClassFactory> MakeJetEngineFactory();

// JetEngine objects alive in this process (a server may unload only at zero).
long LiveJetEngines() noexcept;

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
