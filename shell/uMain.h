#pragma once
// The main window: the path box, the open-file dialog, the start and exit
// buttons and the link to the maker's site. Its layout comes from the form
// description uMain.ui; the code below sets the caption and binds the
// handlers by name.
#include <QString>
#include <QWidget>

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Loads the form description, fits it to the screen's density (or to
    // `logicalDpi` when given), binds the handlers and runs FormCreate.
    // Raises shell::FormError when the description lacks a control.
    explicit TfrmMain(int logicalDpi = 0);

    // The maker's web site, opened by the link.
    static const char16_t* const kMakerAddress;
    // The open dialog's filter in description|pattern form: databases first
    // (the default), then every file, since web sites rename their
    // databases .asp or .asa against download.
    static const char16_t* const kDatabaseFilter;

    QLabel* Label1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnSelectFile = nullptr;
    QPushButton* btnCompact = nullptr;
    QPushButton* btnClose = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

    void FormCreate();
    void btnSelectFileClick();
    void btnCompactClick();
    void btnCloseClick();
    void Label2Click();

protected:
    // Label2 is a plain label; its clicks are taken here, anywhere in its rectangle.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FindControls();
    void BindHandlers();
    void CreateOpenDialog();

    // The open dialog shows the file chosen last; typing does not change it.
    QString lastChosenFile_;
    bool label2Pressed_ = false;
};
