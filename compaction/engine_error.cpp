/*
 * Builds the exception for a failed engine call from the thread's error information, falling back
 * to the system text for the code. It must run before another COM call replaces that information.
 */
#include "compaction/engine_error.h"

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/system_text.h"

namespace compaction {
namespace {

namespace com = platform::com;

std::u16string EngineDescription() {
    com::ComPtr<com::IErrorInfo> info;
    // Having no error information is reported as S_FALSE, a success code, so the test is against
    // S_OK and not FAILED.
    if (com::GetErrorInfo(0, info.Put()) != com::S_OK || !info) return {};
    com::Bstr description;
    if (com::FAILED(info->GetDescription(description.Put()))) return {};
    std::u16string text = description.ToString();
    // The error display adds a final full stop of its own where one belongs.
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
    return text;
}

}  // namespace

platform::EOleException EngineError(com::HRESULT hr) {
    std::u16string message = EngineDescription();
    if (message.empty()) message = com::OleErrorText(hr);
    return platform::EOleException(std::move(message), hr);
}

}  // namespace compaction
