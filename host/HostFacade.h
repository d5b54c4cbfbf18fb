// The host's services for one driver; code 101 hands out a dialog service, 102
// takes it back.
#pragma once

#include <QStringList>

#include "UiDialogService.h"
#include "x2/TheSkyXFacadeForDriversInterface.h"

class HostFacade : public TheSkyXFacadeForDriversInterface {
  public:
    explicit HostFacade(QStringList uiSearchPath) : uiSearchPath_(std::move(uiSearchPath)) {}
    int doCommand(int command, void* in, void** out) override;

    // What the next dialogs do in place of a person; none: a person uses them.
    void setDialogScript(DialogScript script) { script_ = std::move(script); }

    static constexpr int kUnknownCommand = 1;

  private:
    QStringList uiSearchPath_;
    DialogScript script_;
};
