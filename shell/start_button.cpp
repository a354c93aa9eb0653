#include "shell/start_button.h"

#include <algorithm>

#include "compaction/CompactAccessDatabase.h"
#include "platform/exception.h"

namespace shell {

bool IsBlankPath(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit <= u' '; });
}

std::u16string CompactFromPathBox(const std::u16string& pathBoxText) {
    if (IsBlankPath(pathBoxText)) throw platform::Exception(kEmptyPathMessage);
    const compaction::CompactionResult result = compaction::CompactAccessDatabase(pathBoxText);
    // A repaired database is news the user must read; a sound one is not.
    return result.repaired ? result.message : std::u16string(kSuccessMessage);
}

}  // namespace shell
