// What the log says of public calls that fail, and of cameras the registry lists and
// cannot open.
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

// Failing public calls are made against a virtual camera, and the text the log gains from them is
// compared with what is expected. The fixture points the shared log at a file of its own, and
// taken() hands out just the part added since its previous call. A test therefore drains what its
// setup wrote before the calls it wants to judge. TearDown resets the log before it removes the
// file.
class ApiLog : public testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run side by side out of each
        // other's file.
        path_ = testing::TempDir() + "vrs-api-log-" + std::to_string(::getpid()) + ".txt";
        // seen_ starts at 0, so text left by an earlier process with the same id would count as
        // fresh.
        std::remove(path_.c_str());
        VRSLog::Instance().SetFile(path_.c_str());
        VRSLog::Instance().Configure("api:info,registry:info");
    }
    void TearDown() override {
        VRSLog::Instance().Configure(nullptr);
        VRSLog::Instance().SetFile(nullptr);
        std::remove(path_.c_str());
    }
    // What was written since the last call.
    std::string taken() {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        const std::string all = s.str();
        // substr throws when its start lies beyond the end, so the start is capped: with seen_ at
        // 40 and a file of 25 bytes it gives an empty string.
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    std::string path_;
    size_t seen_ = 0;
};

TEST_F(ApiLog, EachFailedCallIsOneLineWithItsNameAndResult) {
    VirtualRig rig{false};
    rig.plug({.productId = 0x4555, .serial = "APILOG1"});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    // Drops whatever opening and initialising wrote, which the first case would otherwise count as
    // its own.
    taken();

    _VRSCameraProperties props;
    _VRSConfigValue value{};
    _VRSConfigAttributes attributes;
    struct Case {
        const char* name;
        std::function<_VRSErrorCode()> call;
        const char* line;  // null: the call succeeds and writes nothing
    };
    const Case cases[] = {
        {"null pointer", [] { return VRSGetCameraState(0, nullptr); },
         " vrs[api] info: VRSGetCameraState failed: pointer is zero (12)\n"},
        {"identifier outside", [] { return VRSOpenCamera(99); },
         " vrs[api] info: VRSOpenCamera failed: invalid camera id (2)\n"},
        {"index outside, by index then by identifier", [&] { return VRSGetCameraProperties(5, &props); },
         " vrs[api] info: VRSGetCameraProperties failed: invalid index (1)\n"},
        {"on the camera: its serial leads", [&] { return VRSGetConfig(0, _VRSConfig(99), &value, nullptr); },
         " APILOG1 vrs[api] info: VRSGetConfig(no such control) failed: invalid configure (3)\n"},
        {"through the double setter, once",
         [&] { return VRSSetConfig_M(0, VRS_TEMPERATURE, 1.0, VRS_FALSE); },
         " APILOG1 vrs[api] info: VRSSetConfig(Temperature) failed: configure is not writable (13)\n"},
        {"succeeds", [&] { return VRSGetConfigAttributesByConfigID(0, VRS_GAIN, &attributes); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _VRSErrorCode rc = c.call();
        const std::string text = taken();
        if (!c.line) {
            EXPECT_EQ(rc, VRS_OK);
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(rc, VRS_OK);
        // A call that reports through another public call must not log twice: VRSSetConfig_M
        // leaves a single line, under the name VRSSetConfig.
        EXPECT_EQ(count(text, "\n"), 1u) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_NE(text.find(VRSGetErrorString(rc)), std::string::npos) << text;
    }
    VRSCloseCamera(0);
}

TEST_F(ApiLog, TheRegistryNamesWhatItListsAndWhatItCannotOpen) {
    VirtualRig rig{false};
    RigCamera& cam = rig.plug({.productId = 0x4555, .serial = "LOCKED1"});
    // Access is taken away before the first listing, so the camera is still counted but the open
    // below is refused.
    rig.bus().setAccess(*cam.plug, false);
    ASSERT_EQ(VRSGetCameraCount(), 1);
    const std::string listed = taken();
    // Its serial cannot be read without opening it.
    EXPECT_NE(listed.find("vrs[registry] info: camera 0: Merrow 455M PRO at a0a0:4555:"), std::string::npos)
        << listed;
    EXPECT_EQ(VRSOpenCamera(0), VRS_ERROR_ACCESS_DENIED);
    const std::string text = taken();
    // The bracket directly before the tag shows that no serial leads the line, unlike the APILOG1
    // lines above.
    EXPECT_NE(text.find("] vrs[registry] warning: camera 0 at a0a0:4555:"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be opened: no permission to open its device node\n"), std::string::npos)
        << text;
    EXPECT_EQ(count(text, "VRSOpenCamera failed: access denied"), 1u) << text;
}

}  // namespace
}  // namespace vrs::test
