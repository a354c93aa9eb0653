#pragma once
// The system's texts for result codes, as the tool shows them to the user.
#include <string>

#include "platform/com/types.h"

namespace platform::com {

// The text for `hr` in Simplified Chinese, or empty when the layer has none.
std::u16string SysErrorMessage(HRESULT hr);

// SysErrorMessage, or "OLE error %.8x" (eight lower-case hex digits) when that is empty.
std::u16string OleErrorText(HRESULT hr);

}  // namespace platform::com
