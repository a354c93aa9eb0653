#include "modal_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace shell_test {

ModalProbe::ModalProbe(Handler handler) : handler_(std::move(handler)) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalProbe::Poll);
    timer_.start();
}

void ModalProbe::Dismiss(QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) dialog->reject();
}

void ModalProbe::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A box lives on the stack of its caller, so the next one may reuse the
    // address; QPointer forgets a handled box once it is gone.
    if (modal == nullptr || modal == lastHandled_) return;
    lastHandled_ = modal;

    SeenModal seen;
    seen.className = QString::fromLatin1(modal->metaObject()->className());
    seen.caption = modal->windowTitle();
    seen.owner = modal->parentWidget();
    seen.frame = modal->frameGeometry();
    seen.modality = modal->windowModality();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    }
    seen_.push_back(seen);

    if (handler_) {
        handler_(*modal);
    } else {
        Dismiss(*modal);
    }
}

}  // namespace shell_test
