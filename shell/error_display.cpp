#include "shell/error_display.h"

#include "platform/qt/qt_text.h"
#include "shell/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace shell {

void ShowEscapedError(const std::exception_ptr& error) {
    // A box that opens while a control holds the mouse would get no clicks.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();

    const QString text = platform::qt::ToQString(WithClosingFullStop(MessageOf(error)));
    QMessageBox box(QMessageBox::Critical, platform::qt::ToQString(TApplication::Title()), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowEscapedError(std::current_exception());
    }
}

}  // namespace shell
