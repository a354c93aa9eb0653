#include "platform/qt/qt_screen_cursor.h"

#include "platform/screen_cursor.h"

#include <QCursor>
#include <QGuiApplication>

#ifdef AC_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform::qt {
namespace {

// The compaction blocks the thread right after changing the cursor, so the
// request must leave the process now: the event loop will not run to send it.
void PushToWindowSystem() {
#ifdef AC_HAVE_XCB
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) xcb_flush(connection);
    }
#endif
}

void ShowCursor(TCursor cursor) {
    if (!qGuiApp) return;
    // Only the override this backend pushed is ever taken away, so one that
    // someone else set (a drag, a dialog) is left alone.
    static bool overrideShown = false;
    if (cursor == crHourGlass) {
        if (overrideShown) {
            QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            overrideShown = true;
        }
    } else if (overrideShown) {
        QGuiApplication::restoreOverrideCursor();
        overrideShown = false;
    }
    PushToWindowSystem();
}

}  // namespace

void InstallScreenCursor() { Screen::SetBackend(ShowCursor); }

}  // namespace platform::qt
