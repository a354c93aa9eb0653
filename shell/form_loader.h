#pragma once
// Builds a window from its Qt Designer form description at run time.
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <string>

class QIODevice;

namespace shell {

// The form description does not match what the code expects of it: a
// programming fault, so it is raised as a logic error that ends start-up.
class FormError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Creates the controls of `form` as children of `root`, which stands for the
// description's top-level widget (its class name must match root's) and
// takes that widget's properties. Raises FormError when the description
// cannot be read or describes another kind of window.
void LoadFormInto(QWidget& root, QIODevice& form);
void LoadFormInto(QWidget& root, const QString& formPath);

// The direct child of `root` called `name`, which must be a T. The loader
// only warns about renamed or retyped controls, so each one the code relies
// on is looked up here and a mismatch raises FormError.
QObject* FindChildOfKind(QWidget& root, const char* name, const QMetaObject& kind);

template <class T>
T* RequireChild(QWidget& root, const char* name) {
    return static_cast<T*>(FindChildOfKind(root, name, T::staticMetaObject));
}

}  // namespace shell
