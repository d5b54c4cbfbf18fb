// The driver's own settings dialog, opened from the host.
#pragma once

#define ModalSettingsDialogInterface_Name "x2.host.ModalSettingsDialogInterface/1.0"

class ModalSettingsDialogInterface {
  public:
    virtual ~ModalSettingsDialogInterface() = default;
    virtual int initModalSettingsDialog() = 0;
    virtual int execModalSettingsDialog() = 0;
};
