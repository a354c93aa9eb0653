/*
 * Finds the first operand among the program's arguments and puts it in the window's path box.
 */
#include "shell/start_file.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "shell/uMain.h"

namespace shell {

QString FileToOpen(const QStringList& arguments) {
    bool optionsEnded = false;
    // Index 0 is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the first "--" ends the options: "-x -- -a.mdb" gives "-a.mdb", and a lone "-" is
        // an operand.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            return argument;
        }
    }
    return {};
}

void PutStartFileInPathBox(TfrmMain& window) {
    const QString file = FileToOpen(QCoreApplication::arguments());
    if (!file.isEmpty()) window.edtFileName->setText(file);
}

}  // namespace shell
