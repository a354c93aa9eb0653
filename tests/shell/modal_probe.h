#pragma once
// Watches for modal windows while a test runs code that blocks in one
// (a message box, the open dialog): each new one is recorded and handed to a
// handler that closes it, so the blocking call returns.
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

    // Without a handler, message boxes are answered with their OK button
    // and any other modal window is rejected.
    explicit ModalProbe(Handler handler = {});

    const std::vector<SeenModal>& Seen() const { return seen_; }

    // Answers `modal` as the default handler does.
    static void Dismiss(QWidget& modal);

private:
    void Poll();

    Handler handler_;
    QTimer timer_;
    QPointer<QWidget> lastHandled_;
    std::vector<SeenModal> seen_;
};

}  // namespace shell_test
