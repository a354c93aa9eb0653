// The program as a file manager starts it: "access-compact [Qt options]
// FILE". The file is in the path box, and Qt's own Chinese translation makes
// the standard dialogs Chinese whatever the desktop's language: ctest runs
// this on a Chinese, an English and a C desktop (LC_ALL), none of whose
// locales need be installed.
#include "modal_probe.h"

#include "shell/application.h"
#include "shell/qt_translations.h"
#include "shell/start_file.h"
#include "shell/uMain.h"
#include "tests/support/fake_jet_engine.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using shell_test::ModalProbe;

namespace {

// What the program is started with; Qt takes "-style fusion" out itself.
const QString kStartFile = QStringLiteral("/srv/站点/data/shop.asp");

}  // namespace

class StartLocaleTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs the slot of the same name once for each row. Every list begins with the program
    // name, as QCoreApplication::arguments() does, so the search for a file has to pass over the
    // first item.
    void theFileOperandIsFound_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        const QString program = QStringLiteral("access-compact");
        QTest::newRow("none") << QStringList{program} << QString();
        QTest::newRow("one") << QStringList{program, QStringLiteral("/d/shop.mdb")} << QStringLiteral("/d/shop.mdb");
        // The leading blank belongs to the name and must not be trimmed.
        QTest::newRow("relative, blanks kept") << QStringList{program, QStringLiteral(" a b.asa")} << QStringLiteral(" a b.asa");
        QTest::newRow("first of two") << QStringList{program, QStringLiteral("a.mdb"), QStringLiteral("b.mdb")}
                                      << QStringLiteral("a.mdb");
        // The option is skipped alone: a.mdb after it is taken as the file, not as the option's
        // value.
        QTest::newRow("unknown option skipped") << QStringList{program, QStringLiteral("--x"), QStringLiteral("a.mdb")}
                                                << QStringLiteral("a.mdb");
        // After the double dash, a name that begins with a dash counts as a file.
        QTest::newRow("after --") << QStringList{program, QStringLiteral("--"), QStringLiteral("-odd.mdb")}
                                  << QStringLiteral("-odd.mdb");
        // A single dash is an operand, not an option.
        QTest::newRow("- alone") << QStringList{program, QStringLiteral("-")} << QStringLiteral("-");
    }
    void theFileOperandIsFound() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QCOMPARE(shell::FileToOpen(arguments), file);
    }

    void theStartFileIsInThePathBoxAndNothingElseChanges() {
        // Of the four arguments passed in main, Qt removes "-style" and "fusion"; the program name
        // and the file remain, and mid(1) drops the name.
        QCOMPARE(QCoreApplication::arguments().mid(1), QStringList{kStartFile});
        TfrmMain form;
        shell::PutStartFileInPathBox(form);
        QCOMPARE(form.edtFileName->text(), kStartFile);
        QCOMPARE(form.windowTitle(), QStringLiteral("压缩数据库文件"));
        // In a dialog, Qt lets Enter press a default or auto-default button. The start button must
        // stay neither when a file is already in the box.
        QVERIFY(!form.btnCompact->isDefault() && !form.btnCompact->autoDefault());
    }

    void qtsOwnChineseTranslationIsLoaded() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    }

    void theInformationBoxReadsChinese() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("shop.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("original");
        file.close();
        // A fake engine is enough, because this test is about the wording of the box, not about
        // compacting.
        test_support::FakeJetEngine engine;
        engine.Script(test_support::WriteDestination("compacted"));
        TfrmMain form;
        form.show();
        form.edtFileName->setText(path);
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(probe.Seen().front().text, QStringLiteral("压缩成功!"));
        QCOMPARE(probe.Seen().front().caption, QStringLiteral("信息"));
        // The default handler finds the button by its role, QMessageBox::Ok, so the Chinese label
        // does not keep it from closing the box.
        QCOMPARE(probe.Seen().front().buttons, QStringList{QStringLiteral("确定")});
    }

    // Databases first and chosen, then every file, where the renamed ones are.
    void theOpenDialogIsChineseWithBothFilters() {
        QTemporaryDir folder;
        for (const char* name : {"shop.mdb", "data.asp"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TfrmMain form;
        form.show();
        form.OpenDialog1->setDirectory(folder.path());
        QString lookIn, firstFilter, chosenFilter;
        QStringList filters;
        QString chosenFile;
        ModalProbe probe([&](QWidget& modal) {
            auto& dialog = static_cast<QFileDialog&>(modal);
            if (auto* label = ModalProbe::Require<QLabel>(dialog, QStringLiteral("lookInLabel"))) lookIn = label->text();
            if (auto* types = ModalProbe::Require<QComboBox>(dialog, QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
                chosenFilter = types->currentText();
            }
            dialog.selectNameFilter(QStringLiteral("所有文件(*)"));
            // Typed into the name box, as the user would: selectFile() leaves
            // the box alone while it has the focus.
            auto* name = ModalProbe::Require<QLineEdit>(dialog, QStringLiteral("fileNameEdit"));
            if (name == nullptr) return;
            name->setText(folder.filePath(QStringLiteral("data.asp")));
            static_cast<QDialog&>(dialog).accept();
        });
        QTest::mouseClick(form.btnSelectFile, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        QCOMPARE(lookIn, QStringLiteral("查找范围："));
        QCOMPARE(filters, (QStringList{QStringLiteral("数据库文件(*.mdb)"), QStringLiteral("所有文件(*)")}));
        QCOMPARE(chosenFilter, QStringLiteral("数据库文件(*.mdb)"));
        QCOMPARE(form.edtFileName->text(), folder.filePath(QStringLiteral("data.asp")));
    }

    // Where Qt's translations are not installed the window starts all the
    // same, in Qt's English, and says nothing about it.
    void aMissingTranslationIsNoAlarm() {
        QTemporaryDir empty;
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QVERIFY(!shell::InstallQtChineseTranslation(*QCoreApplication::instance(), empty.path()));
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
};

// Two argument lists are in use: the application gets the made-up one, while QTest gets the real
// one, so test options on the command line keep working.
int main(int argc, char** argv) {
    // The arguments a file manager would pass, with a Qt option before the file.
    QByteArray program = argv[0];
    // Qt keeps using the argument array after construction, so these writable buffers are declared
    // before the application and outlive it.
    QByteArray styleOption = "-style", style = "fusion", file = kStartFile.toUtf8();
    char* startArguments[] = {program.data(), styleOption.data(), style.data(), file.data(), nullptr};
    // Leaves out the closing null pointer. Qt takes the count by reference and lowers it as it
    // removes its own options, so it has to be a variable.
    int startCount = 4;
    shell::TApplication application(startCount, startArguments);
    shell::TApplication::SetTitle(shell::kApplicationTitle);
    StartLocaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "start_locale_test.moc"
