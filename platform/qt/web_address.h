#pragma once
// Opening a web address in the user's browser. The result is not reported:
// a desktop without a browser simply shows nothing.
#include <functional>
#include <string>

namespace platform {

using WebAddressOpener = std::function<void(const std::u16string& address)>;

void OpenWebAddress(const std::u16string& address);

// Replaces the opener (the default asks the desktop's URL handler) and
// returns the previous one, so a caller can put it back.
WebAddressOpener SetWebAddressOpener(WebAddressOpener opener);

}  // namespace platform
