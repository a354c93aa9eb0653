// The native window under Wine: its template as the system lays it out
// (caption, client size, styles, tab order, texts), the error box of an empty
// path, Enter and Esc doing nothing, a compaction driven by typing a path and
// pressing 开始压缩 through the registered jetengine.dll, the class-not-
// registered error without the hourglass, the link and the exit button.
// Modal boxes are watched from a timer that runs inside their own message
// loop, read and closed there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/hresult.h"
#include "platform/com/system_text.h"
#include "platform/text/utf16.h"
#include "platform/screen_cursor.h"
#include "platform/win/screen_cursor.h"
#include "platform/win/shell_link.h"
#include "shell/win/uMain.h"
#include "tests/windows/scratch_folder.h"

namespace {

// Taken before the Windows headers' macros of the same names.
constexpr platform::com::HRESULT kComOk = platform::com::S_OK;
constexpr platform::com::HRESULT kClassNotRegistered = platform::com::REGDB_E_CLASSNOTREG;
}  // namespace

#include "platform/win/win32.h"
#include "shell/win/uMain_ids.h"

#include <dlgs.h>

namespace {

using platform::win::Wide;
using windows_tests::ReadFile;
using windows_tests::ScratchFolder;

// A message box or dialog as the user saw it.
struct SeenBox {
    std::u16string caption;
    std::u16string text;
    HICON icon = nullptr;
    std::vector<std::u16string> filters;  // an open-file dialog's file type list
};

// What the watcher does with each box it finds: by default press OK.
using BoxAnswer = std::function<void(HWND box)>;

std::u16string WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    ::GetWindowTextW(window, buffer, 1024);
    return std::u16string(platform::win::Utf16(buffer));
}

class BoxWatcher {
public:
    explicit BoxWatcher(HWND mainWindow, BoxAnswer answer = {}) : main_(mainWindow), answer_(std::move(answer)) {
        current_ = this;
        timer_ = ::SetTimer(nullptr, 0, 50, &BoxWatcher::Tick);
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    const std::vector<SeenBox>& Boxes() const { return boxes_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current_ != nullptr) ::EnumThreadWindows(::GetCurrentThreadId(), &BoxWatcher::Visit, 0);
    }
    static BOOL CALLBACK Visit(HWND window, LPARAM) {
        BoxWatcher& self = *current_;
        wchar_t className[64] = {};
        ::GetClassNameW(window, className, 64);
        if (window == self.main_ || std::wstring(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
        for (const HWND closed : self.closed_) {
            if (closed == window) return TRUE;
        }
        SeenBox box;
        box.caption = WindowText(window);
        // The text and the icon of a message box sit in statics of fixed identifiers.
        box.text = WindowText(::GetDlgItem(window, 0xFFFF));
        for (const int iconId : {0x0440, 0x0014}) {
            if (const HWND icon = ::GetDlgItem(window, iconId)) {
                box.icon = reinterpret_cast<HICON>(::SendMessageW(icon, STM_GETICON, 0, 0));
            }
        }
        // The common file dialog's file type list (cmb1).
        if (const HWND types = ::GetDlgItem(window, cmb1)) {
            const LRESULT count = ::SendMessageW(types, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                wchar_t item[256] = {};
                ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
                box.filters.emplace_back(platform::win::Utf16(item));
            }
        }
        self.boxes_.push_back(box);
        self.closed_.push_back(window);
        if (self.answer_) {
            self.answer_(window);
        } else {
            ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    }

    static inline BoxWatcher* current_ = nullptr;
    HWND main_;
    BoxAnswer answer_;
    UINT_PTR timer_ = 0;
    std::vector<SeenBox> boxes_;
    std::vector<HWND> closed_;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::com::CoInitialize(nullptr), kComOk);
        platform::win::InstallScreenCursor();
        form_ = std::make_unique<TfrmMain>(::GetModuleHandleW(nullptr));
        window = form_->Window();
        ::ShowWindow(window, SW_SHOW);
        ::UpdateWindow(window);
        // Every cursor change, and what the system shows right after it.
        platform::Screen::SetBackend([this](platform::TCursor cursor) {
            ::SetCursor(::LoadCursorW(nullptr, cursor == platform::crHourGlass ? IDC_WAIT : IDC_ARROW));
            cursors.push_back(cursor);
            shown.push_back(::GetCursor());
        });
    }
    void TearDown() override {
        platform::Screen::SetBackend(nullptr);
        form_.reset();
        platform::com::CoUninitialize();
    }

    HWND Control(int id) const { return ::GetDlgItem(window, id); }

    // The user's way: a press of the button, with its BN_CLICKED to the window.
    std::vector<SeenBox> Click(int id, BoxAnswer answer = {}) {
        BoxWatcher watcher(window, std::move(answer));
        ::SendMessageW(Control(id), BM_CLICK, 0, 0);
        Pump();
        return watcher.Boxes();
    }

    // Keys as the program's loop hands them over: through the dialog manager.
    std::vector<SeenBox> PressKey(WPARAM key) {
        BoxWatcher watcher(window);
        ::SetFocus(Control(IDC_EDTFILENAME));
        for (const UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP}) {
            MSG msg{Control(IDC_EDTFILENAME), message, message == WM_CHAR ? (key == VK_RETURN ? WPARAM{L'\r'} : WPARAM{27}) : key, 0, 0, {}};
            if (!::IsDialogMessageW(window, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        Pump();
        return watcher.Boxes();
    }

    void Type(const std::u16string& text) {
        for (const char16_t unit : text) ::SendMessageW(Control(IDC_EDTFILENAME), WM_CHAR, unit, 1);
    }

    void Pump() {
        MSG msg{};
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quitPosted = true;
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    RECT DialogRect(int left, int top, int width, int height) const {
        RECT rect{left, top, left + width, top + height};
        ::MapDialogRect(window, &rect);
        return rect;
    }

    std::unique_ptr<TfrmMain> form_;
    HWND window = nullptr;
    std::vector<platform::TCursor> cursors;
    std::vector<HCURSOR> shown;
    bool quitPosted = false;
};

const HICON kStopIcon = ::LoadIconW(nullptr, IDI_HAND);
const HICON kInformationIcon = ::LoadIconW(nullptr, IDI_ASTERISK);
const HICON kQuestionIcon = ::LoadIconW(nullptr, IDI_QUESTION);

// A copy of a corpus database under a Chinese name with blanks and ";".
std::u16string CopyOfCorpusFile(const ScratchFolder& folder) {
    const std::u16string copy = folder.Child(u"商店 数据;副本.mdb");
    const std::u16string source = AC_TEST_DATABASE;
    EXPECT_TRUE(::CopyFileW(Wide(source), Wide(copy), FALSE)) << "corpus file missing";
    ::SetFileAttributesW(Wide(copy), FILE_ATTRIBUTE_NORMAL);
    return copy;
}

bool IsJet4(const std::string& bytes) { return bytes.size() > 0x14 && bytes[0x14] == 0x01; }

TEST_F(WindowTest, CaptionClientSizeAndFrameComeFromTheTemplate) {
    EXPECT_EQ(WindowText(window), u"压缩数据库文件");
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT designed = DialogRect(0, 0, 245, 94);
    EXPECT_EQ(client.right, designed.right);
    EXPECT_EQ(client.bottom, designed.bottom);
    // With SimSun's metrics (6 x 12 pixels per character at 9 pt and 96 dpi,
    // which the test prefix's substitute font has too) the client area is the
    // designed 368 x 141 pixels.
    const RECT unit = DialogRect(0, 0, 4, 8);
    ASSERT_EQ(unit.right, 6) << "宋体 is not drawn with SimSun's metrics (see scripts/wine-prefix.sh)";
    ASSERT_EQ(unit.bottom, 12) << "宋体 is not drawn with SimSun's metrics (see scripts/wine-prefix.sh)";
    {
        EXPECT_EQ(client.right, 368);
        EXPECT_EQ(client.bottom, 141);
        // Every control lands on its designed pixel place and size, to within
        // the one pixel that 1.5-pixel dialog units allow.
        struct Designed {
            int id;
            RECT place;  // left, top, width, height in pixels at 96 dpi
            bool sizedToText;
        };
        const Designed controls[] = {
            {IDC_LABEL1, {16, 19, 156, 12}, true},      {IDC_BEVEL1, {16, 100, 337, 2}, false},
            {IDC_LABEL2, {16, 113, 60, 12}, true},      {IDC_EDTFILENAME, {16, 38, 337, 20}, false},
            {IDC_BTNSELECTFILE, {16, 62, 65, 25}, false}, {IDC_BTNCOMPACT, {189, 108, 75, 25}, false},
            {IDC_BTNCLOSE, {278, 108, 75, 25}, false},
        };
        for (const Designed& control : controls) {
            RECT place{};
            ::GetWindowRect(Control(control.id), &place);
            ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
            SCOPED_TRACE(control.id);
            EXPECT_NEAR(place.left, control.place.left, 1);
            EXPECT_NEAR(place.top, control.place.top, 1);
            if (!control.sizedToText) {
                EXPECT_NEAR(place.right - place.left, control.place.right, 1);
            }
            EXPECT_NEAR(place.bottom - place.top, control.place.bottom, 1);
        }
    }
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    const LONG exStyle = ::GetWindowLongW(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU) << "the close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) << "fixed size, close box only";
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME) << "no system-menu icon";
    EXPECT_TRUE(exStyle & WS_EX_APPWINDOW) << "on the task bar with its own caption";
}

TEST_F(WindowTest, ControlsTextsAndTabOrder) {
    EXPECT_EQ(WindowText(Control(IDC_LABEL1)), u"要压缩的Access数据库文件：");
    EXPECT_EQ(WindowText(Control(IDC_LABEL2)), u"[Zembrolt]");
    EXPECT_EQ(WindowText(Control(IDC_BTNSELECTFILE)), u"选择文件");
    EXPECT_EQ(WindowText(Control(IDC_BTNCOMPACT)), u"开始压缩");
    EXPECT_EQ(WindowText(Control(IDC_BTNCLOSE)), u"退出");
    EXPECT_EQ(WindowText(Control(IDC_EDTFILENAME)), u"");
    const std::vector<int> order{IDC_EDTFILENAME, IDC_BTNSELECTFILE, IDC_BTNCOMPACT, IDC_BTNCLOSE, IDC_EDTFILENAME};
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_EQ(::GetNextDlgTabItem(window, Control(order[i]), FALSE), Control(order[i + 1])) << "after " << order[i];
    }
    // No button is the default one, so Enter has none to press.
    for (const int id : {IDC_BTNSELECTFILE, IDC_BTNCOMPACT, IDC_BTNCLOSE}) {
        EXPECT_EQ(::SendMessageW(Control(id), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0) << id;
    }
    // The labels hold their whole text in the window's font.
    for (const int id : {IDC_LABEL1, IDC_LABEL2}) {
        const HWND label = Control(id);
        const std::u16string text = WindowText(label);
        const HDC dc = ::GetDC(label);
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, Wide(text), static_cast<int>(text.size()), &extent);
        ::ReleaseDC(label, dc);
        RECT place{};
        ::GetClientRect(label, &place);
        EXPECT_GE(place.right, extent.cx) << "label " << id << " clips its text";
    }
}

TEST_F(WindowTest, BlankPathShowsTheErrorBoxAndChangesNothing) {
    for (const std::u16string& blank : {std::u16string(), std::u16string(u"  \t ")}) {
        ::SetDlgItemTextW(window, IDC_EDTFILENAME, Wide(blank));
        const std::vector<SeenBox> boxes = Click(IDC_BTNCOMPACT);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"Access数据库压缩工具");
        EXPECT_EQ(boxes[0].text, u"请选择要压缩的文件！.");
        EXPECT_EQ(boxes[0].icon, kStopIcon);
        EXPECT_TRUE(cursors.empty()) << "nothing was compacted";
        EXPECT_TRUE(::IsWindow(window));
        EXPECT_EQ(WindowText(Control(IDC_EDTFILENAME)), blank);
    }
}

TEST_F(WindowTest, EnterAndEscDoNothing) {
    ::SetDlgItemTextW(window, IDC_EDTFILENAME, L" ");
    EXPECT_TRUE(PressKey(VK_RETURN).empty()) << "Enter started the start button's handler";
    EXPECT_TRUE(PressKey(VK_ESCAPE).empty());
    EXPECT_TRUE(::IsWindow(window)) << "Esc closed the window";
    EXPECT_TRUE(cursors.empty());
}

// The system's open dialog, answered as a user would: a file name typed into
// its name box and OK, or Cancel.
TEST_F(WindowTest, OpenDialogChoosesAFileAndCancelKeepsTheTypedText) {
    const ScratchFolder folder(u"窗口 测试;选择");
    const std::u16string database = CopyOfCorpusFile(folder);
    ::SetDlgItemTextW(window, IDC_EDTFILENAME, L"随便写的 不是路径");
    const auto choose = [&database](HWND dialog) {
        HWND name = ::GetDlgItem(dialog, cmb13);
        if (name == nullptr) name = ::GetDlgItem(dialog, edt1);
        ::SetWindowTextW(name, Wide(database));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    std::vector<SeenBox> dialogs = Click(IDC_BTNSELECTFILE, choose);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filters, (std::vector<std::u16string>{u"数据库文件(*.mdb)", u"所有文件(*)"}));
    EXPECT_EQ(WindowText(Control(IDC_EDTFILENAME)), database) << "the chosen file replaces the typed text";
    EXPECT_EQ(form_->OpenDialogInitialFile(), database) << "the next opening starts from it";

    ::SetDlgItemTextW(window, IDC_EDTFILENAME, L"D:\\data\\typed.mdb");
    dialogs = Click(IDC_BTNSELECTFILE, [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(WindowText(Control(IDC_EDTFILENAME)), u"D:\\data\\typed.mdb") << "cancelling keeps the typed path";
    EXPECT_TRUE(cursors.empty());
}

TEST_F(WindowTest, LinkAsksTheShellToOpenTheMakersSite) {
    struct Call {
        void* owner;
        std::u16string address;
        int show;
    };
    std::vector<Call> calls;
    const platform::win::ShellOpener previous = platform::win::SetShellOpener(
        [&calls](void* owner, const std::u16string& address, int show) { calls.push_back({owner, address, show}); });
    const HWND label = Control(IDC_LABEL2);
    ::SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    ::SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    Pump();
    platform::win::SetShellOpener(previous);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, static_cast<void*>(window));
    EXPECT_EQ(calls[0].address, TfrmMain::kMakerAddress);
    EXPECT_EQ(calls[0].show, 4) << "shown without activating";
}

TEST_F(WindowTest, ExitButtonClosesTheWindowAndEndsTheLoop) {
    form_->QuitWhenClosed(true);
    EXPECT_TRUE(Click(IDC_BTNCLOSE).empty());
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(quitPosted) << "the message loop was not told to end";
}

// Needs the JRO class unregistered: runs before the fixture registers jetengine.dll.
TEST_F(WindowTest, UnregisteredEngineShowsItsClassIdWithoutTheHourglass) {
    const ScratchFolder folder(u"窗口 测试;未注册");
    const std::u16string database = CopyOfCorpusFile(folder);
    const std::string before = ReadFile(database);
    ::SetDlgItemTextW(window, IDC_EDTFILENAME, Wide(database));
    const std::vector<SeenBox> boxes = Click(IDC_BTNCOMPACT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Access数据库压缩工具");
    EXPECT_EQ(boxes[0].text, platform::com::OleErrorText(kClassNotRegistered) +
                                 u", ClassID: {DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}.");
    EXPECT_EQ(boxes[0].icon, kStopIcon);
    EXPECT_TRUE(cursors.empty()) << "the hourglass was shown";
    EXPECT_EQ(ReadFile(database), before);
    EXPECT_EQ(WindowText(Control(IDC_EDTFILENAME)), database);
}

// Needs jetengine.dll registered under the JRO class identifier (the fixture).
TEST_F(WindowTest, TypedPathIsCompactedInPlaceThroughTheRegisteredEngine) {
    const ScratchFolder folder(u"窗口 测试;压缩");
    const std::u16string database = CopyOfCorpusFile(folder);
    ASSERT_FALSE(IsJet4(ReadFile(database))) << "the test database must start as Jet 3";
    Type(database);
    ASSERT_EQ(WindowText(Control(IDC_EDTFILENAME)), database);
    std::vector<SeenBox> boxes = Click(IDC_BTNCOMPACT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Information");
    EXPECT_EQ(boxes[0].text, u"压缩成功!");
    EXPECT_EQ(boxes[0].icon, kInformationIcon);
    EXPECT_TRUE(IsJet4(ReadFile(database))) << "the database was not replaced by its compacted copy";
    EXPECT_EQ(ReadFile(folder.Child(u"EFTemp.~mdb")), "<missing>");
    ASSERT_EQ(cursors, (std::vector<platform::TCursor>{platform::crHourGlass, platform::crDefault}));
    EXPECT_EQ(shown[0], ::LoadCursorW(nullptr, IDC_WAIT)) << "the hourglass was not on the screen";
    EXPECT_EQ(WindowText(Control(IDC_EDTFILENAME)), database) << "the path stays for another run";

    boxes = Click(IDC_BTNCOMPACT);
    ASSERT_EQ(boxes.size(), 1u) << "a second press compacts the same file again";
    EXPECT_EQ(boxes[0].text, u"压缩成功!");
    EXPECT_TRUE(IsJet4(ReadFile(database)));
}

// Needs jetengine.dll registered (the fixture). Our engine knows no Chinese
// PRC key for 漢 in the database's index "Unicode": the window asks, naming
// the character and the index; 否 leaves the file alone, 是 compacts it in
// the General sort order.
TEST_F(WindowTest, UnknownChineseKeyIsAskedAboutThroughTheRegisteredEngine) {
    const ScratchFolder folder(u"窗口 测试;排序键");
    const std::u16string database = folder.Child(u"unicode.mdb");
    ASSERT_TRUE(::CopyFileW(Wide(std::u16string(AC_UNKNOWN_KEY_DATABASE)), Wide(database), FALSE)) << "corpus file missing";
    ::SetFileAttributesW(Wide(database), FILE_ATTRIBUTE_NORMAL);
    const std::string before = ReadFile(database);
    ::SetDlgItemTextW(window, IDC_EDTFILENAME, Wide(database));
    for (const int answer : {IDNO, IDYES}) {
        const std::vector<SeenBox> boxes = Click(IDC_BTNCOMPACT, [answer](HWND box) {
            const bool question = ::GetDlgItem(box, IDYES) != nullptr;
            ::PostMessageW(box, WM_COMMAND, question ? answer : IDOK, 0);
        });
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].caption, u"Access数据库压缩工具");
        EXPECT_EQ(boxes[0].icon, kQuestionIcon);
        for (const std::u16string part : {u"“漢”（U+6F22）", u"索引“Unicode”", u"按字符编码排序"})
            EXPECT_NE(boxes[0].text.find(part), std::u16string::npos) << platform::text::ToUtf8(boxes[0].text);
        if (answer == IDNO) {
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_EQ(ReadFile(database), before);
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].text, u"压缩成功!");
            EXPECT_NE(ReadFile(database), before);
        }
    }
}

}  // namespace
