#include "shell/error_display.h"

#include "platform/exception.h"
#include "platform/qt/qt_text.h"
#include "platform/text/utf16.h"
#include "shell/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace shell {

std::u16string WithClosingFullStop(std::u16string message) {
    if (!message.empty() && message.back() > u'.') message.push_back(u'.');
    return message;
}

std::u16string MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return platform::text::FromUtf8(e.what());
    } catch (...) {
        return u"发生了未知错误";
    }
}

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
