/*
 * Plugs cameras into the virtual rig, connects the wrapper to one and reads that camera's controls
 * through the public SDK, so that tests can compare both views. plugAndConnect has to run first,
 * since the readers use the cameraId it stores.
 */
#include "WrapperFixture.h"

namespace vrs::test {

RigCamera& WrapperTest::plug(uint16_t pid, int n) {
    // Without noise the frames do not vary at random.
    return rig.plug({.productId = pid, .serial = serialFor(pid, n), .noise = false});
}

void WrapperTest::plugAndConnect(uint16_t pid) {
    cam = &plug(pid);
    wrapper.setUserConf(false);
    ASSERT_EQ(wrapper.Connect(serialFor(pid, 1)), PLUGIN_OK);
    cameraId = idOf(serialFor(pid, 1));
    ASSERT_GE(cameraId, 0);
}

int WrapperTest::idOf(const std::string& serial) {
    // A separate wrapper does the lookup, which leaves the one under test alone. An id still at -1
    // fails the check in plugAndConnect.
    CVarenstar lookup;
    int id = -1;
    lookup.getCameraIdFromSerial(id, serial);
    return id;
}

int64_t WrapperTest::configInt(_VRSConfig config) {
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(cameraId, config, &v, nullptr), VRS_OK) << "control " << config;
    return v.intValue;
}

bool WrapperTest::configBool(_VRSConfig config) {
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(cameraId, config, &v, nullptr), VRS_OK) << "control " << config;
    return v.boolValue == VRS_TRUE;
}

double WrapperTest::configDouble(_VRSConfig config) {
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(cameraId, config, &v, nullptr), VRS_OK) << "control " << config;
    return v.floatValue;
}

_VRSConfigAttributes WrapperTest::attributes(_VRSConfig config) {
    _VRSConfigAttributes a{};
    EXPECT_EQ(VRSGetConfigAttributesByConfigID(cameraId, config, &a), VRS_OK) << "control " << config;
    return a;
}

}  // namespace vrs::test
