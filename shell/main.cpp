// The program entry: application object (with the COM apartment), title,
// main window, message loop; the apartment closes when the application
// object goes.
#include "engine/jet_engine.h"
#include "shell/application.h"
#include "shell/command_options.h"
#include "shell/start_file.h"
#include "shell/uMain.h"
int main(int argc, char** argv) {
    if (const std::optional<int> status = shell::AnswerWithoutWindow(argc, argv)) return *status;
    shell::TApplication application(argc, argv);
    // The compaction engine this program carries, found by its class
    // identifier like any other component.
    const engine::JetEngineRegistration jetEngine;
    // The main window has no owner, so the task bar lists it with its own
    // caption; the title below only captions the error boxes.
    shell::TApplication::SetTitle(shell::kApplicationTitle);
    TfrmMain frmMain;
    // "access-compact FILE", as a file manager's "Open with" starts it: the
    // file is in the path box, ready for the start button.
    shell::PutStartFileInPathBox(frmMain);
    frmMain.show();
    return shell::TApplication::exec();
}
