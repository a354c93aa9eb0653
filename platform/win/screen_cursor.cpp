/*
 * Gives Screen a backend that shows the wait cursor for crHourGlass and the arrow for every other
 * value.
 */
#include "platform/win/screen_cursor.h"

#include "platform/screen_cursor.h"
#include "platform/win/win32.h"

namespace platform::win {

void InstallScreenCursor() {
    Screen::SetBackend([](TCursor cursor) {
        ::SetCursor(::LoadCursorW(nullptr, cursor == crHourGlass ? IDC_WAIT : IDC_ARROW));
    });
}

}  // namespace platform::win
