/*
 * Answers the sensor operations with fixed failure values and leaves threads and identity reading
 * to the VRSCamera core.
 */
#include "VRSPendingSensor.h"

VRSPendingSensor::VRSPendingSensor(int index, uint16_t pid) {
    productID = pid;
    deviceIndex = index;
}

void VRSPendingSensor::ReadIdentity(bool productName) {
    CopyListedPath();
    ReadDeviceIdentity(productName);
}

// By now a subclass's own overrides are gone, so one whose operations the threads may call must
// stop them in its own destructor first.
VRSPendingSensor::~VRSPendingSensor() {
    StopThreads();
}

bool VRSPendingSensor::CamInit() {
    return false;
}
bool VRSPendingSensor::CamStop() {
    return false;
}
bool VRSPendingSensor::CamStart() {
    return false;
}
bool VRSPendingSensor::CamGainSet(unsigned) {
    return false;
}
bool VRSPendingSensor::CamOffSet(unsigned) {
    return false;
}
bool VRSPendingSensor::CamLowPowerSet(bool) {
    return false;
}
bool VRSPendingSensor::CamExpTimeSet() {
    return false;
}
bool VRSPendingSensor::CamLongExpFinishOpt() {
    return false;
}
bool VRSPendingSensor::CamStartPosSet() {
    return false;
}
bool VRSPendingSensor::CamResolutionSet() {
    return false;
}
float VRSPendingSensor::CamTemperatureGet() {
    // Below absolute zero in Celsius, so it cannot pass for a reading.
    return -300.0f;
}
