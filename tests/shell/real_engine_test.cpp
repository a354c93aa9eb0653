// The whole tool on a real database: the window with the engine it carries,
// a corpus file typed into the path box, the start button, the success box,
// and the replaced file read back.
#include "modal_probe.h"
#include "test_main.h"

#include "engine/jet_engine.h"
#include "jet/catalog/catalog.h"
#include "jet/database/database.h"
#include "platform/com/hresult.h"
#include "shell/uMain.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <map>

using shell_test::ModalProbe;

namespace {

// A small Chinese web-site database (2052, Jet 4).
const char* const kChineseSite = "corpus/cn/Aithena+asp-apis/data__#data.mdb";

// AC_SHARED_DIR must be a string literal, because it is joined with the slash at compile time.
QString SharedFile(const char* relative) { return QStringLiteral(AC_SHARED_DIR "/") + QString::fromUtf8(relative); }

// An unopenable file gives the same empty array as an empty one. The size check in the
// damaged-database test therefore also catches a corpus file that could not be read.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts by walking a cursor to its end for each table, not by reading a stored total. The map is
// ordered by table name, so two databases compare equal even if their catalogs list the tables in
// different orders; a table without rows keeps an entry of 0.
std::map<std::u16string, size_t> RowCounts(const QString& path) {
    auto db = jet::Database::Open(path.toStdString());
    const jet::Catalog catalog = jet::Catalog::Read(*db);
    std::map<std::u16string, size_t> counts;
    for (const jet::CatalogObject* table : catalog.Tables(false)) {
        size_t rows = 0;
        for (jet::RowCursor cursor = db->Rows(db->ReadTableDef(table->TdefPage(), table->name)); cursor.Next();) ++rows;
        counts[table->name] = rows;
    }
    return counts;
}

}  // namespace

class RealEngineTest : public QObject {
    Q_OBJECT

private slots:
    void theStartButtonCompactsARealDatabaseInPlace() {
        const engine::JetEngineRegistration registration;
        QCOMPARE(registration.Result(), platform::com::S_OK);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("网站 数据.mdb"));
        QVERIFY(QFile::copy(SharedFile(kChineseSite), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray original = ReadAll(path);

        TfrmMain form;
        form.show();
        QInputMethodEvent typing;
        typing.setCommitString(path);
        QApplication::sendEvent(form.edtFileName, &typing);
        QCOMPARE(form.edtFileName->text(), path);

        {
            ModalProbe probe;
            QTest::mouseClick(form.btnCompact, Qt::LeftButton);
            QCOMPARE(probe.Seen().size(), size_t{1});
            QCOMPARE(probe.Seen().front().text, QStringLiteral("压缩成功!"));
            QCOMPARE(probe.Seen().front().caption, QStringLiteral("信息"));
        }

        const QByteArray compacted = ReadAll(path);
        QVERIFY(compacted.size() < original.size());
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("EFTemp.~mdb"))));
        auto db = jet::Database::Open(path.toStdString());
        QCOMPARE(db->Header().version, jet::JetVersion::Jet4);
        QCOMPARE(db->Header().sortLangId, uint16_t{2052});
        QCOMPARE(db->Header().codePage, uint16_t{936});
        QVERIFY(RowCounts(path) == RowCounts(SharedFile(kChineseSite)));

        // A second press compacts the compacted file again, to the same bytes.
        ModalProbe again;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(again.Seen().size(), size_t{1});
        QCOMPARE(again.Seen().front().text, QStringLiteral("压缩成功!"));
        QCOMPARE(ReadAll(path), compacted);
    }

    // A damaged database: the information box says it was damaged and
    // repaired, what was lost, where the details and the original are.
    void aRepairedDatabaseIsShownAsSuchWithItsOriginalKept() {
        const engine::JetEngineRegistration registration;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("商品.mdb"));
        QByteArray damaged = ReadAll(SharedFile("corpus/cn/1eez+clothingSale/data__shopdata.asp"));
        QVERIFY(damaged.size() > 107 * 4096);
        damaged.replace(106 * 4096, 4096, QByteArray(4096, '\0'));  // a data page of 16 rows
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        TfrmMain form;
        form.show();
        form.edtFileName->setText(path);
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        const QString text = probe.Seen().front().text;
        // Not a success: its own caption and the warning icon.
        QCOMPARE(probe.Seen().front().caption, QStringLiteral("数据库已修复"));
        QCOMPARE(probe.Seen().front().icon, QMessageBox::Warning);
        QVERIFY2(text.contains(QStringLiteral("已损坏")) && text.contains(QStringLiteral("16 行")) &&
                     text.contains(QStringLiteral("MSysCompactError")) &&
                     text.endsWith(QStringLiteral("\n") + folder.filePath(QStringLiteral("商品_Backup.mdb"))),
                 qPrintable(text));
        QCOMPARE(ReadAll(folder.filePath(QStringLiteral("商品_Backup.mdb"))), damaged);
        QVERIFY(ReadAll(path) != damaged);
    }

    // A General-order database whose index holds 漢, whose Chinese PRC key is
    // not known: the window asks, naming the character, the index and what
    // the General sort order changes; no leaves the file as it was, yes
    // compacts it in the General sort order.
    void anUnknownChineseKeyIsAskedAboutAndTheAnswerIsObeyed() {
        const engine::JetEngineRegistration registration;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("unicode.mdb"));
        QVERIFY(QFile::copy(SharedFile("corpus/jackcess/V2003/testUnicodeCompV2003.mdb"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray original = ReadAll(path);
        TfrmMain form;
        form.show();
        form.edtFileName->setText(path);
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            ModalProbe probe([answer](QWidget& modal) {
                auto* box = qobject_cast<QMessageBox*>(&modal);
                QVERIFY(box != nullptr);
                QAbstractButton* button = box->button(answer);
                if (box->icon() != QMessageBox::Question) button = box->button(QMessageBox::Ok);
                QVERIFY(button != nullptr);
                button->click();
            });
            QTest::mouseClick(form.btnCompact, Qt::LeftButton);
            QVERIFY(!probe.Seen().empty());
            const shell_test::SeenModal& question = probe.Seen().front();
            QCOMPARE(question.icon, QMessageBox::Question);
            QCOMPARE(question.caption, QStringLiteral("Access数据库压缩工具"));
            QCOMPARE(question.buttons.size(), 2);
            for (const QString& part : {QStringLiteral("“漢”（U+6F22）"), QStringLiteral("索引“Unicode”"),
                                        QStringLiteral("按字符编码排序"), QStringLiteral("不再按拼音排序")})
                QVERIFY2(question.text.contains(part), qPrintable(question.text));
            if (answer == QMessageBox::No) {
                QCOMPARE(probe.Seen().size(), size_t{1});
                QCOMPARE(ReadAll(path), original);
            } else {
                QCOMPARE(probe.Seen().size(), size_t{2});
                QCOMPARE(probe.Seen().back().text, QStringLiteral("压缩成功!"));
                QCOMPARE(jet::Database::Open(path.toStdString())->Header().sortLangId, uint16_t{1033});
            }
        }
    }

    void aFileThatIsNotADatabaseIsShownAsAnErrorAndLeftAlone() {
        const engine::JetEngineRegistration registration;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("notes.mdb"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        }
        TfrmMain form;
        form.show();
        form.edtFileName->setText(path);
        ModalProbe probe;
        QTest::mouseClick(form.btnCompact, Qt::LeftButton);
        QCOMPARE(probe.Seen().size(), size_t{1});
        // Errors carry the application title as caption, while success and repair use Information;
        // this tells the two kinds of box apart.
        QCOMPARE(probe.Seen().front().caption, QStringLiteral("Access数据库压缩工具"));
        // Only the start and the end of the message are pinned down; what stands between them is
        // left open.
        QVERIFY(probe.Seen().front().text.startsWith(QStringLiteral("无法识别的数据库格式")));
        QVERIFY(probe.Seen().front().text.endsWith(QStringLiteral("”.")));
        QCOMPARE(ReadAll(path), QByteArray(8192, 'x'));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("EFTemp.~mdb"))));
    }
};

AC_SHELL_TEST_MAIN(RealEngineTest)
#include "real_engine_test.moc"
