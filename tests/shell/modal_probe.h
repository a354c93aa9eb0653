#pragma once
// Watches for modal windows while a test runs code that blocks in one
// (a message box, the open dialog): each new one is recorded and handed to a
// handler that closes it, so the blocking call returns.
//
// A probe that cannot do its work never leaves the test waiting: a modal
// window still open after its handler ran (a widget the handler looked for
// was missing, or the dialog refused the answer) is closed by force and the
// running test function fails at once, naming what went wrong.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace shell_test {

struct SeenModal {
    QString className;
    QString caption;
    QString text;                       // message boxes only
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;                // message boxes only
    QPointer<QWidget> owner;
    QRect frame;
    Qt::WindowModality modality = Qt::NonModal;
};

class ModalProbe : public QObject {
public:
    using Handler = std::function<void(QWidget& modal)>;
    // What a problem of the probe's does: fail the running test function
    // (the tests), or only be recorded (the probe's own tests).
    enum class OnProblem { FailTest, Record };

    // Without a handler, message boxes are answered with their OK button
    // and any other modal window is rejected.
    explicit ModalProbe(Handler handler = {}, OnProblem onProblem = OnProblem::FailTest);
    ~ModalProbe() override;

    const std::vector<SeenModal>& Seen() const { return seen_; }
    const QStringList& Problems() const { return problems_; }

    // Answers `modal` as the default handler does.
    static void Dismiss(QWidget& modal);

    // The child of `modal` named `name`; when there is none, the running
    // test fails with a message naming it, and the probe closes `modal`
    // once the handler returns.
    template <typename Widget>
    static Widget* Require(QWidget& modal, const QString& name) {
        Widget* found = modal.findChild<Widget*>(name);
        if (found == nullptr) FailMissing(modal, name);
        return found;
    }

private:
    static void FailMissing(const QWidget& modal, const QString& name);
    void Report(const QString& problem);
    void Poll();
    void CloseIfStillOpen(QWidget* modal);

    Handler handler_;
    OnProblem onProblem_;
    QStringList problems_;
    QTimer timer_;
    QPointer<QWidget> lastHandled_;
    std::vector<SeenModal> seen_;
};

}  // namespace shell_test
