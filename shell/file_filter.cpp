/*
 * Cuts the filter text at each "|" and turns the parts, taken in pairs, into the list QFileDialog
 * expects.
 */
#include "shell/file_filter.h"

#include "platform/qt/qt_text.h"

namespace shell {

QStringList ToQtNameFilters(std::u16string_view filter) {
    const QStringList parts = platform::qt::ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // A last part without a partner is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& patterns = parts[i + 1];
        if (patterns.trimmed().isEmpty()) continue;
        // "*.mdb; *.accdb" becomes "*.mdb *.accdb"; simplified() removes the doubled blank.
        const QString spaced = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')).simplified();
        // QFileDialog reads the patterns from the final brackets, separated by blanks.
        const bool bracketsAlreadyShown = description.endsWith(QLatin1Char('(') + spaced + QLatin1Char(')'));
        filters << (bracketsAlreadyShown ? description : description + QStringLiteral(" (") + spaced + QLatin1Char(')'));
    }
    return filters;
}

}  // namespace shell
