#pragma once
// The main window on Windows: the dialog IDD_FRMMAIN of the resource script
// (uMain.rc), whose template holds every control with its place, size, text
// and tab order; the code sets the caption and binds the handlers by control
// identifier. A modeless dialog, so that the program's own message loop runs
// it like any main window.
#include <string>

struct HWND__;
struct HINSTANCE__;

class TfrmMain {
public:
    using Handle = HWND__*;

    // Creates the window from its template (hidden until shown) and runs
    // FormCreate. Raises platform::Exception when the template is missing.
    explicit TfrmMain(HINSTANCE__* module);
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;
    ~TfrmMain();

    Handle Window() const { return window_; }
    // Ends the program's message loop when the window is destroyed.
    void QuitWhenClosed(bool quit);

    // The maker's web site, opened by the link.
    static const char16_t* const kMakerAddress;
    // The open dialog's filters in description|pattern form.
    static const char16_t* const kDatabaseFilter;

    void FormCreate();
    void btnSelectFileClick();
    void btnCompactClick();
    void btnCloseClick();
    void Label2Click();

    // The file name the open dialog opens with next (empty the first time).
    const std::u16string& OpenDialogInitialFile() const { return lastChosenFile_; }
    // Set while the window is being created from its template.
    void Attach(Handle window) { window_ = window; }

    // Handles one command of a control; false for commands it does not take.
    bool OnCommand(int control, int notification);

private:

    Handle window_ = nullptr;
    // The open dialog shows the file chosen last; typing does not change it.
    std::u16string lastChosenFile_;
};

// Runs the program's message loop until the main window is destroyed.
int RunMessageLoop(const TfrmMain& frmMain);
