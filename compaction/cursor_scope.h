#pragma once
// Shows the hourglass for as long as it lives; the default cursor comes back
// however the scope is left.
#include "platform/screen_cursor.h"

namespace compaction {

class HourglassScope {
public:
    HourglassScope() { platform::Screen::SetCursor(platform::crHourGlass); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
    ~HourglassScope() {
        try {
            platform::Screen::SetCursor(platform::crDefault);
        } catch (...) {
            // A failing cursor backend must not replace the error in flight.
        }
    }
};

}  // namespace compaction
