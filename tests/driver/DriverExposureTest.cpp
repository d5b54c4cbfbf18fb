// Exposures the way the host takes them, compared with what the SDK delivers for
// the same settings; the gain presets as readout choices; the FITS keys.
#include <chrono>
#include <cstring>
#include <thread>

#include "DriverFixture.h"
#include "HostExposure.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

class DriverExposure : public DriverTest {
  protected:
    void linkTo(uint16_t pid) {
        cam = &plug(pid);
        id = idOf(serialFor(pid, 1));
        ASSERT_EQ(driver().camera().CCEstablishLink(0), 0);
    }
    ExposureOutcome expose(const ExposureRequest& r) {
        DriverSession& d = driver();
        return takeExposure(d.camera(), d.query<SubframeInterface>(SubframeInterface_Name),
                            d.query<CameraDependentSettingInterface>(CameraDependentSettingInterface_Name),
                            r);
    }
    // The next single frame straight from the SDK, with the geometry the driver left.
    std::vector<uint8_t> sdkFrame(size_t bytes) {
        std::vector<uint8_t> image(bytes);
        EXPECT_EQ(VRSStartExposure(id, VRS_TRUE), VRS_OK);
        EXPECT_EQ(VRSGetImageData(id, image.data(), long(image.size()), 10000), VRS_OK);
        VRSStopExposure(id);
        return image;
    }
    int id = -1;
    RigCamera* cam = nullptr;
};

// Bin 2, a subframe away from the origin, and a host pitch longer than a row: the
// rows land at the host's pitch and equal the SDK's frame pixel for pixel.
TEST_F(DriverExposure, ABinnedSubframeReadAtTheHostsPitchEqualsTheSdksFrame) {
    linkTo(kColour);
    ExposureRequest r;
    r.bin = 2;
    r.subframe = std::vector<int>{40, 24, 96, 48};
    r.padding = 6;
    const ExposureOutcome e = expose(r);
    ASSERT_EQ(e.result, 0) << e.where;
    ASSERT_EQ(e.frame.bytesPerPixel, 2);
    int w = 0, h = 0, bin = 0;
    ASSERT_EQ(VRSGetImageSize(id, &w, &h), VRS_OK);
    ASSERT_EQ(VRSGetImageBin(id, &bin), VRS_OK);
    EXPECT_EQ(std::vector<int>({w, h, bin}), std::vector<int>({96, 48, 2}));

    const size_t rowBytes = 96 * 2;
    const std::vector<uint8_t> reference = sdkFrame(rowBytes * 48);
    bool anyLight = false;
    for (int row = 0; row < 48; ++row) {
        const uint8_t* got = e.frame.memory.data() + size_t(row) * size_t(e.frame.pitch);
        ASSERT_EQ(std::memcmp(got, reference.data() + size_t(row) * rowBytes, rowBytes), 0) << "row " << row;
        for (size_t i = rowBytes; i < size_t(e.frame.pitch); ++i)
            ASSERT_EQ(got[i], 0) << "past the row " << row;
        for (int col = 0; col < 96; ++col) anyLight |= e.frame.pixel(col, row) != 0;
    }
    EXPECT_TRUE(anyLight) << "a dark frame proves nothing";
}

// A camera with an 8-bit ADC: the driver reads 8-bit frames, and they too equal
// the SDK's frame byte for byte at the host's pitch.
TEST_F(DriverExposure, AnEightBitFrameAtBinTwoEqualsTheSdksFrame) {
    eightBitProduct = kMono;
    linkTo(kMono);
    unsigned long range = 0;
    driver().camera().CCGetFullDynamicRange(0, CCD::Imager, range);
    EXPECT_EQ(range, 256u);
    ExposureRequest r;
    r.bin = 2;
    r.subframe = std::vector<int>{24, 16, 80, 40};
    r.padding = 3;
    const ExposureOutcome e = expose(r);
    ASSERT_EQ(e.result, 0) << e.where;
    ASSERT_EQ(e.frame.bytesPerPixel, 1);
    _VRSImageFormat format = VRS_RAW16;
    ASSERT_EQ(VRSGetImageFormat(id, &format), VRS_OK);
    EXPECT_EQ(format, VRS_RAW8);

    const std::vector<uint8_t> reference = sdkFrame(80 * 40);
    bool anyLight = false;
    for (int row = 0; row < 40; ++row) {
        const uint8_t* got = e.frame.memory.data() + size_t(row) * size_t(e.frame.pitch);
        ASSERT_EQ(std::memcmp(got, reference.data() + size_t(row) * 80, 80), 0) << "row " << row;
        for (int col = 0; col < 80; ++col) anyLight |= got[col] != 0;
    }
    EXPECT_TRUE(anyLight) << "a dark frame proves nothing";
}

TEST_F(DriverExposure, ChipSizeSelectsTheBinAndRefusesBinsTheCameraLacks) {
    linkTo(kColour);
    CameraDriverInterface& c = driver().camera();
    int w = 0, h = 0, n = 0;
    ASSERT_EQ(c.CCGetChipSize(0, CCD::Imager, 2, 2, false, w, h, n), 0);
    EXPECT_EQ(std::vector<int>({w, h, n}), std::vector<int>({9576 / 2, 6388 / 2, 1}));
    const std::pair<int, int> refused[] = {{0, 0}, {-1, -1}, {5, 5}, {2, 1}};
    for (const auto& [x, y] : refused) {
        w = h = -7;
        EXPECT_EQ(c.CCGetChipSize(0, CCD::Imager, x, y, false, w, h, n), 206) << x << "x" << y;
        EXPECT_EQ(w, -7);
    }
    int bin = 0;
    ASSERT_EQ(VRSGetImageBin(id, &bin), VRS_OK);
    EXPECT_EQ(bin, 2) << "a refused bin leaves the camera as it was";

    int count = 0;
    c.CCGetNumBins(0, CCD::Imager, count);
    EXPECT_EQ(count, 4);
    long x = 0, y = 0;
    for (const auto& [index, expected] : std::vector<std::pair<int, long>>{{0, 1}, {3, 4}, {4, 1}, {-1, 1}}) {
        c.CCGetBinSizeFromIndex(0, CCD::Imager, index, x, y);
        EXPECT_EQ(x, expected) << index;
        EXPECT_EQ(y, expected) << index;
    }
}

TEST_F(DriverExposure, PictureTypesOutsideTheHostsRangeStartNothing) {
    linkTo(kColour);
    CameraDriverInterface& c = driver().camera();
    auto* ext = queried<CameraDependentSettingInterface>(driver(), CameraDependentSettingInterface_Name);
    const int gain = int(configInt(id, VRS_GAIN));
    for (int type : {0, 6, -1}) {
        EXPECT_EQ(c.CCStartExposure(0, CCD::Imager, 0.01, false, type, false), 206) << type;
        EXPECT_EQ(ext->CCStartExposureAdditionalArgInterface(0, CCD::Imager, 0.01, false, type, false, 1),
                  206);
    }
    _VRSCameraState state = VRS_STATE_CLOSED;
    ASSERT_EQ(VRSGetCameraState(id, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_OPENED);
    EXPECT_EQ(configInt(id, VRS_GAIN), gain) << "a refused start leaves the gain alone";
}

// The five gain presets are the readout choices; a choice sets its gain before the
// exposure, and one past the list the high-conversion-gain preset.
TEST_F(DriverExposure, GainPresetsAreReadoutChoicesThatSetTheirGain) {
    linkTo(kColour);
    int g[4] = {}, o[4] = {};
    ASSERT_EQ(VRSGetGainsAndOffsets(id, &g[0], &g[1], &g[2], &g[3], &o[0], &o[1], &o[2], &o[3]), VRS_OK);
    const int hdr = g[0], hcg = g[1], unity = g[2], lowest = g[3];

    auto* ext = queried<CameraDependentSettingInterface>(driver(), CameraDependentSettingInterface_Name);
    HostString name;
    ext->CCGetExtendedSettingName(0, CCD::Imager, name);
    EXPECT_EQ(name.str(), "Gain");
    int count = 0;
    ASSERT_EQ(ext->CCGetExtendedValueCount(0, CCD::Imager, count), 0);
    ASSERT_EQ(count, 5);
    const std::string labels[] = {
        "High Conversion Gain (" + std::to_string(hcg) + ")",
        "Lowest read noise (" + std::to_string(lowest) + ")",
        "Highest dynamic range (" + std::to_string(hdr) + ")",
        "Unity (" + std::to_string(unity) + ")",
        "User value (" + std::to_string(hcg) + ")",  // no stored gain: the link took the preset
    };
    for (int i = 0; i < 5; ++i) {
        HostString label;
        ext->CCGetExtendedValueName(0, CCD::Imager, i, label);
        EXPECT_EQ(label.str(), labels[i]) << i;
    }

    const std::pair<int, int> choices[] = {{1, lowest}, {3, unity}, {2, hdr}, {9, hcg}};
    for (const auto& [index, gain] : choices) {
        ExposureRequest r;
        r.subframe = std::vector<int>{0, 0, 64, 16};
        r.preset = index;
        const ExposureOutcome e = expose(r);
        ASSERT_EQ(e.result, 0) << e.where;
        EXPECT_EQ(configInt(id, VRS_GAIN), gain) << "choice " << index;
    }
}

TEST_F(DriverExposure, FitsKeysOfAColourCamera) {
    linkTo(kColour);
    auto* keys = queried<AddFITSKeyInterface>(driver(), AddFITSKeyInterface_Name);
    int n = 0;
    keys->countOfIntegerFields(n);
    EXPECT_EQ(n, 6);
    keys->countOfStringFields(n);
    EXPECT_EQ(n, 4);
    keys->countOfDoubleFields(n);
    EXPECT_EQ(n, 0);

    const struct {
        int index;
        const char* key;
        _VRSConfig control;
    } ints[] = {{0, "GAIN", VRS_GAIN},
                {2, "R-WB", VRS_WB_R},
                {3, "G-WB", VRS_WB_G},
                {4, "B-WB", VRS_WB_B},
                {5, "BLACK-OFFSET", VRS_OFFSET}};
    for (const auto& f : ints) {
        HostString key, comment;
        int value = -12345;
        EXPECT_EQ(keys->valueForIntegerField(f.index, key, comment, value), 0);
        EXPECT_EQ(key.str(), f.key);
        EXPECT_EQ(comment.str(), "");
        EXPECT_EQ(value, configInt(id, f.control)) << f.key;
    }
    const struct {
        int index;
        const char* key;
        const char* value;
    } texts[] = {{0, "DEBAYER", "RGGB"},
                 {1, "BAYERPAT", "RGGB"},
                 {2, "FLIP", "None"},
                 {3, "SENSOR_MODE", "Low Noise"}};
    for (const auto& f : texts) {
        HostString key, comment, value;
        EXPECT_EQ(keys->valueForStringField(f.index, key, comment, value), 0);
        EXPECT_EQ(key.str(), f.key);
        EXPECT_EQ(value.str(), f.value) << f.key;
    }
}

TEST_F(DriverExposure, AMonochromeCameraHasNoBalanceAndNoPattern) {
    linkTo(kMono);
    auto* keys = queried<AddFITSKeyInterface>(driver(), AddFITSKeyInterface_Name);
    for (int i : {2, 3, 4}) {
        HostString key, comment;
        int value = -1;
        EXPECT_EQ(keys->valueForIntegerField(i, key, comment, value), 0) << "a missing control is no failure";
        EXPECT_EQ(comment.str(), "not available");
        EXPECT_EQ(value, 0);
    }
    for (int i : {0, 1}) {
        HostString key, comment, value;
        EXPECT_EQ(keys->valueForStringField(i, key, comment, value), 0);
        EXPECT_EQ(value.str(), "MONO");
    }
}

// A single frame that never arrives is reported to the host as failed, not as an
// exposure that never completes: the camera leaving the bus while sending it, or a
// camera that stays on the bus and sends nothing. The silent camera is given up on
// after the frame's own readout and a margin (a few seconds for this subframe); the
// outer limit is far beyond that, and below the minute and a half a wait sized for
// a full chunk of the bulk stream took.
class DriverFailedFrame : public DriverExposure {
  protected:
    struct Outcome {
        int result = 0;
        bool complete = false;
    };
    Outcome startAndPoll() {
        CameraDriverInterface& c = driver().camera();
        Outcome o;
        EXPECT_EQ(c.CCStartExposure(0, CCD::Imager, 0.001, false, 1, false), 0);
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (o.result == 0 && !o.complete && std::chrono::steady_clock::now() < limit) {
            unsigned status = 0;
            o.result = c.CCIsExposureComplete(0, CCD::Imager, o.complete, status);
            if (o.result == 0 && !o.complete) std::this_thread::sleep_for(10ms);  // the host's poll period
        }
        return o;
    }
    void exposeOnce() {
        ExposureRequest r;
        r.subframe = std::vector<int>{0, 0, 64, 16};
        const ExposureOutcome e = expose(r);
        ASSERT_EQ(e.result, 0) << e.where;
    }
};

TEST_F(DriverFailedFrame, ACameraLeavingTheBusFailsTheFrame) {
    linkTo(kColour);
    exposeOnce();
    cam->model->bulkFaultOnce(sim::BulkFault::Unplug);
    const Outcome o = startAndPoll();
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.result, 209);
    bool complete = false;
    unsigned status = 0;
    EXPECT_EQ(driver().camera().CCIsExposureComplete(0, CCD::Imager, complete, status), 0)
        << "the failure is told once";
    EXPECT_TRUE(complete);
}

TEST_F(DriverFailedFrame, ASilentCameraFailsTheFrameAfterItsReadoutAndTheNextFrameComes) {
    linkTo(kColour);
    exposeOnce();
    cam->model->setBulkFault(sim::BulkFault::Silent);
    const Outcome o = startAndPoll();
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.result, 209) << "given up on within the limit";
    driver().camera().CCEndExposure(0, CCD::Imager, true, false);

    cam->model->clearBulkFaults();
    exposeOnce();
}

}  // namespace
}  // namespace vrs::test
