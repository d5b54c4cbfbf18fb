// Base of the sensor driver classes whose register programming is not built yet.
// They describe their camera fully, but every sensor operation refuses: a camera
// that cannot be programmed must fail to initialise and to capture rather than
// report success with the sensor untouched.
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
