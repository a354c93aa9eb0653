#include "platform/screen_cursor.h"

#include <utility>

namespace platform {
namespace {

// The tool runs its window and its compaction on one thread, so plain
// process-wide state is enough here.
TCursor& CurrentCursor() {
    static TCursor cursor = crDefault;
    return cursor;
}

std::function<void(TCursor)>& Backend() {
    static std::function<void(TCursor)> backend;
    return backend;
}

}  // namespace

TCursor Screen::Cursor() noexcept { return CurrentCursor(); }

void Screen::SetCursor(TCursor cursor) {
    CurrentCursor() = cursor;
    if (Backend()) Backend()(cursor);
}

void Screen::SetBackend(std::function<void(TCursor)> backend) { Backend() = std::move(backend); }

}  // namespace platform
