#include "shell/uMain.h"

#include "platform/qt/qt_text.h"
#include "platform/qt/web_address.h"
#include "shell/application.h"
#include "shell/error_display.h"
#include "shell/file_filter.h"
#include "shell/form_density.h"
#include "shell/form_loader.h"
#include "shell/qt_translations.h"
#include "shell/start_button.h"

#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <string>

using platform::qt::ToQString;
using platform::qt::ToU16String;

const char16_t* const TfrmMain::kMakerAddress = u"http://www.example.com/";
// Both descriptions already end with their patterns in brackets, so ToQtNameFilters keeps them
// unchanged.
const char16_t* const TfrmMain::kDatabaseFilter = u"数据库文件(*.mdb)|*.mdb|所有文件(*)|*";

namespace {

int ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the design density applies and the form keeps its designed size.
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : shell::kDesignDpi;
}

// The library's standard message dialog: centred on the screen, modal, its
// buttons in the desktop's language as Qt has them.
int ShowCentred(QMessageBox::Icon icon, const QString& caption, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, caption, text, buttons);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), box.size());
        place.moveCenter(screen->availableGeometry().center());
        box.move(place.topLeft());
    }
    return box.exec();
}

// Asked only when the engine refused the Chinese PRC sort order for want of
// a character's key; "no", the default, leaves the database as it is.
bool AskGeneralSort(const std::u16string& question) {
    return ShowCentred(QMessageBox::Question, ToQString(shell::TApplication::Title()), ToQString(question),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

TfrmMain::TfrmMain(int logicalDpi) : QWidget(nullptr) {
    shell::LoadFormInto(*this, QStringLiteral(":/shell/uMain.ui"));
    FindControls();
    // Dialog border: fixed size, a caption bar with only the close box. The
    // window type stays a normal window: X11 window managers treat an
    // ownerless Qt::Dialog as transient and leave it off the task bar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // A positive logicalDpi overrides the screen's density; zero or less asks the screen.
    shell::FitFormToDensity(*this, logicalDpi > 0 ? logicalDpi : ScreenDpi());
    // Must follow the scaling: the text is measured in the final font, and scaling afterwards
    // would change the widths again.
    shell::SizeLabelsToText(*this);
    CreateOpenDialog();
    BindHandlers();
    FormCreate();
}

// A renamed or retyped control raises FormError here, so construction ends before any of these
// pointers is used.
void TfrmMain::FindControls() {
    using shell::RequireChild;
    Label1 = RequireChild<QLabel>(*this, "Label1");
    Bevel1 = RequireChild<QFrame>(*this, "Bevel1");
    Label2 = RequireChild<QLabel>(*this, "Label2");
    edtFileName = RequireChild<QLineEdit>(*this, "edtFileName");
    btnSelectFile = RequireChild<QPushButton>(*this, "btnSelectFile");
    btnCompact = RequireChild<QPushButton>(*this, "btnCompact");
    btnClose = RequireChild<QPushButton>(*this, "btnClose");
}

void TfrmMain::CreateOpenDialog() {
    // The window is the parent and deletes the dialog.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    // Qt's own dialog on every desktop, so it looks and behaves the same everywhere.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setNameFilters(shell::ToQtNameFilters(kDatabaseFilter));
}

void TfrmMain::BindHandlers() {
    struct Binding {
        QPushButton* button;
        void (TfrmMain::*handler)();
    };
    for (const Binding& binding : {Binding{btnSelectFile, &TfrmMain::btnSelectFileClick},
                                   Binding{btnCompact, &TfrmMain::btnCompactClick},
                                   Binding{btnClose, &TfrmMain::btnCloseClick}}) {
        // Copied by value into the slot, because the bindings are gone once the loop ends.
        const auto handler = binding.handler;
        connect(binding.button, &QPushButton::clicked, this, [this, handler] { shell::RunHandler([this, handler] { (this->*handler)(); }); });
    }
    Label2->installEventFilter(this);
}

void TfrmMain::FormCreate() { setWindowTitle(QStringLiteral("压缩数据库文件")); }

void TfrmMain::btnSelectFileClick() {
    // Reopens the dialog on the last file chosen in it; a path typed into the box by hand is not
    // taken into account.
    if (!lastChosenFile_.isEmpty()) OpenDialog1->selectFile(lastChosenFile_);
    // Cancelling leaves both the path box and the remembered file as they were.
    if (OpenDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    lastChosenFile_ = chosen.front();
    edtFileName->setText(lastChosenFile_);
}

void TfrmMain::btnCompactClick() {
    const shell::StartOutcome outcome = shell::CompactFromPathBox(ToU16String(edtFileName->text()), AskGeneralSort);
    switch (outcome.kind) {
        case shell::StartOutcome::Kind::Compacted:
            ShowCentred(QMessageBox::Information, shell::InformationCaption(), ToQString(outcome.text));
            break;
        case shell::StartOutcome::Kind::Repaired:
            ShowCentred(QMessageBox::Warning, ToQString(shell::kRepairedCaption), ToQString(outcome.text));
            break;
        case shell::StartOutcome::Kind::Declined:
            break;
    }
}

void TfrmMain::btnCloseClick() { close(); }

void TfrmMain::Label2Click() { platform::OpenWebAddress(kMakerAddress); }

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Label2) return QWidget::eventFilter(watched, event);
    // A click is a left press and a left release, both inside the label.
    const auto isLeftInside = [this](const QEvent* e) {
        // The cast holds because the lambda is called only for press and release events, which are
        // mouse events.
        const auto* mouse = static_cast<const QMouseEvent*>(e);
        return mouse->button() == Qt::LeftButton && Label2->rect().contains(mouse->position().toPoint());
    };
    if (event->type() == QEvent::MouseButtonPress) {
        // A press with another button or outside the label clears the flag, so the release that
        // follows is no click.
        label2Pressed_ = isLeftInside(event);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Pressing inside, dragging out and releasing there gives false; the flag is cleared
        // either way, so each press counts for one release at most.
        const bool click = label2Pressed_ && isLeftInside(event);
        label2Pressed_ = false;
        // This call comes from the event filter and not from a connected button, so it needs its
        // own RunHandler.
        if (click) shell::RunHandler([this] { Label2Click(); });
    }
    // The event is only watched, so the label still receives it.
    return false;
}
