#pragma once
// "access-compact FILE": the file a file manager's "Open with" (the desktop
// entry's Exec=access-compact %f) or a terminal hands the program, which
// starts with it in the path box.
#include <QString>
#include <QStringList>

class TfrmMain;

namespace shell {

// The file named by the program's arguments (QCoreApplication::arguments(),
// Qt's own options already taken out): the first operand, where "--" ends
// the options so that a name may begin with "-". Empty for none.
QString FileToOpen(const QStringList& arguments);

// Puts the file of the running program's arguments, if any, in the path box.
void PutStartFileInPathBox(TfrmMain& window);

}  // namespace shell
