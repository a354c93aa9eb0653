/*
 * Loads a Designer description into a window that already exists and checks the controls the code
 * relies on. A QUiLoader subclass hands out the given root in place of a new top-level widget, so
 * the controls become its children. A failed load, a missing control or one of the wrong class
 * raises FormError.
 */
#include "shell/form_loader.h"

#include <QFile>
#include <QUiLoader>

namespace shell {
namespace {

// QUiLoader always makes a new top-level widget; this one hands it the
// existing window instead, so the description's properties land on it.
class LoaderIntoExisting : public QUiLoader {
public:
    explicit LoaderIntoExisting(QWidget& root) : root_(root) {}

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        // Only the first parentless request of root's own class gets root; every other request
        // builds a new widget.
        if (!rootHandedOut_ && parent == nullptr && className == QLatin1String(root_.metaObject()->className())) {
            rootHandedOut_ = true;
            // The base class names the widgets it creates; root bypasses it and is named here.
            root_.setObjectName(name);
            return &root_;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    QWidget& root_;
    bool rootHandedOut_ = false;
};

}  // namespace

void LoadFormInto(QWidget& root, QIODevice& form) {
    LoaderIntoExisting loader(root);
    QWidget* loaded = loader.load(&form, nullptr);
    if (loaded != &root) {
        // A different top-level class means the loader built a stray widget.
        delete loaded;
        QString reason = loader.errorString();
        // The loader itself reported no error, so the mismatch is in the top-level class.
        if (reason.isEmpty()) reason = QStringLiteral("its top-level widget is not a %1").arg(QLatin1String(root.metaObject()->className()));
        throw FormError("form description unusable: " + reason.toStdString());
    }
}

void LoadFormInto(QWidget& root, const QString& formPath) {
    QFile file(formPath);
    if (!file.open(QIODevice::ReadOnly)) throw FormError("form description " + formPath.toStdString() + " cannot be opened");
    LoadFormInto(root, file);
}

QObject* FindChildOfKind(QWidget& root, const char* name, const QMetaObject& kind) {
    QObject* child = root.findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (child == nullptr) throw FormError(std::string("form description lacks the control ") + name);
    // Subclasses of the wanted kind pass too; this check is what makes the static_cast in
    // RequireChild valid.
    if (!child->metaObject()->inherits(&kind)) {
        throw FormError(std::string("control ") + name + " is a " + child->metaObject()->className() + ", not a " + kind.className());
    }
    return child;
}

}  // namespace shell
