// A camera object with no register programming behind it, for test rigs: it
// describes its camera, but every sensor operation refuses, so a rig camera that
// is asked to initialise or capture fails rather than report success with the
// sensor untouched.
#pragma once

#include <cstdint>

#include "VRSCamera.h"

class VRSPendingSensor : public VRSCamera {
  public:
    // Joins the core's threads while the operations they call still exist.
    ~VRSPendingSensor() override;

    bool CamInit() override;
    bool CamStop() override;
    bool CamStart() override;
    bool CamGainSet(unsigned gain) override;
    bool CamOffSet(unsigned offset) override;
    bool CamLowPowerSet(bool on) override;
    bool CamExpTimeSet() override;
    bool CamLongExpFinishOpt() override;
    bool CamStartPosSet() override;
    bool CamResolutionSet() override;
    float CamTemperatureGet() override;

  protected:
    VRSPendingSensor(int index, uint16_t pid);
    // The listed path, then the device's identity; see VRSCamera::CopyListedPath.
    void ReadIdentity(bool productName);
};
