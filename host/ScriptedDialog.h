// Dialog scripts that stand in for a person: edit controls by name, optionally save
// a picture of the dialog, then press OK or Cancel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "UiDialogService.h"

struct DialogEdit {
    std::string control;
    int value = 0;  // a list's index, a check box's tick (non-zero), or a number box's value
};

struct DialogPlan {
    std::vector<DialogEdit> edits;
    std::string screenshot;  // PNG file; empty: none
    bool pressOk = false;
    // Filled in as the script runs, for the caller to look at afterwards.
    std::vector<std::string>* listEntries = nullptr;  // the entries of this list control
    std::string listControl = "comboBox";
    // Picks, from the list control's entries, the one to select before the edits;
    // negative: none fits, and the dialog is cancelled.
    std::function<int(const std::vector<std::string>&)> choose;
    bool* screenshotSaved = nullptr;
    // Set when an edit names no control of the dialog or a value the control cannot
    // hold; the dialog is then cancelled with no edit made.
    std::string* refused = nullptr;
};

// Parses "NAME=VALUE"; false when it is not of that form.
bool parseDialogEdit(const std::string& text, DialogEdit& edit);

// Why `edit` cannot be made on `dialog` (no such control, or a value outside the
// control's range), followed by every control with the values it takes; empty when
// it can.
std::string refusalOf(const QDialog& dialog, const DialogEdit& edit);

DialogScript makeDialogScript(DialogPlan plan);
