// Controls, the cooler, guiding and the gain presets of a connected wrapper.
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "WrapperFixture.h"

namespace vrs::test {
namespace {

// Each test starts with one colour camera plugged and the wrapper connected to it. plugAndConnect
// checks its steps with ASSERT, and a fatal failure during SetUp keeps the test body from running,
// so the tests rely on cam and cameraId without checking them.
class ControlsTest : public WrapperTest {
  protected:
    void SetUp() override { plugAndConnect(); }
};

// The same start with the mono product ID, for the controls that a mono sensor does not have.
class MonoControlsTest : public WrapperTest {
  protected:
    void SetUp() override { plugAndConnect(kMerrowMono); }
};

// Each row is set through the wrapper, then checked twice: around the wrapper with configInt, and
// through the matching getter, whose limits must equal the attributes the SDK reports.
TEST_F(ControlsTest, IntegerControlsReachTheCameraAndReadBack) {
    using Setter = int (CVarenstar::*)(long);
    using Getter = int (CVarenstar::*)(long&, long&, long&);
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        _VRSConfig config;
        long value;
        long expected;  // as the camera keeps it
    };
    // In the second row the setter answers PLUGIN_OK although 9999 is out of range, and both reads
    // then give 550: the value is limited without an error.
    const Case cases[] = {
        {"gain", &CVarenstar::setGain, &CVarenstar::getGain, VRS_GAIN, 200, 200},
        {"gain above the range", &CVarenstar::setGain, &CVarenstar::getGain, VRS_GAIN, 9999, 550},
        {"offset", &CVarenstar::setOffset, &CVarenstar::getOffset, VRS_OFFSET, 40, 40},
        {"usb bandwidth", &CVarenstar::setUSBBandwidth, &CVarenstar::getUSBBandwidth, VRS_USB_BANDWIDTH_LIMIT,
         60, 60},
        {"lens heater", &CVarenstar::setLensHeaterPowerPerc, &CVarenstar::getLensHeaterPowerPerc,
         VRS_LENS_HEATER_POWER_PERC, 33, 33},
        {"fan", &CVarenstar::setFanPower, &CVarenstar::getFanPower, VRS_FAN_POWER_PERC, 55, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((wrapper.*c.set)(c.value), PLUGIN_OK);
        EXPECT_EQ(configInt(c.config), c.expected);
        // None of the rows expects -9, so a getter that succeeds without writing its value is
        // noticed.
        long min = -9, max = -9, value = -9;
        ASSERT_EQ((wrapper.*c.get)(min, max, value), 0);
        const _VRSConfigAttributes a = attributes(c.config);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(min, a.minValue.intValue);
        EXPECT_EQ(max, a.maxValue.intValue);
    }
}

TEST_F(ControlsTest, WhiteBalanceCarriesItsAutomaticFlag) {
    EXPECT_EQ(wrapper.setWB_R(150, false), PLUGIN_OK);
    EXPECT_EQ(wrapper.setWB_B(-200, false), PLUGIN_OK);
    long min = 0, max = 0, value = 0;
    // Starts as true so that the false expected below has to come from the getter.
    bool isAuto = true;
    ASSERT_EQ(wrapper.getWB_R(min, max, value, isAuto), 0);
    EXPECT_EQ(value, 150);
    EXPECT_EQ(min, -1200);
    EXPECT_EQ(max, 1200);
    EXPECT_FALSE(isAuto);
    ASSERT_EQ(wrapper.getWB_B(min, max, value, isAuto), 0);
    EXPECT_EQ(value, -200);

    // The red and blue reads left isAuto false, so the true expected at the end must be written by
    // getWB_G. The flag is read from the camera first, with no value pointer, because only the
    // flag matters here.
    EXPECT_EQ(wrapper.setWB_G(10, true), PLUGIN_OK);
    _VRSBool cameraAuto = VRS_FALSE;
    ASSERT_EQ(VRSGetConfig(cameraId, VRS_WB_G, nullptr, &cameraAuto), VRS_OK);
    EXPECT_EQ(cameraAuto, VRS_TRUE);
    ASSERT_EQ(wrapper.getWB_G(min, max, value, isAuto), 0);
    EXPECT_TRUE(isAuto);
}

TEST_F(ControlsTest, FlipNumbersSelectOneFlipControl) {
    struct Case {
        long set;
        long read;
        _VRSConfig control;
        const char* text;
    };
    // The rows run one after the other on the same camera, so each one also checks that the flip
    // before it is cleared: 3 must switch the vertical control off again, and 7 must do the same
    // after 2.
    const Case cases[] = {
        {1, 1, VRS_FLIP_HORI, "Horizontal"},
        {2, 2, VRS_FLIP_VERT, "Vertical"},
        {3, 3, VRS_FLIP_BOTH, "both horizontal and vertical"},
        {0, 0, VRS_FLIP_NONE, "None"},
        {2, 2, VRS_FLIP_VERT, "Vertical"},
        {7, 0, VRS_FLIP_NONE, "None"},  // any other number is no flip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(wrapper.setFlip(c.set), PLUGIN_OK);
        // Exactly one of the four controls may be on, and "none" is a control of its own that has
        // to be on when no flip is chosen.
        for (_VRSConfig f : {VRS_FLIP_NONE, VRS_FLIP_HORI, VRS_FLIP_VERT, VRS_FLIP_BOTH})
            EXPECT_EQ(configBool(f), f == c.control) << "control " << f;
        long min = -1, max = -1, value = -1;
        ASSERT_EQ(wrapper.getFlip(min, max, value), 0);
        EXPECT_EQ(value, c.read);
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, 1);
        // The text form is read after the numeric one on purpose: for 7 the numeric read gives 0,
        // and the text is then "None".
        std::string text = "stale";
        wrapper.getFlip(text);
        EXPECT_EQ(text, c.text) << "the read refreshed the cache";
    }
    // This time no numeric read follows the set, so the text is looked up for 7 itself, which has
    // no name.
    wrapper.setFlip(7);
    std::string text = "stale";
    wrapper.getFlip(text);
    EXPECT_EQ(text, "") << "before a read the cache holds the number as set";
}

// Each switch is set on and then off, and each state is read both from the camera and through the
// wrapper.
TEST_F(ControlsTest, BinningSwitchesReadBack) {
    struct Case {
        int (CVarenstar::*set)(bool);
        int (CVarenstar::*get)(bool&);
        _VRSConfig config;
    };
    const Case cases[] = {
        {&CVarenstar::setHardwareBinOn, &CVarenstar::getHardwareBinOn, VRS_HARDWARE_BIN},
        {&CVarenstar::setPixelBinMode, &CVarenstar::getPixelBinMode, VRS_PIXELS_BINNING_SUM},
        {&CVarenstar::setMonoBin, &CVarenstar::getMonoBin, VRS_MONO_BIN},
    };
    for (const Case& c : cases)
        for (bool on : {true, false}) {
            SCOPED_TRACE(testing::Message() << "control " << c.config << " " << on);
            ASSERT_EQ((wrapper.*c.set)(on), PLUGIN_OK);
            EXPECT_EQ(configBool(c.config), on);
            // Starts as the opposite of the expected state, so a getter that writes nothing fails.
            bool read = !on;
            ASSERT_EQ((wrapper.*c.get)(read), 0);
            EXPECT_EQ(read, on);
        }
}

// The fraction survives in only one place: the camera gets -10, getCoolerSetTemp still gives the
// -10.7 asked for, and the set point from getTemperture is the camera's -10.
TEST_F(ControlsTest, CoolerTakesAWholeDegreeSetPoint) {
    ASSERT_EQ(wrapper.setCoolerTemperature(true, -10.7), PLUGIN_OK);
    EXPECT_EQ(configInt(VRS_TARGET_TEMP), -10) << "truncated toward zero";
    EXPECT_TRUE(configBool(VRS_COOLER_ON));
    EXPECT_DOUBLE_EQ(wrapper.getCoolerSetTemp(), -10.7);
    double temperature = 0, power = -1, setPoint = 0;
    bool on = false;
    ASSERT_EQ(wrapper.getTemperture(temperature, power, setPoint, on), 0);
    // -100 is what the wrapper reports when it has no camera to read, so anything else shows that
    // a reading was taken.
    EXPECT_NE(temperature, -100);
    // The camera's sensor now reads -12.3 degrees: the cooling thread's next reading
    // reaches the wrapper (waited for, within a limit no machine needs).
    const int16_t served[] = {-123, 250, 0, 0};
    // The first number is in tenths of a degree, so -123 is expected back as -12.3.
    cam->model->setTemperatures(served);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop ends once the reading is within 0.05 of -12.3 or when the minute is over. Running
    // out of time is not reported here; the EXPECT_NEAR that follows fails instead.
    while (std::abs(temperature + 12.3) > 0.05 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
        ASSERT_EQ(wrapper.getTemperture(temperature, power, setPoint, on), 0);
    }
    EXPECT_NEAR(temperature, -12.3, 0.05) << "what the camera serves";
    EXPECT_DOUBLE_EQ(setPoint, -10);
    EXPECT_GE(power, 0);
    EXPECT_TRUE(on);

    // Switching off takes no set point, and both the camera's control and the wrapper's flag must
    // follow.
    ASSERT_EQ(wrapper.setCoolerState(false), PLUGIN_OK);
    EXPECT_FALSE(configBool(VRS_COOLER_ON));
    ASSERT_EQ(wrapper.getTemperture(temperature, power, setPoint, on), 0);
    EXPECT_FALSE(on);
}

// A missing camera is not an error for this call: it returns 0 and marks both temperatures with
// -100. Power and the flag start at -1 and true, so the 0 and false expected must have been
// written.
TEST_F(ControlsTest, TemperatureWithoutACameraReadsAsNoCooler) {
    wrapper.Disconnect();
    double temperature = 0, power = -1, setPoint = 0;
    bool on = true;
    ASSERT_EQ(wrapper.getTemperture(temperature, power, setPoint, on), 0);
    EXPECT_EQ(temperature, -100);
    EXPECT_EQ(setPoint, -100);
    EXPECT_EQ(power, 0);
    EXPECT_FALSE(on);
}

TEST_F(ControlsTest, GainPresetsListTheFourPresetsAndTheUserGain) {
    int hdr, hcg, unity, lrn, oHdr, oHcg, oUnity, oLrn;
    wrapper.getAllUsefulValues(hdr, hcg, unity, lrn, oHdr, oHcg, oUnity, oLrn);
    int sdk[8];
    ASSERT_EQ(VRSGetGainsAndOffsets(cameraId, &sdk[0], &sdk[1], &sdk[2], &sdk[3], &sdk[4], &sdk[5], &sdk[6],
                                    &sdk[7]),
              VRS_OK);
    // Comparing whole vectors checks the order as well: four gains first, then their four offsets,
    // as the SDK gives them.
    EXPECT_EQ(std::vector<int>({hdr, hcg, unity, lrn, oHdr, oHcg, oUnity, oLrn}),
              std::vector<int>(std::begin(sdk), std::end(sdk)));

    ASSERT_EQ(wrapper.setGain(250), PLUGIN_OK);
    // The list is rebuilt after the gain is set because its fifth entry shows the camera's current
    // gain, here 250.
    wrapper.rebuildGainList();
    ASSERT_EQ(wrapper.getNbGainInList(), 5);
    const std::vector<std::pair<std::string, int>> expected = {
        {"High Conversion Gain (125)", 125}, {"Lowest read noise (550)", 550},
        {"Highest dynamic range (0)", 0},    {"Unity (8)", 8},
        {"User value (250)", 250},
    };
    for (unsigned i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(wrapper.getGainLabelFromListAtIndex(i), expected[i].first);
        EXPECT_EQ(wrapper.getGainFromListAtIndex(i), expected[i].second);
    }
    // 5 is the first index past the end and ~0u the largest there is. The label says so with
    // "N/A", but the gain falls back to 125, so the number alone does not tell a caller that the
    // index was out of range.
    for (unsigned i : {5u, 100u, ~0u}) {
        EXPECT_EQ(wrapper.getGainLabelFromListAtIndex(i), "N/A");
        EXPECT_EQ(wrapper.getGainFromListAtIndex(i), 125) << "high conversion gain";
    }

    wrapper.Disconnect();
    wrapper.rebuildGainList();
    EXPECT_EQ(wrapper.getGainLabelFromListAtIndex(4), "User value (0)") << "no gain to read";
}

// Missing controls do not all answer alike: the white balance setters return VALUE_NOT_AVAILABLE,
// while setMonoBin passes the call on and reports PLUGIN_ERR_COMMAND.
TEST_F(MonoControlsTest, ControlsTheCameraLacksAreNotAvailable) {
    long min = 7, max = 7, value = 7;
    bool isAuto = true;
    using WbGet = int (CVarenstar::*)(long&, long&, long&, bool&);
    using WbSet = int (CVarenstar::*)(long, bool);
    const std::pair<WbGet, WbSet> whiteBalance[] = {{&CVarenstar::getWB_R, &CVarenstar::setWB_R},
                                                    {&CVarenstar::getWB_G, &CVarenstar::setWB_G},
                                                    {&CVarenstar::getWB_B, &CVarenstar::setWB_B}};
    for (const auto& [get, set] : whiteBalance) {
        EXPECT_EQ((wrapper.*get)(min, max, value, isAuto), VALUE_NOT_AVAILABLE);
        EXPECT_EQ(min + max + value, 0) << "numbers zeroed";
        EXPECT_TRUE(isAuto) << "the flag is left alone";
        EXPECT_EQ((wrapper.*set)(100, false), VALUE_NOT_AVAILABLE);
    }
    // Unlike the automatic flag above, which keeps its value, this output is cleared to false when
    // the control is missing.
    bool on = true;
    EXPECT_EQ(wrapper.getMonoBin(on), VALUE_NOT_AVAILABLE);
    EXPECT_FALSE(on);
    EXPECT_EQ(wrapper.setMonoBin(true), PLUGIN_ERR_COMMAND) << "the SDK rejects the control";
    std::string pattern;
    wrapper.getBayerPattern(pattern);
    EXPECT_EQ(pattern, "MONO");
    EXPECT_EQ(wrapper.getPixelBinMode(on), 0) << "present on every camera";
}

TEST_F(ControlsTest, GuidingWithoutAnST4PortIsNotAvailable) {
    struct Case {
        int east, west, north, south;
        bool wait, abort;
    };
    // An asynchronous pulse, its switch-off, a synchronous pulse on both axes and an abort: all
    // four paths must give the same answer when there is no port.
    const Case cases[] = {
        {300, 0, 0, 0, false, false},
        {0, 0, 0, 0, false, false},
        {500, 0, 0, 200, true, false},
        {0, 0, 0, 0, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapper.RelayActivate(c.east, c.west, c.north, c.south, c.wait, c.abort),
                  PLUGIN_ERR_NOT_AVAILABLE)
            << c.east << " " << c.west << " " << c.north << " " << c.south << " wait " << c.wait;
    EXPECT_FALSE(wrapper.isPulseGuiding());
    // Asked directly, the SDK does not know the guide control on this camera either, so the
    // wrapper's answer agrees with it.
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(cameraId, VRS_GUIDE_EAST, &v, nullptr), VRS_ERROR_INVALID_CONFIG);
}

}  // namespace
}  // namespace vrs::test
