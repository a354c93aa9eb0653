// The pieces the window is made of: density fitting, the filter text, the
// form loader's checks, the Qt platform backends and the resources.
#include "test_main.h"

#include "platform/qt/qt_screen_cursor.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/web_address.h"
#include "platform/screen_cursor.h"
#include "shell/file_filter.h"
#include "shell/form_density.h"
#include "shell/form_loader.h"

#include <QBuffer>
#include <QCursor>
#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The literal pasting needs AC_SOURCE_DIR to be a string literal. Files are found from the source
// tree, so the working directory of the test run does not matter.
QString SourceFile(const char* relative) { return QStringLiteral(AC_SOURCE_DIR "/") + QLatin1String(relative); }

// A form that the loader can put onto a plain QWidget.
QByteArray FormText(const QString& rootClass, const QString& children) {
    // `children` goes in as raw XML, so it must be well formed. The two-argument arg() fills both
    // places in one pass, so a "%1" inside the children would stay as it is. toUtf8() has to agree
    // with the encoding named in the XML declaration, or the Chinese captions would be misread.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Form</class>
 <widget class="%1" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>120</width><height>60</height></rect></property>
  <property name="minimumSize"><size><width>120</width><height>60</height></size></property>
  <property name="windowTitle"><string>stored</string></property>
  %2
 </widget></ui>)")
        .arg(rootClass, children)
        .toUtf8();
}

// Caption has no font of its own, while Go carries one in points. This lets the fitting test see
// both an inherited font and an explicit one. The places are chosen so that scaling by 13/12
// rounds some up and some down.
const QString kTwoControls = QStringLiteral(
    R"(<widget class="QLabel" name="Caption"><property name="geometry"><rect><x>10</x><y>7</y><width>50</width><height>12</height></rect></property><property name="text"><string>名称</string></property></widget>
       <widget class="QPushButton" name="Go"><property name="geometry"><rect><x>5</x><y>30</y><width>75</width><height>25</height></rect></property><property name="font"><font><family>Own</family><pointsize>9</pointsize></font></property></widget>)");

// Qt gives a null pointer when no override cursor is set. That becomes -1, because 0 is already a
// real shape, Qt::ArrowCursor.
int CursorShapeOrNone() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once a row, with QFETCH reading the columns by name and type.
// Every test builds its own widgets and buffers; only the cursor and the web address opener are
// global, and their tests put them back.
class WindowPartsTest : public QObject {
    Q_OBJECT

private slots:
    void mulDivRoundsHalfAwayFromZero_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<int>("result");
        QTest::newRow("exact") << 16 << 18 << 12 << 24;
        // 19 * 18 = 342, and 342 / 12 = 28.5, which goes up to 29.
        QTest::newRow("half up") << 19 << 18 << 12 << 29;
        QTest::newRow("below half") << 141 << 13 << 12 << 153;
        // The same 28.5 below zero goes to -29, away from zero; adding a half and rounding down
        // would give -28.
        QTest::newRow("negative half") << -19 << 18 << 12 << -29;
        // The sign may come from the denominator too: 342 / -12 = -28.5 must give the same -29.
        QTest::newRow("negative denominator") << 19 << 18 << -12 << -29;
        // The product 6000000000 does not fit 32 bits though the result does, so the
        // multiplication needs a wider type.
        QTest::newRow("large without overflow") << 2000000000 << 3 << 4 << 1500000000;
    }
    void mulDivRoundsHalfAwayFromZero() {
        QFETCH(int, number);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(int, result);
        QCOMPARE(shell::MulDiv(number, numerator, denominator), result);
    }

    // The expected height is 12 pixels at 96 dpi and grows in proportion: 144 * 12 / 96 = 18, and
    // 72 * 12 / 96 = 9.
    void textHeightFollowsTheDensity_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("height");
        QTest::newRow("96") << 96 << 12;
        QTest::newRow("120") << 120 << 15;
        QTest::newRow("144") << 144 << 18;
        QTest::newRow("100 rounds down") << 100 << 13;
        QTest::newRow("72") << 72 << 9;
    }
    void textHeightFollowsTheDensity() {
        QFETCH(int, dpi);
        QFETCH(int, height);
        QCOMPARE(shell::TextHeightAt(dpi), height);
    }

    // The form is loaded at its stored size first and fitted afterwards, since fitting works on
    // the geometry the widgets already have.
    void fittingScalesPlacesByTheNewTextHeight() {
        QWidget form;
        QBuffer description;
        description.setData(FormText(QStringLiteral("QWidget"), kTwoControls));
        shell::LoadFormInto(form, description);
        // 100 dpi: text 13 pixels high (12.5 rounded), so places grow by 13/12, not by 100/96.
        shell::FitFormToDensity(form, 100);
        QCOMPARE(form.font().pixelSize(), 13);
        // Go's own 9 point font must not keep it out of the fitting: its text gets the same pixel
        // height as the form's.
        QCOMPARE(shell::RequireChild<QPushButton>(form, "Go")->font().pixelSize(), 13);
        // With 13/12, x 10 becomes 10.83 and so 11, y 7 becomes 7.58 and so 8, width 50 becomes
        // 54.17 and so 54, and height 12 becomes 13.
        QCOMPARE(shell::RequireChild<QLabel>(form, "Caption")->geometry(), QRect(11, 8, 54, 13));
        // The y of 30 gives exactly 32.5 and rounds up to 33. The width 75 gives 81.25 and so 81;
        // by 100/96 it would have been 78.
        QCOMPARE(shell::RequireChild<QPushButton>(form, "Go")->geometry(), QRect(5, 33, 81, 27));
        // 120 * 13 / 12 = 130 and 60 * 13 / 12 = 65. The maximum is checked as well because a
        // fitted form may not be enlarged beyond this size.
        QCOMPARE(form.size(), QSize(130, 65));
        QCOMPARE(form.maximumSize(), QSize(130, 65));
    }

    // The mark is a dynamic property (stdset="0"), as QLabel has no autoSize of its own. The
    // stored width of 2 is far too small for the text, so a label left alone would show at once.
    void onlyLabelsMarkedAutoSizeTakeTheirTextsWidth() {
        QWidget form;
        QBuffer description;
        description.setData(FormText(QStringLiteral("QWidget"), kTwoControls + QStringLiteral(
            "<widget class=\"QLabel\" name=\"Sized\"><property name=\"autoSize\" stdset=\"0\"><bool>true</bool></property>"
            "<property name=\"geometry\"><rect><x>3</x><y>4</y><width>2</width><height>12</height></rect></property>"
            "<property name=\"text\"><string>自动宽度的标签</string></property></widget>")));
        shell::LoadFormInto(form, description);
        shell::SizeLabelsToText(form);
        auto* sized = shell::RequireChild<QLabel>(form, "Sized");
        // Position and height stay as stored and only the width changes. The expected width is
        // measured with the label's own font, so the test does not depend on the fonts installed.
        QCOMPARE(sized->geometry(), QRect(3, 4, sized->fontMetrics().horizontalAdvance(sized->text()), 12));
        QVERIFY(sized->width() > 2);
        // Caption has no mark, so it keeps its stored width of 50 whatever its text needs.
        QCOMPARE(shell::RequireChild<QLabel>(form, "Caption")->geometry(), QRect(10, 7, 50, 12));
    }

    // The root element's name, title and size must land on the widget passed in, not on a new one
    // made by the loader.
    void theLoaderFillsTheGivenWindow() {
        QWidget form;
        QBuffer description;
        description.setData(FormText(QStringLiteral("QWidget"), kTwoControls));
        shell::LoadFormInto(form, description);
        QCOMPARE(form.objectName(), QStringLiteral("Form"));
        QCOMPARE(form.windowTitle(), QStringLiteral("stored"));
        QCOMPARE(form.size(), QSize(120, 60));
        QCOMPARE(shell::RequireChild<QLabel>(form, "Caption")->text(), QStringLiteral("名称"));
        // findChildren searches all levels, so a root widget created in between would be counted
        // too and give 3.
        QCOMPARE(form.findChildren<QWidget*>().size(), 2);
    }

    // Each row pairs form bytes with a part of the expected message. QDialog derives from QWidget,
    // yet it is refused for a plain QWidget: the form's class has to fit the window it is put
    // onto. The other two rows are well-formed XML that is no form, and no bytes at all.
    void theLoaderRefusesWhatTheCodeCannotUse_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another kind of window") << FormText(QStringLiteral("QDialog"), kTwoControls) << QStringLiteral("not a QWidget");
        QTest::newRow("not a form") << QByteArray("<html/>") << QStringLiteral("unusable");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("unusable");
    }
    void theLoaderRefusesWhatTheCodeCannotUse() {
        QFETCH(QByteArray, form);
        QFETCH(QString, reason);
        QWidget root;
        QBuffer description;
        description.setData(form);
        try {
            shell::LoadFormInto(root, description);
            // QFAIL records the failure and returns, so a form that loads by mistake does not go
            // on to the check below.
            QFAIL("loaded");
        } catch (const shell::FormError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(reason), error.what());
        }
        // A refused form must leave the window without children; a caller that catches the error
        // gets no half-built window.
        QVERIFY(root.findChildren<QWidget*>().isEmpty());
    }

    // An empty `failure` means that the control must be found; otherwise it is a part of the
    // expected message. The kind is satisfied by inheritance, so a QPushButton passes when a
    // QAbstractButton is asked for.
    void requiredControlsAreCheckedByNameAndKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("present") << QStringLiteral("Go") << QStringLiteral("QPushButton") << QString();
        QTest::newRow("base class is enough") << QStringLiteral("Go") << QStringLiteral("QAbstractButton") << QString();
        QTest::newRow("renamed") << QStringLiteral("btnGo") << QStringLiteral("QPushButton") << QStringLiteral("lacks the control btnGo");
        QTest::newRow("other kind") << QStringLiteral("Caption") << QStringLiteral("QPushButton") << QStringLiteral("Caption is a QLabel, not a QPushButton");
    }
    void requiredControlsAreCheckedByNameAndKind() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        QWidget form;
        QBuffer description;
        description.setData(FormText(QStringLiteral("QWidget"), kTwoControls));
        shell::LoadFormInto(form, description);
        // Every kind other than "QPushButton" is taken as QAbstractButton, so a row with a third
        // kind needs another choice here.
        const QMetaObject& meta = kind == QLatin1String("QPushButton") ? QPushButton::staticMetaObject : QAbstractButton::staticMetaObject;
        try {
            QObject* found = shell::FindChildOfKind(form, name.toLatin1().constData(), meta);
            // Reaching this line in a row that expects a failure is itself the failure; the catch
            // block checks the reverse case.
            QVERIFY(failure.isEmpty());
            QCOMPARE(found->objectName(), name);
        } catch (const shell::FormError& error) {
            QVERIFY2(!failure.isEmpty() && QString::fromUtf8(error.what()).contains(failure), error.what());
        }
    }

    // The filter text alternates descriptions and patterns, parted by "|". Each complete pair
    // becomes one Qt name filter, in the same order.
    void filtersBecomeQtNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("qt");
        QTest::newRow("patterns already shown") << QStringLiteral("数据库文件(*.mdb)|*.mdb") << QStringList{QStringLiteral("数据库文件(*.mdb)")};
        QTest::newRow("patterns added") << QStringLiteral("数据库文件|*.mdb") << QStringList{QStringLiteral("数据库文件 (*.mdb)")};
        // The description already shows its patterns, but with semicolons. The expected Qt list is
        // parted by spaces, so it is appended although the user then sees the patterns twice.
        QTest::newRow("several patterns") << QStringLiteral("Access (*.mdb;*.mde)|*.mdb;*.mde")
                                          << QStringList{QStringLiteral("Access (*.mdb;*.mde) (*.mdb *.mde)")};
        QTest::newRow("two entries") << QStringLiteral("数据库|*.mdb|全部文件(*.*)|*.*")
                                     << QStringList{QStringLiteral("数据库 (*.mdb)"), QStringLiteral("全部文件(*.*)")};
        // A last description with no "|" after it is left out, and the complete pair before it is
        // kept.
        QTest::newRow("description without pattern dropped") << QStringLiteral("数据库|*.mdb|孤立") << QStringList{QStringLiteral("数据库 (*.mdb)")};
        QTest::newRow("empty pattern dropped") << QStringLiteral("空|") << QStringList{};
        QTest::newRow("nothing") << QString() << QStringList{};
    }
    void filtersBecomeQtNameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, qt);
        QCOMPARE(shell::ToQtNameFilters(platform::qt::ToU16String(filter)), qt);
    }

    void textConversionKeepsEveryCodeUnit() {
        // The NUL would end a conversion that works on C strings after one character, and the lone
        // surrogate would be replaced by one that goes through UTF-8. The surrogate is written as
        // a number because a character literal may not name it.
        const std::u16string text{u'a', u'\0', u'数', char16_t(0xD800), u'z'};
        const QString converted = platform::qt::ToQString(text);
        QCOMPARE(converted.size(), 5);
        QVERIFY(platform::qt::ToU16String(converted) == text);
    }

    // Qt keeps override cursors on a stack, while the screen cursor is a single value. The backend
    // therefore may have at most one entry of its own on the stack, which the steps below check in
    // order.
    void screenCursorBecomesTheOverrideCursor() {
        platform::qt::InstallScreenCursor();
        using platform::Screen;
        QCOMPARE(CursorShapeOrNone(), -1);
        Screen::SetCursor(platform::crHourGlass);
        QCOMPARE(CursorShapeOrNone(), int(Qt::WaitCursor));
        // Setting the hourglass twice must not push two entries, or the single crDefault after it
        // would leave one behind.
        Screen::SetCursor(platform::crHourGlass);
        Screen::SetCursor(platform::crDefault);
        QCOMPARE(CursorShapeOrNone(), -1);
        // With no entry of its own left, another crDefault has nothing to take away.
        Screen::SetCursor(platform::crDefault);
        QCOMPARE(CursorShapeOrNone(), -1);

        // Somebody else's override cursor survives the hourglass.
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        Screen::SetCursor(platform::crHourGlass);
        QCOMPARE(CursorShapeOrNone(), int(Qt::WaitCursor));
        Screen::SetCursor(platform::crDefault);
        QCOMPARE(CursorShapeOrNone(), int(Qt::CrossCursor));
        // This pops the test's own cross. The -1 after it shows that the backend left nothing on
        // the stack for later tests.
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(CursorShapeOrNone(), -1);
    }

    // The setter returns the opener it replaces, which the test uses to look at the state and to
    // restore it. The lambda refers to the local `opened`, so it must be uninstalled before this
    // slot returns.
    void webAddressesGoToTheInstalledOpener() {
        QStringList opened;
        const platform::WebAddressOpener previous =
            platform::SetWebAddressOpener([&](const std::u16string& address) { opened << platform::qt::ToQString(address); });
        // An opener is expected to be in place before the test sets its own.
        QVERIFY(previous);
        platform::OpenWebAddress(u"http://www.example.com/");
        const platform::WebAddressOpener mine = platform::SetWebAddressOpener(previous);
        QCOMPARE(opened, QStringList{QStringLiteral("http://www.example.com/")});
        QVERIFY(mine);
        // Without any opener the call is simply dropped.
        platform::SetWebAddressOpener(nullptr);
        platform::OpenWebAddress(u"http://www.example.com/");
        platform::SetWebAddressOpener(previous);
        QCOMPARE(opened.size(), 1);
    }

    void theManifestAsksForCommonControlsSixAndNoElevation() {
        QFile file(SourceFile("resources/access-compact.manifest"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument manifest;
        // The second argument turns namespace processing on; without it the searches by namespace
        // below would find nothing.
        QVERIFY(manifest.setContent(&file, true));
        const QDomNodeList identities = manifest.elementsByTagNameNS(QStringLiteral("urn:schemas-microsoft-com:asm.v1"), QStringLiteral("assemblyIdentity"));
        // The flag is needed because a manifest without the entry would pass the loop with nothing
        // compared.
        bool commonControls = false;
        for (int i = 0; i < identities.size(); ++i) {
            const QDomElement identity = identities.at(i).toElement();
            if (identity.attribute(QStringLiteral("name")) != QLatin1String("Microsoft.Windows.Common-Controls")) continue;
            commonControls = true;
            // The identity has to stand inside a dependency; an assemblyIdentity elsewhere
            // describes the program itself and would not request the library.
            QCOMPARE(identity.parentNode().nodeName(), QStringLiteral("dependentAssembly"));
            QCOMPARE(identity.attribute(QStringLiteral("type")), QStringLiteral("win32"));
            QCOMPARE(identity.attribute(QStringLiteral("version")), QStringLiteral("6.0.0.0"));
            QCOMPARE(identity.attribute(QStringLiteral("publicKeyToken")), QStringLiteral("6595b64144ccf1df"));
            QCOMPARE(identity.attribute(QStringLiteral("language")), QStringLiteral("*"));
            QCOMPARE(identity.attribute(QStringLiteral("processorArchitecture")), QStringLiteral("*"));
        }
        QVERIFY(commonControls);
        const QDomNodeList levels = manifest.elementsByTagNameNS(QStringLiteral("urn:schemas-microsoft-com:asm.v3"), QStringLiteral("requestedExecutionLevel"));
        // Exactly one level is required, which also makes at(0) valid in the next two lines.
        // asInvoker runs the program with the rights of whoever starts it, without asking for
        // more.
        QCOMPARE(levels.size(), 1);
        QCOMPARE(levels.at(0).toElement().attribute(QStringLiteral("level")), QStringLiteral("asInvoker"));
        QCOMPARE(levels.at(0).toElement().attribute(QStringLiteral("uiAccess")), QStringLiteral("false"));
    }

    void theResourceScriptNamesTheIconAndItLoads() {
        QFile script(SourceFile("resources/access-compact.rc"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        // MultilineOption lets ^ match at the start of each line, so the entry may stand anywhere
        // in the script. Group 1 is the file name between the quotes, taken relative to
        // resources/.
        const QRegularExpressionMatch icon =
            QRegularExpression(QStringLiteral("^MAINICON\\s+ICON\\s+\"([^\"]+)\""), QRegularExpression::MultilineOption).match(QString::fromUtf8(script.readAll()));
        QVERIFY(icon.hasMatch());
        QImageReader reader(SourceFile("resources/") + icon.captured(1));
        QList<int> sizes;
        // The first image is read before any jump, so an icon file with one image is handled too.
        // An image that cannot be decoded fails the test with the reader's message.
        do {
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            sizes << image.width();
        } while (reader.jumpToNextImage());
        // Further sizes are allowed; these three must be among them.
        for (int size : {16, 32, 48}) QVERIFY2(sizes.contains(size), qPrintable(QString::number(size)));
        // The same icon is the window icon of the running program.
        QVERIFY(!QGuiApplication::windowIcon().availableSizes().isEmpty());
    }
};

// The macro supplies main(). The .moc include after it is needed because a class with Q_OBJECT
// defined in a .cpp gets its meta-object code from there.
AC_SHELL_TEST_MAIN(WindowPartsTest)
#include "window_parts_test.moc"
