// The top-level error display: the closing "." rule, the message taken from
// each kind of exception, and the box it shows.
#include "modal_probe.h"
#include "test_main.h"

#include "platform/exception.h"
#include "platform/qt/qt_text.h"
#include "shell/error_display.h"

#include <QEvent>
#include <QPushButton>

#include <stdexcept>

using shell_test::ModalProbe;

namespace {

// A widget whose own event handler raises, to reach the application's last resort.
class RaisingWidget : public QWidget {
protected:
    // Raises for QEvent::User alone; showing, painting and other events go to QWidget as usual, so
    // a test chooses the moment of the failure by sending that one event.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw platform::Exception(u"事件处理失败");
        return QWidget::event(e);
    }
};

}  // namespace

class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    // The rows pin the rule to the last UTF-16 unit: above '.' (U+002E) a stop is added, at or
    // below it nothing is. So '/' (U+002F) gains a stop and '-' (U+002D) does not; the full-width
    // exclamation mark (U+FF01) gains one and the ASCII one (U+0021) does not.
    void closingFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty stays empty") << QString() << QString();
        QTest::newRow("full-width exclamation") << QStringLiteral("请选择要压缩的文件！") << QStringLiteral("请选择要压缩的文件！.");
        QTest::newRow("letter") << QStringLiteral("Disk full") << QStringLiteral("Disk full.");
        QTest::newRow("digit") << QStringLiteral("code 5") << QStringLiteral("code 5.");
        QTest::newRow("slash, just above the stop") << QStringLiteral("a/") << QStringLiteral("a/.");
        QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
        QTest::newRow("hyphen, just below") << QStringLiteral("a-") << QStringLiteral("a-");
        QTest::newRow("blank") << QStringLiteral("end ") << QStringLiteral("end ");
        QTest::newRow("ASCII exclamation") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
        QTest::newRow("quote") << QStringLiteral("file 'x'") << QStringLiteral("file 'x'");
        QTest::newRow("closing bracket") << QStringLiteral("(v3)") << QStringLiteral("(v3)");
        QTest::newRow("comma") << QStringLiteral("a,") << QStringLiteral("a,");
        // The character is stored as the pair D83D DE00. The last unit, DE00, lies above 002E, so
        // the stop follows the whole pair and does not split it.
        QTest::newRow("low surrogate") << QStringLiteral("😀") << QStringLiteral("😀.");
    }
    void closingFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(platform::qt::ToQString(shell::WithClosingFullStop(platform::qt::ToU16String(message))), shown);
    }

    // The kind column is the case number in the switch of the test below. The expected texts carry
    // no added stop: MessageOf only extracts the message, and the stop shows up in the box tests.
    void messageOfEachKindOfException_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("platform error") << 0 << QStringLiteral("无法打开数据库");
        QTest::newRow("COM error") << 1 << QStringLiteral("没有注册类, ClassID: {X}");
        QTest::newRow("standard exception as UTF-8") << 2 << QStringLiteral("内存不足");
        QTest::newRow("anything else") << 3 << QStringLiteral("发生了未知错误");
    }
    void messageOfEachKindOfException() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const std::u16string text = platform::qt::ToU16String(message);
        std::exception_ptr error;
        switch (kind) {
            case 0: error = std::make_exception_ptr(platform::Exception(text)); break;
            // The numeric code travels with the exception, but the text alone is expected back.
            case 1: error = std::make_exception_ptr(platform::EOleException(text, -2147221164)); break;
            // toStdString() encodes as UTF-8, so what() holds UTF-8 bytes and MessageOf has to
            // decode them as such to give back the Chinese text.
            case 2: error = std::make_exception_ptr(std::runtime_error(message.toStdString())); break;
            // An int has no what(), so the fixed fallback text is expected and nothing of the
            // value 42.
            default: error = std::make_exception_ptr(42); break;
        }
        QCOMPARE(platform::qt::ToQString(shell::MessageOf(error)), message);
    }

    void aRaisingHandlerGetsOneBoxAndTheMouseIsReleased() {
        QWidget owner;
        owner.show();
        QApplication::setActiveWindow(&owner);
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        owner.grabMouse();
        QCOMPARE(QWidget::mouseGrabber(), &owner);
        QWidget* grabberDuringBox = &owner;
        ModalProbe probe([&](QWidget& box) {
            grabberDuringBox = QWidget::mouseGrabber();
            ModalProbe::Dismiss(box);
        });
        shell::RunHandler([] { throw platform::Exception(u"磁盘已满"); });
        QCOMPARE(probe.Seen().size(), size_t{1});
        const shell_test::SeenModal& box = probe.Seen().front();
        QCOMPARE(box.text, QStringLiteral("磁盘已满."));
        QCOMPARE(box.caption, QStringLiteral("Access数据库压缩工具"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("确定")});
        QCOMPARE(box.owner.data(), &owner);
        QCOMPARE(grabberDuringBox, nullptr);
    }

    void aHandlerThatReturnsShowsNothing() {
        ModalProbe probe;
        int ran = 0;
        // The counter tells a handler that ran once from one that was skipped, which would show no
        // box either.
        shell::RunHandler([&] { ++ran; });
        QCOMPARE(ran, 1);
        QVERIFY(probe.Seen().empty());
    }

    void anExceptionFromAnEventHandlerIsShownAndDeliveryGoesOn() {
        RaisingWidget widget;
        ModalProbe probe;
        QEvent raise(QEvent::User);
        // sendEvent delivers synchronously, so the exception has been caught and its box closed by
        // the time the call returns. The probe keeps what it has seen, which is why the count
        // after the second event is two.
        QApplication::sendEvent(&widget, &raise);
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(probe.Seen().front().text, QStringLiteral("事件处理失败."));
        // The application is still delivering events afterwards.
        QEvent other(QEvent::User);
        QApplication::sendEvent(&widget, &other);
        QCOMPARE(probe.Seen().size(), size_t{2});
    }
};

AC_SHELL_TEST_MAIN(ErrorDisplayTest)
#include "error_display_test.moc"
