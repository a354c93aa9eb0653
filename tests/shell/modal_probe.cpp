#include "modal_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <utility>

namespace shell_test {
namespace {

QString Describe(const QWidget& modal) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(modal.metaObject()->className()), modal.windowTitle());
}

// The probe whose handler is running: the one a missing widget is told to.
ModalProbe* answering = nullptr;

}  // namespace

ModalProbe::ModalProbe(Handler handler, OnProblem onProblem) : handler_(std::move(handler)), onProblem_(onProblem) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalProbe::Poll);
    timer_.start();
}

ModalProbe::~ModalProbe() {
    if (answering == this) answering = nullptr;
}

void ModalProbe::Report(const QString& problem) {
    problems_ << problem;
    if (onProblem_ == OnProblem::FailTest) QTest::qFail(problem.toUtf8().constData(), __FILE__, __LINE__);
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

void ModalProbe::FailMissing(const QWidget& modal, const QString& name) {
    const QString problem = QStringLiteral("%1 has no widget named \"%2\"").arg(Describe(modal), name);
    if (answering != nullptr) {
        answering->Report(problem);
    } else {
        QTest::qFail(problem.toUtf8().constData(), __FILE__, __LINE__);
    }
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

    QPointer<QWidget> handled = modal;
    ModalProbe* outer = std::exchange(answering, this);
    if (handler_) {
        handler_(*modal);
    } else {
        Dismiss(*modal);
    }
    answering = outer;
    CloseIfStillOpen(handled);
}

void ModalProbe::CloseIfStillOpen(QWidget* modal) {
    // Answers take effect at once (accept, reject, a button's click); a
    // modal still shown now would keep its blocking call waiting for ever.
    if (modal == nullptr || !modal->isVisible()) return;
    Report(QStringLiteral("%1 was still open after the test answered it; closed by force").arg(Describe(*modal)));
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->done(QDialog::Rejected);
    } else {
        modal->close();
    }
    if (modal->isVisible()) modal->hide();
}

}  // namespace shell_test
