#pragma once
// Qt's own Chinese translation (Debian's qt6-translations-l10n), so that the
// standard dialogs (the open dialog, the message boxes' buttons and captions)
// speak the same language as the window beside them. The window's texts are
// Chinese constants whatever the desktop's language, so the translation is
// chosen by name, never from the locale: a user on an English or C desktop
// would otherwise see "Look in" and "OK" beside "开始压缩".
#include <QString>

class QCoreApplication;

namespace shell {

// The file of Qt's translations that the window loads.
inline constexpr char kQtChineseTranslation[] = "qtbase_zh_CN.qm";

// Installs kQtChineseTranslation from `folder` (Qt's translations folder
// when empty); true when it was found. Without it the window still starts,
// with Qt's English, and nothing is said: that is no fault of the user's.
bool InstallQtChineseTranslation(QCoreApplication& application, const QString& folder = {});

// The information box's caption, "Information" as Qt's own catalogue says
// it in the loaded language (its "Information:" label without the colon).
QString InformationCaption();

}  // namespace shell
