#include "platform/qt/display_probe.h"

#include <cstdlib>
#include <string_view>

#ifdef AC_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform::qt {
namespace {

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

bool XServerAnswers(std::string_view display) {
    if (display.empty()) return false;
#ifdef AC_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
#else
    return true;  // without the client library Qt is left to find out
#endif
}

}  // namespace

bool DisplayReachable() {
#ifdef _WIN32
    return true;
#else
    const std::string_view platform = Variable("QT_QPA_PLATFORM");
    if (!platform.empty() && !platform.starts_with("xcb")) return true;
    if (platform.empty() && !Variable("WAYLAND_DISPLAY").empty()) return true;
    return XServerAnswers(Variable("DISPLAY"));
#endif
}

}  // namespace platform::qt
