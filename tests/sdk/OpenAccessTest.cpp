// A camera whose device node this user may not open (no udev rule lets them in):
// listed, refused at open with "access denied" and a log line that says what to do,
// and opened as soon as access is granted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VRSApi.h"
#include "VRSLog.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

TEST(OpenAccess, ADeniedNodeIsAccessDeniedWithTheUdevRuleInTheLog) {
    const std::string logPath = testing::TempDir() + "vrs-access-" + std::to_string(::getpid()) + ".log";
    std::remove(logPath.c_str());
    VRSLog::Instance().SetFile(logPath.c_str());
    VRSLog::Instance().Configure("warning");

    VirtualRig rig{false};
    RigCamera& cam = rig.plug({.productId = 0x4555, .serial = "NOACCESS"});
    rig.bus().setAccess(*cam.plug, false);
    ASSERT_EQ(VRSGetCameraCount(), 1) << "listing needs no access";
    EXPECT_EQ(VRSOpenCamera(0), VRS_ERROR_ACCESS_DENIED);
    _VRSCameraState state = VRS_STATE_EXPOSING;
    EXPECT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_CLOSED);

    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    EXPECT_NE(log.str().find("vrs[usb] warning: "), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("udev rule 60-varenstar.rules"), std::string::npos) << log.str();

    rig.bus().setAccess(*cam.plug, true);
    EXPECT_EQ(VRSOpenCamera(0), VRS_OK);
    EXPECT_EQ(VRSInitCamera(0), VRS_OK);
    VRSCloseCamera(0);

    VRSLog::Instance().Configure(nullptr);
    VRSLog::Instance().SetFile(nullptr);
    std::remove(logPath.c_str());
}

// Every failure on the way to a camera says why in the log: a control request the
// camera refuses, a bulk transfer that stalls.
TEST(OpenAccess, FailedRequestsAndTransfersAreLogged) {
    const std::string logPath = testing::TempDir() + "vrs-failures-" + std::to_string(::getpid()) + ".log";
    std::remove(logPath.c_str());
    VRSLog::Instance().SetFile(logPath.c_str());
    VRSLog::Instance().Configure("warning");
    {
        VirtualRig rig{false};
        RigCamera& cam = rig.plug({.productId = 0x4555, .noise = false});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        ASSERT_EQ(VRSSetImageSize(0, 256, 128), VRS_OK);
        cam.model->stall(0xB0);  // the sensor's register writes: the gain's among them
        EXPECT_NE(VRSSetConfig_M(0, VRS_GAIN, 100, VRS_FALSE), VRS_OK);
        cam.model->stall(0xB0, false);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.002, VRS_FALSE), VRS_OK);
        cam.model->bulkFaultOnce(sim::BulkFault::Stall);
        ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
        std::vector<unsigned char> image(256 * 128);
        EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), 60000), VRS_OK) << "recovered";
        VRSCloseCamera(0);
    }
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    EXPECT_NE(log.str().find("vrs[usb] warning: request 0xb0"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("failed: LIBUSB_ERROR_PIPE"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("bulk transfer ended: endpoint stalled"), std::string::npos) << log.str();
    VRSLog::Instance().Configure(nullptr);
    VRSLog::Instance().SetFile(nullptr);
    std::remove(logPath.c_str());
}

}  // namespace
}  // namespace vrs::test
