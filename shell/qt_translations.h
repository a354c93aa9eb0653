#pragma once
// Qt's own translations (Debian's qt6-translations-l10n) for the desktop's
// language, so that the standard dialogs (the open dialog, the message
// boxes' buttons) read as they do in every other program of that desktop.
// The window's own texts are Chinese constants and are not translated.
#include <QLocale>
#include <QString>

class QCoreApplication;

namespace shell {

// Installs Qt's base translation for `locale` from Qt's translations
// folder; true when one was found (none is needed for English).
bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale);

// The information box's caption, "Information" as Qt's own catalogue says
// it in the loaded language (its "Information:" label without the colon).
QString InformationCaption();

}  // namespace shell
