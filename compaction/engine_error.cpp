#include "compaction/engine_error.h"

#include <string>

#include "compaction/JRO_TLB.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/system_text.h"

namespace compaction {
namespace {

namespace com = platform::com;

struct EngineReport {
    std::u16string description;
    std::u16string place;  // the help file: "table<U+001F>index" for JET_E_UNKNOWNPRCKEY
    com::DWORD context = 0;
};

EngineReport TakeEngineReport() {
    EngineReport report;
    com::ComPtr<com::IErrorInfo> info;
    if (com::GetErrorInfo(0, info.Put()) != com::S_OK || !info) return report;
    com::Bstr description;
    if (com::SUCCEEDED(info->GetDescription(description.Put()))) report.description = description.ToString();
    com::Bstr place;
    if (com::SUCCEEDED(info->GetHelpFile(place.Put()))) report.place = place.ToString();
    if (com::FAILED(info->GetHelpContext(&report.context))) report.context = 0;
    // The error display adds a final full stop of its own where one belongs.
    std::u16string& text = report.description;
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
    return report;
}

}  // namespace

void ThrowEngineError(com::HRESULT hr) {
    EngineReport report = TakeEngineReport();
    if (report.description.empty()) report.description = com::OleErrorText(hr);
    const char16_t character = static_cast<char16_t>(report.context);
    if (hr == jro::JET_E_UNKNOWNPRCKEY && character != 0 && report.context <= 0xFFFF) {
        const size_t separator = report.place.find(jro::kFactSeparator);
        std::u16string table = separator == std::u16string::npos ? std::u16string() : report.place.substr(0, separator);
        std::u16string index = separator == std::u16string::npos ? report.place : report.place.substr(separator + 1);
        throw UnknownPrcKeyError(std::move(report.description), hr, character, std::move(table), std::move(index));
    }
    throw platform::EOleException(std::move(report.description), hr);
}

}  // namespace compaction
