#include "shell/application.h"

#include "platform/com/apartment.h"
#include "platform/com/hresult.h"
#include "platform/qt/qt_screen_cursor.h"
#include "shell/error_display.h"
#include "shell/qt_translations.h"

#include <QFont>
#include <QIcon>
#include <QStyleFactory>

#include <utility>

namespace shell {
namespace {

std::u16string& StoredTitle() {
    static std::u16string title;
    return title;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    comInitialized_ = platform::com::SUCCEEDED(platform::com::CoInitialize(nullptr));

    // The form asks for 宋体, which Linux desktops rarely have; one installed
    // CJK font then draws every text of the window alike.
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                                                        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) setStyle(classic);
    setWindowIcon(QIcon(QStringLiteral(":/resources/MAINICON.ico")));
    platform::qt::InstallScreenCursor();
    InstallQtChineseTranslation(*this);
}

TApplication::~TApplication() {
    if (comInitialized_) platform::com::CoUninitialize();
}

void TApplication::SetTitle(std::u16string title) { StoredTitle() = std::move(title); }

const std::u16string& TApplication::Title() { return StoredTitle(); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowEscapedError(std::current_exception());
        // The event counts as handled, so Qt does not pass it on.
        return true;
    }
}

}  // namespace shell
