// Dialog scripts that stand in for a person: edit controls by name, optionally save
// a picture of the dialog, then press OK or Cancel.
#pragma once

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
    bool* screenshotSaved = nullptr;
};

// Parses "NAME=VALUE"; false when it is not of that form.
bool parseDialogEdit(const std::string& text, DialogEdit& edit);

DialogScript makeDialogScript(DialogPlan plan);
