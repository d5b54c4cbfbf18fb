// The host's services for one driver; code 101 hands out a dialog service, 102
// takes it back.
#pragma once

#include <QStringList>
#include <ostream>

#include "UiDialogService.h"
#include "x2/TheSkyXFacadeForDriversInterface.h"

class HostFacade : public TheSkyXFacadeForDriversInterface {
  public:
    // `log`, when given, gets a line for every dialog that runs.
    explicit HostFacade(QStringList uiSearchPath, std::ostream* log = nullptr)
        : uiSearchPath_(std::move(uiSearchPath)), log_(log) {}
    int doCommand(int command, void* in, void** out) override;

    // What the next dialogs do in place of a person; none: a person uses them.
    void setDialogScript(DialogScript script) { script_ = std::move(script); }

    static constexpr int kUnknownCommand = 1;

  private:
    QStringList uiSearchPath_;
    DialogScript script_;
    std::ostream* log_;
};
