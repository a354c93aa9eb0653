/*
 * Keeps a separate depth count for each thread, so nested opens and closes pair up without locking
 * and one thread's calls never affect another's.
 */
#include "platform/com/apartment.h"

#include "platform/com/hresult.h"

namespace platform::com {
namespace {

thread_local unsigned apartmentDepth = 0;

}  // namespace

HRESULT CoInitialize(void* reserved) {
    if (reserved != nullptr) return E_INVALIDARG;
    return apartmentDepth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() noexcept {
    if (apartmentDepth > 0) --apartmentDepth;
}

bool IsApartmentOpen() noexcept { return apartmentDepth > 0; }

}  // namespace platform::com
