#pragma once
// The COM apartment: one single-threaded apartment per thread, opened and
// closed with balanced calls.
#include "platform/com/types.h"

namespace platform::com {

// Opens the calling thread's apartment: S_OK the first time, S_FALSE when it
// is open already (the call still counts and needs its own CoUninitialize).
// `reserved` must be null.
HRESULT CoInitialize(void* reserved);

// Undoes one CoInitialize of this thread; without an open apartment it does nothing.
void CoUninitialize() noexcept;

bool IsApartmentOpen() noexcept;

}  // namespace platform::com
