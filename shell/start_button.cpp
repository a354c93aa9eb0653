#include "shell/start_button.h"

#include <algorithm>

#include "compaction/CompactAccessDatabase.h"
#include "platform/exception.h"

namespace shell {

bool IsBlankPath(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit <= u' '; });
}

void CompactFromPathBox(const std::u16string& pathBoxText) {
    if (IsBlankPath(pathBoxText)) throw platform::Exception(kEmptyPathMessage);
    compaction::CompactAccessDatabase(pathBoxText);
}

}  // namespace shell
