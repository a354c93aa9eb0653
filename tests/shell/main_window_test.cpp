// The main window as the user meets it: layout, keyboard, the start button
// with a scripted engine behind it, the open dialog and the link.
#include "modal_probe.h"
#include "test_main.h"

#include "platform/exception.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/web_address.h"
#include "platform/com/hresult.h"
#include "shell/uMain.h"
#include "tests/support/fake_jet_engine.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

using shell_test::ModalProbe;
using shell_test::SeenModal;
namespace com = platform::com;

namespace {

// The message ends in a full-width exclamation mark (U+FF01), which lies above '.', so the closing
// rule adds an ASCII stop after it.
const QString kEmptyPathMessage = QStringLiteral("请选择要压缩的文件！.");
const QString kErrorCaption = QStringLiteral("Access数据库压缩工具");

// Delivers the text as an input method commits it, in one piece and without key events, which is
// how Chinese names are typed. It goes in at the cursor, so the result equals the text only if the
// box was empty.
void TypeText(QWidget& target, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&target, &commit);
}

// A file that can't be opened reads as empty. The callers compare with non-empty content, so a
// missing file still fails their checks.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only: the test is marked as failed, but the caller
// runs on. The content is flushed when the QFile goes out of scope, so it can be read as soon as
// the call returns.
void WriteAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A scratch folder that is also the current folder, so relative names
// (such as one that starts with a blank) name files in it.
class ScratchFolder {
public:
    ScratchFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(folder_.path()); }
    // The destructor body runs before the members are destroyed, so the process has left the
    // folder by the time folder_ deletes it. Some platforms refuse to remove a current folder.
    ~ScratchFolder() { QDir::setCurrent(previous_); }
    // An empty name gives the folder itself, which the dialog listing test relies on.
    QString Path(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    QString previous_;
};

// One expected child control of the form, as designed at 96 dpi. The layout test scales the
// numbers to the density it runs at.
struct ControlRow {
    const char* name;
    // Compared with the exact class name from the meta-object, so a subclass with its own Q_OBJECT
    // would not match.
    const char* kind;
    // Left, top, width and height relative to the form. The width is ignored when sizedToText is
    // set.
    QRect place;
    QString text;
    bool sizedToText = false;  // the width is that of the text in the control's font
};

// The names are the object names the layout test searches for, so renaming a control on the form
// means changing its row here. A row with empty text expects an empty box or a control without
// text.
const ControlRow kControls[] = {
    {"Label1", "QLabel", {16, 19, 156, 12}, QStringLiteral("要压缩的Access数据库文件："), true},
    {"Bevel1", "QFrame", {16, 100, 337, 2}, {}},
    {"Label2", "QLabel", {16, 113, 60, 12}, QStringLiteral("[Zembrolt]"), true},
    {"edtFileName", "QLineEdit", {16, 38, 337, 20}, {}},
    {"btnSelectFile", "QPushButton", {16, 62, 65, 25}, QStringLiteral("选择文件")},
    {"btnCompact", "QPushButton", {189, 108, 75, 25}, QStringLiteral("开始压缩")},
    {"btnClose", "QPushButton", {278, 108, 75, 25}, QStringLiteral("退出")},
};

// A plain QFrame matches none of the casts and yields a null string, which compares equal to the
// empty text in its row.
QString TextOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    return {};
}

// Designed places grow with the text height: 12 pixels at 96 dpi.
int Scaled(int designed, int dpi) {
    // The text height is rounded to whole pixels first, and everything else follows it, not the
    // raw density. 120 dpi gives 15 and 144 dpi gives 18; 100 dpi would give 12.5, rounded to 13,
    // so a width of 368 would become 399 and not 383.
    const double textHeight = std::round(12.0 * dpi / 96.0);
    // Halves round away from zero: the form height 141 becomes 176 at 120 dpi (from 176.25) and
    // 212 at 144 dpi (from 211.5).
    return static_cast<int>(std::round(designed * textHeight / 12.0));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layoutFollowsTheFormAtEachDensity_data() {
        QTest::addColumn<int>("dpi");
        QTest::newRow("96 dpi") << 96;
        QTest::newRow("120 dpi") << 120;
        QTest::newRow("144 dpi") << 144;
    }
    void layoutFollowsTheFormAtEachDensity() {
        QFETCH(int, dpi);
        TfrmMain form(dpi);
        QCOMPARE(form.objectName(), QStringLiteral("frmMain"));
        QCOMPARE(form.size(), QSize(Scaled(368, dpi), Scaled(141, dpi)));
        // Equal limits are what keep the user from resizing the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.font().family(), QStringLiteral("宋体"));
        QCOMPARE(form.font().pixelSize(), Scaled(12, dpi));
        for (const ControlRow& row : kControls) {
            // Only direct children count, because geometry() is relative to the parent: a control
            // nested in a panel would report places from another origin.
            QObject* control = form.findChild<QObject*>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
            QVERIFY2(control, row.name);
            QCOMPARE(QLatin1String(control->metaObject()->className()), QLatin1String(row.kind));
            // Relies on the class name check above, which returns from the test on a mismatch;
            // each class in the table is a widget class.
            auto* widget = static_cast<QWidget*>(control);
            // Text widths depend on the font actually installed, so they are measured with the
            // control's own metrics and not scaled from the table.
            const int width = row.sizedToText ? widget->fontMetrics().horizontalAdvance(row.text) : Scaled(row.place.width(), dpi);
            // Each number is scaled and rounded on its own. Bevel1 at 120 dpi is expected at 20,
            // 125 with width 421 (from 421.25) and height 3 (from 2.5).
            const QRect expected(Scaled(row.place.x(), dpi), Scaled(row.place.y(), dpi), width, Scaled(row.place.height(), dpi));
            QCOMPARE(widget->geometry(), expected);
            QCOMPARE(TextOf(control), row.text);
        }
        // Label2 is checked on its own because a font set on a control no longer follows the
        // form's size by itself.
        QCOMPARE(form.Label2->font().pixelSize(), Scaled(12, dpi));
    }

    void controlsLookAsDesigned() {
        TfrmMain form;
        QCOMPARE(form.windowTitle(), QStringLiteral("压缩数据库文件"));
        QCOMPARE(form.Bevel1->frameShape(), QFrame::Box);
        QCOMPARE(form.Bevel1->frameShadow(), QFrame::Sunken);
        QCOMPARE(form.Label2->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(form.Label2->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form.Label2->font().family(), QStringLiteral("宋体"));
        QVERIFY(!form.windowIcon().isNull());
        // No caption carries an accelerator, and every text fits its control.
        for (QWidget* control : {static_cast<QWidget*>(form.Label1), static_cast<QWidget*>(form.Label2),
                                 static_cast<QWidget*>(form.btnSelectFile), static_cast<QWidget*>(form.btnCompact),
                                 static_cast<QWidget*>(form.btnClose)}) {
            const QString text = TextOf(control);
            // Qt takes a single '&' in a button text as the mark of a shortcut key and does not
            // draw it.
            QVERIFY2(!text.contains(QLatin1Char('&')), qPrintable(text));
            QVERIFY2(control->fontMetrics().horizontalAdvance(text) <= control->width(), qPrintable(text));
        }
        for (QPushButton* button : {form.btnSelectFile, form.btnCompact, form.btnClose}) {
            // In a Qt dialog, Enter presses a default or auto-default button. With both off, Enter
            // in the path box can't start a compaction.
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
    }

    void windowIsFixedInSizeWithOnlyACloseBox() {
        TfrmMain form(96);
        const Qt::WindowFlags flags = form.windowFlags();
        // A normal top-level window, so that the task bar lists it.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(form.parentWidget() == nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Asks for more than the maximum size; the limits must bring it back to the designed 368
        // by 141.
        form.resize(500, 300);
        QCOMPARE(form.size(), QSize(368, 141));
        // The task bar shows the window's own caption, never the application title.
        QCOMPARE(form.windowHandle()->title(), QStringLiteral("压缩数据库文件"));
        // The native window handle is there only once the window has been created, so these checks
        // come after show(). A transient parent would make this a secondary window of another one.
        QCOMPARE(form.windowHandle()->transientParent(), nullptr);
        // On some platforms Qt appends the application display name to window titles, so the
        // caption used for error boxes must not be set as that name.
        QVERIFY(QGuiApplication::applicationDisplayName() != kErrorCaption);
    }

    void focusStartsInThePathBoxAndTabFollowsTheOrder() {
        TfrmMain form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.edtFileName);
        // Begins with the second control, since the path box already has the focus, and ends with
        // the path box, which shows that Tab wraps round.
        const QList<QWidget*> order = {form.btnSelectFile, form.btnCompact, form.btnClose, form.edtFileName};
        for (QWidget* next : order) {
            // The key goes to whichever control has the focus now, so each step starts where the
            // last one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Return is the main key and Enter the one on the keypad; Qt gives them different codes, so
    // both are tried.
    void enterAndEscapeDoNothing_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void enterAndEscapeDoNothing() {
        QFETCH(int, key);
        test_support::FakeJetEngine engine;
        TfrmMain form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The path is not blank, so a compaction started by mistake would get past the blank check
        // and show up as an engine call or a box.
        form.edtFileName->setText(QStringLiteral("/nowhere/shop.mdb"));
        ModalProbe probe;
        // A box would open inside keyClick, so the probe has seen it by the time it returns.
        QTest::keyClick(form.edtFileName, Qt::Key(key));
        QVERIFY(probe.Seen().empty());
        QVERIFY(engine.Calls().empty());
        // Escape closes a QDialog by default, so the window must be seen to survive it.
        QVERIFY(form.isVisible());
        QCOMPARE(form.edtFileName->text(), QStringLiteral("/nowhere/shop.mdb"));
    }

    void blankPathsAreRefusedAndTheWindowStaysUsable_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("tabs") << QStringLiteral("\t\t");
        QTest::newRow("control characters") << QStringLiteral(" \x01\x1f ");
    }
    void blankPathsAreRefusedAndTheWindowStaysUsable() {
        QFETCH(QString, text);
        ScratchFolder folder;
        WriteAll(folder.Path(QStringLiteral("shop.mdb")), "original");
        test_support::FakeJetEngine engine;
        TfrmMain form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.edtFileName->setText(text);
        {
            ModalProbe probe;
            QTest::mouseClick(form.btnCompact, Qt::LeftButton);
            QCOMPARE(probe.Seen().size(), size_t{1});
            const SeenModal& box = probe.Seen().front();
            QCOMPARE(box.text, kEmptyPathMessage);
            QCOMPARE(box.caption, kErrorCaption);
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.buttons, QStringList{QStringLiteral("确定")});
            QCOMPARE(box.owner.data(), static_cast<QWidget*>(&form));
            QCOMPARE(box.modality, Qt::ApplicationModal);
        }
        QVERIFY(engine.Calls().empty());
        QCOMPARE(form.edtFileName->text(), text);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The window keeps its focus control for when it is active again.
        QCOMPARE(form.focusWidget(), form.btnCompact);

        // The error ended nothing: the same window compacts a real path next.
        form.edtFileName->setText(QStringLiteral("shop.mdb"));
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(engine.Calls().size(), size_t{1});
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(probe.Seen().front().text, QStringLiteral("压缩成功!"));
    }

    // The typed column chooses how the name gets into the path box: through an input method commit
    // or through setText.
    void thePathReachesTheCompactionUntrimmed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("typed");
        QTest::newRow("blank before and after") << QStringLiteral(" shop.mdb ") << false;
        QTest::newRow("Chinese name typed") << QStringLiteral("销售 数据.mdb") << true;
        // The ideographic space lies above U+0020, so it is part of a name.
        QTest::newRow("ideographic space") << QStringLiteral("\u3000") << true;
    }
    void thePathReachesTheCompactionUntrimmed() {
        QFETCH(QString, name);
        QFETCH(bool, typed);
        ScratchFolder folder;
        // The file bears the exact name, blanks included, so a trimmed path would point to a file
        // that does not exist.
        WriteAll(folder.Path(name), "original");
        test_support::FakeJetEngine engine;
        // The scripted engine writes this content to its destination. Finding it under the
        // original name later proves that the result took the place of the source.
        engine.Script(test_support::WriteDestination("compacted"));
        TfrmMain form;
        form.show();
        if (typed) {
            TypeText(*form.edtFileName, name);
        } else {
            form.edtFileName->setText(name);
        }
        QCOMPARE(form.edtFileName->text(), name);
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(engine.Calls().size(), size_t{1});
        // The engine must get the relative name just as entered, neither trimmed nor made
        // absolute.
        QCOMPARE(test_support::DataSource(engine.Calls()[0].source), platform::qt::ToU16String(name));
        QCOMPARE(ReadAll(folder.Path(name)), QByteArray("compacted"));
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(probe.Seen().front().text, QStringLiteral("压缩成功!"));
        QCOMPARE(form.edtFileName->text(), name);
    }

    void successIsReportedOnceInACentredBoxAndASecondPressCompactsAgain() {
        ScratchFolder folder;
        const QString path = folder.Path(QStringLiteral("shop.mdb"));
        WriteAll(path, "original");
        test_support::FakeJetEngine engine;
        engine.Script(test_support::WriteDestination("compacted"));
        TfrmMain form;
        form.show();
        form.edtFileName->setText(path);
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        const SeenModal& box = probe.Seen().front();
        QCOMPARE(box.text, QStringLiteral("压缩成功!"));
        QCOMPARE(box.caption, QStringLiteral("信息"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("确定")});
        QCOMPARE(box.modality, Qt::ApplicationModal);
        const QPoint offCentre = box.frame.center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        QCOMPARE(ReadAll(path), QByteArray("compacted"));

        WriteAll(path, "grown again");
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(engine.Calls().size(), size_t{2});
        QCOMPARE(engine.Calls()[1].source, engine.Calls()[0].source);
        QCOMPARE(probe.Seen().size(), size_t{2});
        QCOMPARE(ReadAll(path), QByteArray("compacted"));
    }

    // Two steps meet here. Stops and blanks at the end of the engine's description are dropped
    // first, then the closing rule looks at what is left. "Disk full." becomes "Disk full" and
    // gets its stop back; "(v3)..." becomes "(v3)", whose bracket lies below '.', and stays bare.
    // The ideographic stop is not dropped and lies above '.', so an ASCII one follows it.
    void engineFailuresAreShownWithTheClosingFullStopRule_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter and full stop") << QStringLiteral("Disk full.") << QStringLiteral("Disk full.");
        QTest::newRow("quote and full stop") << QStringLiteral("Could not find file 'shop.mdb'.")
                                             << QStringLiteral("Could not find file 'shop.mdb'");
        QTest::newRow("bracket and full stops") << QStringLiteral("Unrecognized format (v3)...")
                                                << QStringLiteral("Unrecognized format (v3)");
        QTest::newRow("ideographic full stop") << QStringLiteral("磁盘已满。") << QStringLiteral("磁盘已满。.");
        QTest::newRow("trailing blanks") << QStringLiteral("Locked \r\n") << QStringLiteral("Locked.");
    }
    void engineFailuresAreShownWithTheClosingFullStopRule() {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        ScratchFolder folder;
        const QString path = folder.Path(QStringLiteral("shop.mdb"));
        WriteAll(path, "original");
        test_support::FakeJetEngine engine;
        // The description is what the box should show; it arrives together with a failure code, as
        // a COM error would.
        engine.Script(test_support::Fail(com::E_FAIL, platform::qt::ToU16String(description)));
        TfrmMain form;
        form.show();
        QApplication::setActiveWindow(&form);
        form.edtFileName->setText(path);
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(probe.Seen().front().text, shown);
        QCOMPARE(probe.Seen().front().caption, kErrorCaption);
        QCOMPARE(probe.Seen().front().icon, QMessageBox::Critical);
        // A failed run must leave the database as it was, keep the path for another try and leave
        // no override cursor behind.
        QCOMPARE(ReadAll(path), QByteArray("original"));
        QCOMPARE(form.edtFileName->text(), path);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // No FakeJetEngine is made in this test, so creating the engine object fails before any
    // compaction begins.
    void withoutAnEngineTheClassIsReportedAndTheCursorNeverChanges() {
        ScratchFolder folder;
        const QString path = folder.Path(QStringLiteral("shop.mdb"));
        WriteAll(path, "original");
        TfrmMain form;
        form.show();
        // Stays empty if no box opens, so the later comparison with false also proves that the
        // callback ran.
        std::optional<bool> overrideDuringBox;
        ModalProbe probe([&](QWidget& box) {
            overrideDuringBox = QGuiApplication::overrideCursor() != nullptr;
            ModalProbe::Dismiss(box);
        });
        form.edtFileName->setText(path);
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        // Only the ending is compared, which leaves the wording before the class ID open. The
        // closing brace lies above '.', hence the stop after it.
        QVERIFY2(probe.Seen().front().text.endsWith(QStringLiteral(", ClassID: {DE88C160-FF2C-11D1-BB6F-00C04FAE22DA}.")),
                 qPrintable(probe.Seen().front().text));
        QCOMPARE(overrideDuringBox, std::optional<bool>(false));
        QCOMPARE(ReadAll(path), QByteArray("original"));
    }

    void theHourglassShowsDuringTheEngineCallOnly_data() {
        QTest::addColumn<bool>("engineFails");
        QTest::newRow("engine succeeds") << false;
        QTest::newRow("engine fails") << true;
    }
    void theHourglassShowsDuringTheEngineCallOnly() {
        QFETCH(bool, engineFails);
        ScratchFolder folder;
        const QString path = folder.Path(QStringLiteral("shop.mdb"));
        WriteAll(path, "original");
        test_support::FakeJetEngine engine;
        std::optional<Qt::CursorShape> seenByEngine;
        // Made once outside the script and called from it, so the success case does a real copy
        // while the failure case skips it.
        const test_support::CompactAction copy = test_support::CopySource();
        engine.Script([&](const test_support::CompactCall& call) {
            const QCursor* shown = QGuiApplication::overrideCursor();
            // Without an override cursor the arrow is recorded. That keeps "the engine ran without
            // the hourglass" apart from "the engine never ran", which leaves the value empty.
            seenByEngine = shown ? shown->shape() : Qt::ArrowCursor;
            return engineFails ? com::E_FAIL : copy(call);
        });
        TfrmMain form;
        form.show();
        form.edtFileName->setText(path);
        std::optional<bool> overrideDuringBox;
        ModalProbe probe([&](QWidget& box) {
            overrideDuringBox = QGuiApplication::overrideCursor() != nullptr;
            ModalProbe::Dismiss(box);
        });
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(seenByEngine, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        // The cursor has to be back before the box opens, on success and on failure alike, or the
        // user would answer the box under an hourglass.
        QCOMPARE(overrideDuringBox, std::optional<bool>(false));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void theOpenDialogReplacesTheTextOnlyWhenAFileIsChosen() {
        ScratchFolder folder;
        const QString first = folder.Path(QStringLiteral("first.mdb"));
        const QString second = folder.Path(QStringLiteral("second.mdb"));
        WriteAll(first, "x");
        WriteAll(second, "x");
        TfrmMain form;
        form.show();
        QCOMPARE(form.OpenDialog1->parent(), &form);
        QVERIFY(form.OpenDialog1->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(form.OpenDialog1->nameFilters(), (QStringList{QStringLiteral("数据库文件(*.mdb)"), QStringLiteral("所有文件(*)")}));

        form.edtFileName->setText(QStringLiteral("typed, not a path"));
        {
            ModalProbe cancel;
            QTest::mouseClick(form.btnSelectFile, Qt::LeftButton);
            QCOMPARE(cancel.Seen().size(), size_t{1});
            QCOMPARE(cancel.Seen().front().className, QStringLiteral("QFileDialog"));
        }
        QCOMPARE(form.edtFileName->text(), QStringLiteral("typed, not a path"));

        QStringList preselected;
        auto choose = [&](const QString& path) {
            return [&, path](QWidget& modal) {
                auto& dialog = static_cast<QFileDialog&>(modal);
                preselected = dialog.selectedFiles();
                // As the user would: the name typed into the dialog's file name box.
                auto* name = ModalProbe::Require<QLineEdit>(dialog, QStringLiteral("fileNameEdit"));
                if (name == nullptr) return;
                name->setText(path);
                static_cast<QDialog&>(dialog).accept();
            };
        };
        {
            ModalProbe probe(choose(first));
            QTest::mouseClick(form.btnSelectFile, Qt::LeftButton);
        }
        QCOMPARE(form.edtFileName->text(), first);

        // The next opening starts at the file chosen last, whatever was typed
        // since, in the path box or in a dialog that was then cancelled.
        {
            ModalProbe typeThenCancel([&](QWidget& modal) {
                if (auto* name = ModalProbe::Require<QLineEdit>(modal, QStringLiteral("fileNameEdit"))) name->setText(QStringLiteral("other.mdb"));
                ModalProbe::Dismiss(modal);
            });
            QTest::mouseClick(form.btnSelectFile, Qt::LeftButton);
        }
        QCOMPARE(form.edtFileName->text(), first);
        form.edtFileName->setText(second);
        {
            ModalProbe probe(choose(second));
            QTest::mouseClick(form.btnSelectFile, Qt::LeftButton);
        }
        QCOMPARE(preselected, QStringList{first});
        QCOMPARE(form.edtFileName->text(), second);
    }

    void theOpenDialogListsOnlyDatabasesAndFolders() {
        ScratchFolder folder;
        for (const char* name : {"a.mdb", "B.MDB", "c.txt", "d.mdb.bak", "e.accdb"}) WriteAll(folder.Path(QLatin1String(name)), "x");
        QVERIFY(QDir(folder.Path(QString())).mkdir(QStringLiteral("sub")));
        TfrmMain form;
        form.OpenDialog1->setDirectory(folder.Path(QString()));
        QStringList listed;
        ModalProbe probe([&](QWidget& modal) {
            auto* view = ModalProbe::Require<QListView>(modal, QStringLiteral("listView"));
            if (view == nullptr) return;
            auto names = [view] {
                QStringList found;
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) found << view->model()->index(row, 0, root).data().toString();
                found.sort();
                return found;
            };
            // The folder is read in the background.
            for (int wait = 0; wait < 200 && names().size() < 3; ++wait) QTest::qWait(10);
            listed = names();
            ModalProbe::Dismiss(modal);
        });
        QTest::mouseClick(form.btnSelectFile, Qt::LeftButton);
        QCOMPARE(listed, (QStringList{QStringLiteral("B.MDB"), QStringLiteral("a.mdb"), QStringLiteral("sub")}));
    }

    void theLinkOpensTheMakersSite_data() {
        // Points as fractions of the label's rectangle.
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<QPointF>("release");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("opened");
        QTest::newRow("click on the text") << QPointF(0.3, 0.5) << QPointF(0.3, 0.5) << int(Qt::LeftButton) << 1;
        QTest::newRow("click in a corner, off the glyphs") << QPointF(0.99, 0.0) << QPointF(0.99, 0.0) << int(Qt::LeftButton) << 1;
        // At 96 dpi the label is 12 pixels high, so the press is at y = 6 and the release at y =
        // 36, well below it. Leaving the label before the release cancels the click.
        QTest::newRow("released outside") << QPointF(0.3, 0.5) << QPointF(0.3, 3.0) << int(Qt::LeftButton) << 0;
        // The press is sent to the label with a point beyond its right edge, so a release inside
        // is not enough by itself.
        QTest::newRow("pressed outside") << QPointF(1.5, 0.5) << QPointF(0.3, 0.5) << int(Qt::LeftButton) << 0;
        QTest::newRow("right button") << QPointF(0.3, 0.5) << QPointF(0.3, 0.5) << int(Qt::RightButton) << 0;
    }
    void theLinkOpensTheMakersSite() {
        QFETCH(QPointF, press);
        QFETCH(QPointF, release);
        QFETCH(int, button);
        QFETCH(int, opened);
        QStringList addresses;
        // The opener is swapped for one that records the address, so no browser starts. The
        // earlier one is kept to be put back.
        const platform::WebAddressOpener previous = platform::SetWebAddressOpener(
            [&](const std::u16string& address) { addresses << platform::qt::ToQString(address); });
        TfrmMain form(96);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSize size = form.Label2->size();
        auto at = [size](QPointF fraction) {
            // Fractions up to 1 stay inside the rectangle; larger ones leave it.
            auto coordinate = [](double part, int extent) {
                // A fraction of 1.0 on a height of 12 gives 12, one past the last row, so it is
                // held at 11; 3.0 gives 36 and is left as it is.
                const int pixel = int(part * extent);
                return part <= 1.0 ? std::min(pixel, extent - 1) : pixel;
            };
            return QPoint(coordinate(fraction.x(), size.width()), coordinate(fraction.y(), size.height()));
        };
        QTest::mousePress(form.Label2, Qt::MouseButton(button), {}, at(press));
        QTest::mouseRelease(form.Label2, Qt::MouseButton(button), {}, at(release));
        // Put back before the comparison, because a failing QCOMPARE returns at once and the
        // recording opener refers to a local list.
        platform::SetWebAddressOpener(previous);
        // This constructor repeats the address opened times: 0 gives an empty list, 1 a single
        // entry, so a link opened twice would fail too.
        QCOMPARE(addresses, QStringList(opened, QStringLiteral("http://www.example.com/")));
    }

    void theExitButtonEndsTheProgram() {
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The click is queued to run inside the loop. Closing the window before exec() would leave
        // no later close to end the loop, and the test would hang.
        QTimer::singleShot(0, form.btnClose, [&form] { QTest::mouseClick(form.btnClose, Qt::LeftButton); });
        // The application's loop returns only because its last window closed.
        QCOMPARE(QApplication::exec(), 0);
        // The loop's return shows that the program ends; this shows that the window itself was
        // closed by the button.
        QVERIFY(!form.isVisible());
    }
};

AC_SHELL_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
