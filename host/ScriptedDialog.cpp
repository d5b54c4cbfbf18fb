/*
 * Runs a dialog from a plan instead of a person. Text such as NAME=5 becomes an edit, and
 * makeDialogScript returns a function that optionally chooses a list entry, checks the edits
 * against the widgets found, applies them through the exchange interface, takes a screenshot and
 * closes the dialog. A choice below zero or a refused edit rejects the dialog before any control
 * is changed.
 */
#include "ScriptedDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>

bool parseDialogEdit(const std::string& text, DialogEdit& edit) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
    try {
        size_t used = 0;
        edit.value = std::stoi(text.substr(eq + 1), &used);
        // stoi stops at the first character it cannot use, so the count must cover the rest:
        // "spin=12x" uses 2 of 3 characters and is refused.
        if (used != text.size() - eq - 1) return false;
    } catch (const std::exception&) {
        return false;
    }
    edit.control = text.substr(0, eq);
    return true;
}

namespace {

// The widgets an edit can name, and the values each takes.
struct Control {
    std::string name;
    int low = 0, high = 0;
    std::string choices;  // a list's entries
};

std::vector<Control> controlsOf(const QDialog& dialog) {
    std::vector<Control> controls;
    for (const QWidget* w : dialog.findChildren<QWidget*>()) {
        const std::string name = w->objectName().toStdString();
        if (name.empty() || name.rfind("qt_", 0) == 0) continue;  // Qt's own parts of a widget
        Control c{name};
        if (const auto* box = qobject_cast<const QComboBox*>(w)) {
            // An empty list has no valid index, so it is left out and counts as no control.
            if (box->count() == 0) continue;
            c.high = box->count() - 1;
            for (int i = 0; i < box->count(); ++i)
                c.choices += (i ? ", " : "") + box->itemText(i).toStdString();
        } else if (const auto* spin = qobject_cast<const QSpinBox*>(w)) {
            c.low = spin->minimum();
            c.high = spin->maximum();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable()) {
            c.high = 1;
        } else {
            continue;
        }
        controls.push_back(std::move(c));
    }
    std::sort(controls.begin(), controls.end(), [](const Control& a, const Control& b) { return a.name < b.name; });
    return controls;
}

}  // namespace

// Returns an empty text when the edit fits. A list of three entries takes 0 to 2, so 3 is refused
// with the range and a table of the controls.
std::string refusalOf(const QDialog& dialog, const DialogEdit& edit) {
    const std::vector<Control> controls = controlsOf(dialog);
    const auto named = std::find_if(controls.begin(), controls.end(),
                                    [&](const Control& c) { return c.name == edit.control; });
    std::string why;
    if (named == controls.end())
        why = edit.control + "=" + std::to_string(edit.value) + ": the dialog has no control '" + edit.control +
              "'";
    else if (edit.value < named->low || edit.value > named->high)
        why = edit.control + "=" + std::to_string(edit.value) + " is not in the range " +
              std::to_string(named->low) + " to " + std::to_string(named->high);
    else
        return {};
    why += "; its controls:";
    for (const Control& c : controls) {
        char range[64];
        snprintf(range, sizeof range, "%d to %d", c.low, c.high);
        // Pads names to a column of 20: a name of 8 characters gets 12 spaces, one of 20 or more
        // gets a single space.
        why += "\n  " + c.name + std::string(c.name.size() < 20 ? 20 - c.name.size() : 1, ' ') + range;
        if (!c.choices.empty()) why += " (" + c.choices + ")";
    }
    return why;
}

namespace {

std::vector<std::string> entriesOf(const QDialog& dialog, const std::string& control) {
    std::vector<std::string> entries;
    if (auto* box = dialog.findChild<QComboBox*>(QString::fromStdString(control)))
        for (int i = 0; i < box->count(); ++i) entries.push_back(box->itemText(i).toStdString());
    return entries;
}

}  // namespace

DialogScript makeDialogScript(DialogPlan plan) {
    // The plan is copied into the script, but its result pointers still lead to the caller's
    // objects, which must exist when the dialog runs.
    return [plan](QDialog& dialog, X2GUIExchangeInterface& dx) {
        std::vector<DialogEdit> edits = plan.edits;
        if (plan.choose) {
            const std::vector<std::string> entries = entriesOf(dialog, plan.listControl);
            if (plan.listEntries) *plan.listEntries = entries;
            const int index = plan.choose(entries);
            if (index < 0) {
                dialog.reject();
                return;
            }
            // Goes first, so a plan edit of the same list is applied after it and wins.
            edits.insert(edits.begin(), DialogEdit{plan.listControl, index});
        }
        // Checks the whole set before applying any of it, against the ranges the controls have at
        // this point. Without a place for the refusal, nothing is checked.
        if (plan.refused) {
            for (const DialogEdit& e : edits) {
                if (std::string why = refusalOf(dialog, e); !why.empty()) {
                    *plan.refused = std::move(why);
                    dialog.reject();
                    return;
                }
            }
        }
        for (const DialogEdit& e : edits) {
            QWidget* w = dialog.findChild<QWidget*>(QString::fromStdString(e.control));
            if (qobject_cast<QComboBox*>(w))
                dx.setCurrentIndex(e.control.c_str(), e.value);
            else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
                dx.setChecked(e.control.c_str(), e.value != 0);
            else
                dx.setPropertyInt(e.control.c_str(), "value", e.value);
        }
        // Read after the edits, so it shows what they did to the list.
        if (plan.listEntries && !plan.choose) *plan.listEntries = entriesOf(dialog, plan.listControl);
        if (!plan.screenshot.empty()) {
            // Lets pending layout and paint events run so that the picture shows the edited state.
            QApplication::processEvents();
            const bool saved = dialog.grab().save(QString::fromStdString(plan.screenshot), "PNG");
            if (plan.screenshotSaved) *plan.screenshotSaved = saved;
        }
        if (plan.pressOk)
            dialog.accept();
        else
            dialog.reject();
    };
}
