#pragma once
// Shows platform::Screen's cursor as the application's override cursor.

namespace platform::qt {

// Installs the backend into platform::Screen. Call once the QGuiApplication
// exists. The hourglass becomes Qt::WaitCursor on every window of the
// application; the default cursor takes the override away again.
void InstallScreenCursor();

}  // namespace platform::qt
