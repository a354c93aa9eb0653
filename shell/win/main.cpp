// The program entry on Windows: the main thread's COM apartment, the visual
// styles of the common controls, the hourglass backend, the main window and
// its message loop; the apartment closes at the end only if it opened.
#include "platform/com/apartment.h"
#include "platform/win/screen_cursor.h"
#include "shell/win/uMain.h"
#include "platform/win/win32.h"

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    const platform::com::HRESULT apartment = platform::com::CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    platform::win::InstallScreenCursor();
    int result = 0;
    {
        // The engine is whatever the system has registered for the JetEngine
        // class: Microsoft's Jet where it is installed, else jetengine.dll.
        TfrmMain frmMain(instance);
        frmMain.QuitWhenClosed(true);
        ::ShowWindow(frmMain.Window(), show);
        result = RunMessageLoop(frmMain);
    }
    if (apartment >= 0) platform::com::CoUninitialize();
    return result;
}
