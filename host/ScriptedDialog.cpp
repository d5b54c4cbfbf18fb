/*
 * Turns "NAME=VALUE" texts into edits and a plan of edits into a script that works a dialog. The
 * script applies the edits, then reads the list, then saves the picture, so both show the edited
 * state. Closing the dialog comes last.
 */
#include "ScriptedDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QSpinBox>

bool parseDialogEdit(const std::string& text, DialogEdit& edit) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
    try {
        size_t used = 0;
        edit.value = std::stoi(text.substr(eq + 1), &used);
        // stoi stops at the first odd character, so the whole value must be used up: "gain=5" uses
        // 1 of 1, "gain=5x" only 1 of 2 and is refused.
        if (used != text.size() - eq - 1) return false;
    } catch (const std::exception&) {
        return false;
    }
    edit.control = text.substr(0, eq);
    return true;
}

DialogScript makeDialogScript(DialogPlan plan) {
    // The plan is copied into the script, but its result pointers are not followed until it runs,
    // so what they point to must still exist then.
    return [plan](QDialog& dialog, X2GUIExchangeInterface& dx) {
        for (const DialogEdit& e : plan.edits) {
            QWidget* w = dialog.findChild<QWidget*>(QString::fromStdString(e.control));
            if (qobject_cast<QComboBox*>(w))
                dx.setCurrentIndex(e.control.c_str(), e.value);
            else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
                dx.setChecked(e.control.c_str(), e.value != 0);
            else
                dx.setPropertyInt(e.control.c_str(), "value", e.value);
        }
        if (plan.listEntries) {
            plan.listEntries->clear();
            if (auto* box = dialog.findChild<QComboBox*>(QString::fromStdString(plan.listControl)))
                for (int i = 0; i < box->count(); ++i)
                    plan.listEntries->push_back(box->itemText(i).toStdString());
        }
        if (!plan.screenshot.empty()) {
            // Lets pending layout and paint events finish before the picture is taken.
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
