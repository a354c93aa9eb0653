// The probe the window tests answer their dialogs with: a dialog it cannot
// answer is closed and named at once, so a failing window test ends in a
// moment with the reason instead of waiting for ctest's timeout.
#include "modal_probe.h"
#include "test_main.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>

using shell_test::ModalProbe;

namespace {

// Refuses every answer, as the open dialog refuses a name it cannot take.
class StubbornDialog : public QDialog {
public:
    void accept() override {}
    void reject() override {}
};

}  // namespace

class ModalProbeTest : public QObject {
    Q_OBJECT
private slots:
    void aMissingWidgetClosesTheDialogAndIsNamed() {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("打开"));
        ModalProbe probe([](QWidget& modal) { ModalProbe::Require<QLabel>(modal, QStringLiteral("lookInLabel")); },
                         ModalProbe::OnProblem::Record);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(probe.Problems().size(), 2);
        QVERIFY2(probe.Problems()[0].contains(QStringLiteral("QDialog \"打开\" has no widget named \"lookInLabel\"")),
                 qPrintable(probe.Problems()[0]));
        QVERIFY2(probe.Problems()[1].contains(QStringLiteral("closed by force")), qPrintable(probe.Problems()[1]));
    }

    void aDialogThatRefusesItsAnswerIsClosedByForce() {
        StubbornDialog dialog;
        ModalProbe probe([](QWidget& modal) { static_cast<QDialog&>(modal).accept(); }, ModalProbe::OnProblem::Record);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(probe.Problems().size(), 1);
        QVERIFY2(probe.Problems()[0].contains(QStringLiteral("still open")), qPrintable(probe.Problems()[0]));
    }

    void answeredBoxesAreNoProblem() {
        ModalProbe probe({}, ModalProbe::OnProblem::Record);
        for (int box = 0; box < 2; ++box) {
            QMessageBox message(QMessageBox::Information, QStringLiteral("信息"), QStringLiteral("压缩成功!"), QMessageBox::Ok);
            QCOMPARE(message.exec(), int(QMessageBox::Ok));
        }
        QCOMPARE(probe.Seen().size(), size_t{2});
        QVERIFY2(probe.Problems().isEmpty(), qPrintable(probe.Problems().join(QLatin1Char('\n'))));
    }
};

AC_SHELL_TEST_MAIN(ModalProbeTest)

#include "modal_probe_test.moc"
