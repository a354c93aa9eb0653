#pragma once
// A ready-made class factory for components whose objects cannot be
// aggregated: the usual case, and the only one this tool needs.
#include <functional>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace platform::com {

// `create` makes one new object and hands back the interface `riid` of it
// in `object` (typically: new the object, QueryInterface, Release). The
// factory itself refuses outer objects with CLASS_E_NOAGGREGATION.
using ObjectCreator = std::function<HRESULT(REFIID riid, void** object)>;

ComPtr<IClassFactory> MakeClassFactory(ObjectCreator create);

}  // namespace platform::com
