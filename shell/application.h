#pragma once
// The application object: the COM apartment of the main thread, the
// application title and the delivery of events with its last-resort error
// display.
#include <QApplication>

#include <string>

#include "shell/application_title.h"

namespace shell {

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Opens the main thread's single-threaded COM apartment and remembers
    // whether that worked; start-up goes on either way.
    TApplication(int& argc, char** argv);
    // Closes the apartment, only if it was opened.
    ~TApplication() override;

    bool ComInitialized() const noexcept { return comInitialized_; }

    // The title captions the error boxes. It deliberately is not Qt's
    // application display name: Qt would append that to every window
    // caption, and the task bar must show the main window's own caption.
    static void SetTitle(std::u16string title);
    static const std::u16string& Title();

    // Handlers run under RunHandler; this catches whatever else escapes an
    // event delivered to our own objects, shows it and goes on.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool comInitialized_ = false;
};

}  // namespace shell
