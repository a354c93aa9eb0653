#include "shell/win/uMain.h"

#include <string>

#include "platform/exception.h"
#include "platform/win/shell_link.h"
#include "shell/start_button.h"
#include "shell/win/error_display.h"
#include "shell/win/open_dialog.h"
#include "platform/win/win32.h"
#include "shell/win/uMain_ids.h"

const char16_t* const TfrmMain::kMakerAddress = u"http://www.example.com/";
const char16_t* const TfrmMain::kDatabaseFilter = u"数据库文件(*.mdb)|*.mdb|所有文件(*)|*";

namespace {

constexpr COLORREF kLinkColour = RGB(0, 0, 255);

// Null until WM_INITDIALOG has stored the pointer and again once the destructor has cleared it, so
// callers have to check.
TfrmMain* FormOf(HWND window) { return reinterpret_cast<TfrmMain*>(::GetWindowLongPtrW(window, DWLP_USER)); }

std::u16string TextOf(HWND control) {
    const int length = ::GetWindowTextLengthW(control);
    // The extra unit holds the terminating zero that GetWindowTextW writes. The text is then cut
    // to the count really copied, since the length asked for beforehand may be larger than the
    // text.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int got = ::GetWindowTextW(control, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

// The labels are sized to their text in the window's font, as their
// description asks, so a text drawn in a substitute font is never clipped;
// their place and height stay.
void SizeLabelToText(HWND window, int id) {
    const HWND label = ::GetDlgItem(window, id);
    const std::u16string text = TextOf(label);
    const HDC dc = ::GetDC(label);
    // A fresh device context has the system font selected, not the label's, and would give the
    // wrong width. The old font goes back before the context is released.
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, platform::win::Wide(text), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    RECT place{};
    ::GetWindowRect(label, &place);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    // Labels only grow: a text 120 pixels wide widens a label of 100 to 120, while a text of 80
    // leaves it at 100.
    if (extent.cx > place.right - place.left) {
        ::SetWindowPos(label, nullptr, 0, 0, extent.cx, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* form = reinterpret_cast<TfrmMain*>(lParam);
            ::SetWindowLongPtrW(window, DWLP_USER, lParam);
            // From here on the constructor's window_ is set. This is the only place that hands the
            // new handle to the form.
            form->Attach(window);
            SizeLabelToText(window, IDC_LABEL1);
            SizeLabelToText(window, IDC_LABEL2);
            return TRUE;  // focus to the first control in tab order: the path box
        }
        case WM_COMMAND: {
            TfrmMain* form = FormOf(window);
            if (form == nullptr || lParam == 0) return TRUE;  // Enter and Esc arrive without a control: ignored
            return form->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
        }
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(window, IDC_LABEL2)) {
                const HDC dc = reinterpret_cast<HDC>(wParam);
                ::SetTextColor(dc, kLinkColour);
                ::SetBkMode(dc, TRANSPARENT);
                // For this message the dialog procedure returns the brush itself, not TRUE. A
                // system colour brush is owned by Windows and must not be deleted.
                return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            return FALSE;
        // The result has to be stored in DWLP_MSGRESULT as well: returning TRUE alone says the
        // message was handled, but not that the cursor is set.
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == ::GetDlgItem(window, IDC_LABEL2)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                ::SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            // The close box ends the program; the dialog manager would have
            // turned it into the Esc command, which does nothing here.
            ::DestroyWindow(window);
            return TRUE;
        case WM_DESTROY:
            // The form forgets the handle, so its destructor does not destroy the window a second
            // time. When the destructor started this, FormOf gives null and nothing is left to do.
            if (TfrmMain* form = FormOf(window)) {
                form->Attach(nullptr);
            }
            return FALSE;
        case WM_NCDESTROY:
            // The mark sits on the window and not in the form, so it can still be read here, after
            // WM_DESTROY has detached the form. A property has to be removed before its window is
            // gone.
            if (::GetPropW(window, L"ac.quit") != nullptr) {
                ::RemovePropW(window, L"ac.quit");
                ::PostQuitMessage(0);
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

TfrmMain::TfrmMain(HINSTANCE module) {
    ::CreateDialogParamW(module, MAKEINTRESOURCEW(IDD_FRMMAIN), nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    // The dialog's return value is not needed: WM_INITDIALOG ran inside the call and set window_,
    // which stays null if no window came about.
    if (window_ == nullptr) throw platform::Exception(u"无法创建主窗口");
    if (const HICON icon = ::LoadIconW(module, L"MAINICON")) {
        ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    FormCreate();
}

TfrmMain::~TfrmMain() {
    if (window_ != nullptr) {
        const HWND window = window_;
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        window_ = nullptr;
        ::DestroyWindow(window);
    }
}

// Other notifications of the four known controls are taken without effect. Those of the path box,
// such as a change of its text, return false.
bool TfrmMain::OnCommand(int control, int notification) {
    // Each handler runs inside RunHandler, so no exception travels out through the window
    // procedure into Windows code.
    const auto run = [this](void (TfrmMain::*handler)()) { shell::win::RunHandler([this, handler] { (this->*handler)(); }); };
    switch (control) {
        case IDC_BTNSELECTFILE:
            if (notification == BN_CLICKED) run(&TfrmMain::btnSelectFileClick);
            return true;
        case IDC_BTNCOMPACT:
            if (notification == BN_CLICKED) run(&TfrmMain::btnCompactClick);
            return true;
        case IDC_BTNCLOSE:
            if (notification == BN_CLICKED) run(&TfrmMain::btnCloseClick);
            return true;
        case IDC_LABEL2:
            if (notification == STN_CLICKED) run(&TfrmMain::Label2Click);
            return true;
        default:
            return false;
    }
}

void TfrmMain::FormCreate() { ::SetWindowTextW(window_, L"压缩数据库文件"); }

void TfrmMain::btnSelectFileClick() {
    const std::optional<std::u16string> chosen = shell::win::ChooseFile(window_, kDatabaseFilter, lastChosenFile_);
    // Cancelling keeps both the path box and the remembered file.
    if (!chosen) return;
    lastChosenFile_ = *chosen;
    ::SetDlgItemTextW(window_, IDC_EDTFILENAME, platform::win::Wide(lastChosenFile_));
}

void TfrmMain::btnCompactClick() {
    const HWND owner = window_;
    const shell::StartOutcome outcome = shell::CompactFromPathBox(
        TextOf(::GetDlgItem(window_, IDC_EDTFILENAME)),
        [owner](const std::u16string& question) { return shell::win::AskYesNo(owner, question.c_str()); });
    switch (outcome.kind) {
        case shell::StartOutcome::Kind::Compacted:
            shell::win::ShowInformation(window_, outcome.text.c_str());
            break;
        case shell::StartOutcome::Kind::Repaired:
            shell::win::ShowRepaired(window_, outcome.text.c_str(), shell::kRepairedCaption);
            break;
        case shell::StartOutcome::Kind::Declined:
            break;
    }
}

void TfrmMain::btnCloseClick() { ::DestroyWindow(window_); }

void TfrmMain::Label2Click() { platform::win::OpenWebAddress(window_, kMakerAddress); }

void TfrmMain::QuitWhenClosed(bool quit) {
    // The value 1 only has to differ from null, which is what WM_NCDESTROY tests for.
    if (quit) {
        ::SetPropW(window_, L"ac.quit", reinterpret_cast<HANDLE>(1));
    } else {
        ::RemovePropW(window_, L"ac.quit");
    }
}

int RunMessageLoop(const TfrmMain& frmMain) {
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The handle is read anew for each message because it turns null once the window is
        // destroyed. IsDialogMessageW provides the Tab, arrow and Enter keys of a dialog, and a
        // message it has taken must not be dispatched again.
        const HWND window = frmMain.Window();
        if (window != nullptr && ::IsDialogMessageW(window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
