#pragma once
// The application-wide screen cursor. The compaction sets it around the
// engine call; the window layer installs a backend that makes the change
// visible at once, even though no events are processed meanwhile.
#include <functional>

namespace platform {

enum TCursor : int { crDefault = 0, crHourGlass = -11 };

class Screen {
public:
    static TCursor Cursor() noexcept;
    static void SetCursor(TCursor cursor);
    // The backend that shows the cursor; without one only the value changes.
    static void SetBackend(std::function<void(TCursor)> backend);
};

}  // namespace platform
