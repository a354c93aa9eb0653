#include "shell/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace shell {

bool InstallQtChineseTranslation(QCoreApplication& application, const QString& folder) {
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QString file = QDir(where).filePath(QString::fromLatin1(kQtChineseTranslation));
    // QTranslator::load quietly tries other suffixes and names; checking the
    // one file first keeps the choice exact and the failure silent.
    if (!QFileInfo(file).isFile()) return false;
    auto* translator = new QTranslator(&application);
    if (!translator->load(file)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString InformationCaption() {
    // Without a catalogue this is the English source text, which yields "Information".
    QString caption = QCoreApplication::translate("QErrorMessage", "Information:");
    while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A))) caption.chop(1);
    return caption;
}

}  // namespace shell
