/*
 * Loads Qt's base catalogue for a locale and derives the information box's caption from it.
 */
#include "shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace shell {

bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale) {
    // installTranslator takes no ownership; as a child of the application the translator lives as
    // long as it is needed.
    auto* translator = new QTranslator(&application);
    // qtbase_zh_CN.qm for zh_CN, falling back to qtbase_zh.qm, as Qt looks them up.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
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
