// A camera whose device node this user may not open (no udev rule lets them in):
// listed, refused at open with "access denied" and a log line that says what to do,
// and opened as soon as access is granted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace vrs::test
