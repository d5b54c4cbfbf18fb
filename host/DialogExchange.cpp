/*
 * Lets a driver work a Qt dialog through names and plain C types. Each call resolves its name
 * through `control` and then goes through Qt's property or method system, so one call serves many
 * widget classes. Nothing is cached: a changed root takes effect on the next call.
 */
#include "DialogExchange.h"

#include <QComboBox>
#include <QMetaObject>
#include <QVariant>

QWidget* DialogExchange::control(const char* name) const {
    if (!root_ || !name) return nullptr;
    // `findChild` searches descendants only, so the root's own name is compared separately.
    if (root_->objectName() == QLatin1String(name)) return root_;
    return root_->findChild<QWidget*>(QString::fromUtf8(name));
}

void DialogExchange::setText(const char* name, const char* text) {
    if (QWidget* w = control(name)) w->setProperty("text", QString::fromUtf8(text ? text : ""));
}

void DialogExchange::setEnabled(const char* name, bool enabled) {
    if (QWidget* w = control(name)) w->setEnabled(enabled);
}

bool DialogExchange::isEnabled(const char* name) {
    // Qt also reports false for a control whose parent is disabled.
    const QWidget* w = control(name);
    return w && w->isEnabled();
}

void DialogExchange::setCurrentIndex(const char* name, int index) {
    if (QWidget* w = control(name)) w->setProperty("currentIndex", index);
}

// -1 stands for an unknown control or a property that does not convert to an integer.
int DialogExchange::currentIndex(const char* name) {
    const QWidget* w = control(name);
    if (!w) return -1;
    bool ok = false;
    const int index = w->property("currentIndex").toInt(&ok);
    return ok ? index : -1;
}

void DialogExchange::setChecked(const char* name, bool checked) {
    if (QWidget* w = control(name)) w->setProperty("checked", checked);
}

bool DialogExchange::isChecked(const char* name) {
    const QWidget* w = control(name);
    return w && w->property("checked").toBool();
}

void DialogExchange::comboBoxAppendString(const char* name, const char* text) {
    // The cast yields null for a missing control or another widget class, and the text is then
    // dropped.
    if (auto* box = qobject_cast<QComboBox*>(control(name)))
        box->addItem(QString::fromUtf8(text ? text : ""));
}

bool DialogExchange::invokeMethod(const char* name, const char* method) {
    QWidget* w = control(name);
    // A direct connection runs the method before this call returns.
    return w && method && QMetaObject::invokeMethod(w, method, Qt::DirectConnection);
}

bool DialogExchange::setPropertyInt(const char* name, const char* property, int value) {
    QWidget* w = control(name);
    // Qt's `setProperty` would add an unknown name as a dynamic property, so existence is checked
    // first.
    if (!w || !property || !w->property(property).isValid()) return false;
    return w->setProperty(property, value);
}

bool DialogExchange::propertyInt(const char* name, const char* property, int& value) {
    const QWidget* w = control(name);
    if (!w || !property) return false;
    bool ok = false;
    const int v = w->property(property).toInt(&ok);
    // On failure the caller's value stays as it was.
    if (ok) value = v;
    return ok;
}
