#include "VRSImx585.h"

#include <cstring>

#include "VRSSensorProfile.h"

namespace {

using P = VRSSensorProfile;

constexpr P kImx585{"IMX585", 3856, 2180, 2.9f, 12, 11.403f, 750, 210, 210, 500, 250, 3, 6, 120, 6};

}  // namespace

// The device is read before the attributes, which depend on the FPGA version; the
// product string is not read, so the model table's name stays.
VRSImx585::VRSImx585(int index, uint16_t pid) : VRSPendingSensor(index, pid) {
    if (deviceIndex >= 0) {
        std::memset(modelName, 0, sizeof modelName);
        std::memset(sensorName, 0, sizeof sensorName);
        ReadIdentity(false);
    }
    CamAttributesInit();
}

void VRSImx585::CamAttributesInit() {
    if (deviceIndex < 0) return;
    kImx585.Apply(*this, P::IsOneOf(productID, {0x5850, 0x5854}));
    hasST4Port = P::IsOneOf(productID, {0x5850, 0x5851, 0x5853});
    if (P::IsOneOf(productID, {0x5854, 0x5855})) P::SetCooled(*this, 50);
    hasFrameMemory = 1;
    hasBinOutMode = 1;
    P::SetHardwareBin(*this, {2});
    // Older FPGA images cannot switch the sensor into its HDR readout.
    if (fpgaVersion > 16) P::SetSensorModes(*this, {0, 2});
}
