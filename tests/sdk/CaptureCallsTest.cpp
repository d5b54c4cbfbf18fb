// The capture calls' own checks: argument refusals, buffer sizes, the exposing
// state and sensor modes, on a camera whose sensor operations all succeed.
#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <vector>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Capture calls are made on a stub camera, and their result codes and the state read back
// afterwards are checked. The fixture installs the stub's factory before it plugs and counts the
// camera, but leaves opening to openAndInit(), because some checks concern a camera that is not
// open yet. The last test does without the fixture: it builds a rig and a stub twice, with and
// without FPGA binning, and follows the reported Bayer pattern through flips, formats and binning.
class CaptureCalls : public testing::Test {
  protected:
    void SetUp() override {
        VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<StubCamera>(index, uint16_t(pid), [](StubCamera& c) {
                c.isColor = 1;
                c.bayerPattern = 0;
                c.supportsRgb24 = c.supportsMono8 = 1;
                c.gainHCG = 125;
                c.offsetUnity = 20;
            });
        });
        rig.plug({.productId = 0x5850});
        ASSERT_EQ(VRSGetCameraCount(), 1);
    }
    // A failed ASSERT in here returns from this helper alone; the calling test carries on and
    // fails at its own checks.
    void openAndInit() {
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    }
    VirtualRig rig;
};

TEST_F(CaptureCalls, BufferMustHoldTheImageInItsFormat) {
    openAndInit();
    ASSERT_EQ(VRSSetImageSize(0, 1000, 800), VRS_OK);
    // Sized for the largest case, 1000 x 800 pixels at 3 bytes each for RGB24, so one buffer
    // serves every format.
    std::vector<unsigned char> buffer(2400000);
    struct Case {
        _VRSImageFormat format;
        long enough;
    };
    // The sizes are width x height x bytes per pixel: 800000 x 2 for RAW16, x 3 for RGB24 and x 1
    // for the two 8-bit formats.
    for (const Case c :
         {Case{VRS_RAW16, 1600000}, {VRS_RGB24, 2400000}, {VRS_RAW8, 800000}, {VRS_MONO8, 800000}}) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(VRSSetImageFormat(0, c.format), VRS_OK);
        // One byte short must already be refused, which pins the limit exactly together with the
        // accepted size below.
        EXPECT_EQ(VRSGetImageData(0, buffer.data(), c.enough - 1, 0), VRS_ERROR_BUFFER_TOO_SMALL);
        // Large enough: with nothing captured the zero wait fails at once. A hundred of
        // them within a limit no machine needs: a wait of even 100 ms per call exceeds it.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(VRSGetImageData(0, buffer.data(), c.enough, 0), VRS_ERROR_OPERATION_FAILED);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    }
    // A negative length has its own result and is not reported as a buffer that is too small.
    EXPECT_EQ(VRSGetImageData(0, buffer.data(), -1, 0), VRS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VRSGetImageData(7, nullptr, 10, 0), VRS_ERROR_NULL_POINTER) << "before the identifier";
}

TEST_F(CaptureCalls, ArgumentRefusals) {
    openAndInit();
    EXPECT_EQ(VRSSetImageFormat(0, _VRSImageFormat(4)), VRS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VRSSetImageFormat(0, _VRSImageFormat(-1)), VRS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VRSSetImageStartPos(0, -1, 0), VRS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VRSSetImageSize(0, 0, 10), VRS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(VRSSetImageBin(0, 9), VRS_ERROR_OPERATION_FAILED) << "the core refuses factors above 4";
    // Gives the loop below a known factor, so that it can see whether a refused one changed
    // anything.
    ASSERT_EQ(VRSSetImageBin(0, 2), VRS_OK);
    // Factors no 8 bits hold are refused as the largest or smallest would be, never
    // taken for their low bits (257 is not bin 1).
    for (const int bin :
         {257, 256 + 2, 0, -1, -254, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // Cut to 8 bits, 258 and -254 would both become 2, a valid factor that is also the current
        // one. Reading the factor back could not reveal that, so the result code is checked as
        // well.
        EXPECT_EQ(VRSSetImageBin(0, bin), VRS_ERROR_OPERATION_FAILED) << bin;
        int current = 0;
        ASSERT_EQ(VRSGetImageBin(0, &current), VRS_OK);
        EXPECT_EQ(current, 2) << bin;
    }
    int x;
    // One valid pointer is not enough; both outputs are required.
    EXPECT_EQ(VRSGetImageStartPos(0, &x, nullptr), VRS_ERROR_NULL_POINTER);
}

TEST_F(CaptureCalls, ASecondStartWhileExposingIsRefused) {
    openAndInit();
    ASSERT_EQ(VRSSetImageSize(0, 64, 32), VRS_OK);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    // The other flag value makes no difference: what counts is that an exposure is already
    // running.
    EXPECT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_ERROR_EXPOSING);
    _VRSCameraState state;
    ASSERT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_EXPOSING);
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    ASSERT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_OPENED);
}

TEST_F(CaptureCalls, SensorModesAndPresets) {
    // The outputs start at -1, so a value the call never wrote cannot pass for a preset.
    int a = -1, b = -1, c = -1, d = -1, e = -1;
    EXPECT_EQ(VRSGetGainOffset(0, &a, &b, &c, &d, &e), VRS_OK) << "presets need no open camera";
    // 125 and 20 are the gainHCG and offsetUnity given to the stub in SetUp.
    EXPECT_EQ(e, 125);
    EXPECT_EQ(b, 20);
    // Here null outputs are accepted, even all of them at once, unlike the calls that answer
    // VRS_ERROR_NULL_POINTER.
    EXPECT_EQ(
        VRSGetGainsAndOffsets(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        VRS_OK);
    int count = -1;
    EXPECT_EQ(VRSGetSensorModeCount(0, &count), VRS_ERROR_NOT_OPENED);
    openAndInit();
    ASSERT_EQ(VRSGetSensorModeCount(0, &count), VRS_OK);
    // A camera without sensor modes answers the count with 0 and success, while reading, setting
    // or describing a mode is denied.
    EXPECT_EQ(count, 0);
    int index;
    _VRSSensorModeInfo info;
    EXPECT_EQ(VRSGetSensorMode(0, &index), VRS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(VRSSetSensorMode(0, 0), VRS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(VRSGetSensorModeInfo(0, 0, &info), VRS_ERROR_ACCESS_DENIED);
    // Starts as true, so the false expected below must have been written by the call.
    _VRSBool trigger = VRS_TRUE;
    EXPECT_EQ(VRSGetIsSupportTrigger(0, &trigger), VRS_OK);
    EXPECT_EQ(trigger, VRS_FALSE);
    EXPECT_EQ(VRSSetTrgModeEnable(0, VRS_TRUE), VRS_ERROR_OPERATION_FAILED);
}

// The layout a client labels its frames with: the mosaic as it reaches the caller,
// after flips, binning and the output format, and none where binning made it grey.
TEST(DeliveredPattern, FollowsFlipFormatAndBinningToGrey) {
    for (const bool fpgaBins : {false, true}) {
        VirtualRig rig;
        VRSCamerasManager::GetInstance()->SetFactory(
            [fpgaBins](int index, int pid) -> std::unique_ptr<VRSCamera> {
                return std::make_unique<StubCamera>(index, uint16_t(pid), [fpgaBins](StubCamera& c) {
                    c.isColor = 1;
                    c.bayerPattern = VRS_BAYER_GR;
                    c.supportsRgb24 = c.supportsMono8 = 1;
                    c.hasFpgaBin = fpgaBins ? 1 : 0;
                });
            });
        rig.plug({.productId = 0x5850});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        _VRSBayerPattern pattern = VRS_BAYER_RG;
        EXPECT_EQ(VRSGetImageBayerPattern(0, &pattern), VRS_ERROR_NOT_OPENED);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        struct Case {
            const char* name;
            _VRSConfig flip;
            _VRSImageFormat format;
            int bin;
            bool monoBin;
            _VRSBayerPattern expected;
        };
        // With grey binning at factor 3 the mosaic disappears only when the FPGA bins; when the
        // host does, the colours stay apart and the pattern is still GR.
        const _VRSBayerPattern greyWhenTheFpgaBins = fpgaBins ? VRS_BAYER_MONO : VRS_BAYER_GR;
        // The stub's tile is G R over B G. Mirroring gives R G over G B, turning it upside down
        // gives B G over G R, and doing both gives G B over R G.
        const Case cases[] = {
            {"as read", VRS_FLIP_NONE, VRS_RAW16, 1, false, VRS_BAYER_GR},
            {"mirrored", VRS_FLIP_HORI, VRS_RAW16, 1, false, VRS_BAYER_RG},
            {"upside down", VRS_FLIP_VERT, VRS_RAW8, 1, false, VRS_BAYER_BG},
            {"turned", VRS_FLIP_BOTH, VRS_RAW16, 1, false, VRS_BAYER_GB},
            {"binned per colour", VRS_FLIP_NONE, VRS_RAW16, 2, false, VRS_BAYER_GR},
            {"grey binning asked for, unbinned", VRS_FLIP_NONE, VRS_RAW16, 1, true, VRS_BAYER_GR},
            {"grey binning at bin 3", VRS_FLIP_NONE, VRS_RAW16, 3, true, greyWhenTheFpgaBins},
            {"demosaiced", VRS_FLIP_NONE, VRS_RGB24, 1, false, VRS_BAYER_MONO},
            {"grey", VRS_FLIP_NONE, VRS_MONO8, 1, false, VRS_BAYER_MONO},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (fpgaBins ? ", the FPGA bins" : ", the host bins"));
            _VRSConfigValue on{};
            on.boolValue = VRS_TRUE;
            ASSERT_EQ(VRSSetConfig(0, c.flip, on, VRS_FALSE), VRS_OK);
            ASSERT_EQ(VRSSetImageFormat(0, c.format), VRS_OK);
            // The factor goes back to 1 before grey binning is switched, so the switch is made
            // unbinned whatever the previous case left. The case's own factor follows once the
            // switch is in place.
            ASSERT_EQ(VRSSetImageBin(0, 1), VRS_OK);
            _VRSConfigValue grey{};
            grey.boolValue = c.monoBin ? VRS_TRUE : VRS_FALSE;
            ASSERT_EQ(VRSSetConfig(0, VRS_MONO_BIN, grey, VRS_FALSE), VRS_OK);
            ASSERT_EQ(VRSSetImageBin(0, c.bin), VRS_OK);
            ASSERT_EQ(VRSGetImageBayerPattern(0, &pattern), VRS_OK);
            EXPECT_EQ(pattern, c.expected);
        }
        EXPECT_EQ(VRSGetImageBayerPattern(0, nullptr), VRS_ERROR_NULL_POINTER);
        // Closed while this pass's rig still exists, since the rig is destroyed at the end of the
        // loop body. The next pass expects a camera that is not open.
        VRSCloseCamera(0);
    }
}

}  // namespace
}  // namespace vrs::test
