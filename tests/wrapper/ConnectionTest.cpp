// Listing, connecting and what a connected wrapper reports about its camera.
#include <functional>

#include "WrapperFixture.h"

namespace vrs::test {
namespace {

// Asks the SDK directly, so a test can compare the wrapper's own isConnected with what the camera
// is really in. The state starts as closed; if the query fails, the EXPECT still marks the test as
// failed whatever the caller compares.
_VRSCameraState stateOf(int id) {
    _VRSCameraState state = VRS_STATE_CLOSED;
    EXPECT_EQ(VRSGetCameraState(id, &state), VRS_OK);
    return state;
}

TEST_F(WrapperTest, ConnectRefusesWithoutACameraToOpen) {
    // With nothing attached, an empty serial and a well-formed one must give the same refusal, so
    // the missing camera decides here and not the form of the serial.
    for (const std::string serial : {"", "T455400000001"}) {
        EXPECT_EQ(wrapper.Connect(serial), PLUGIN_ERR_NO_CAMERA)
            << "no camera attached, serial '" << serial << "'";
        EXPECT_FALSE(wrapper.isConnected());
    }
    plug();
    // A serial that matches nothing is not an error once a camera is present: Connect takes the
    // first one listed. This also leaves that camera's serial in the wrapper, which the check
    // after the refused connect relies on.
    ASSERT_EQ(wrapper.Connect("NOT-ATTACHED"), PLUGIN_OK);
    wrapper.Disconnect();
    // An empty serial is refused even though a camera is attached and this same object was
    // connected a moment ago. Empty therefore differs from unknown, which falls back to the first
    // camera.
    EXPECT_EQ(wrapper.Connect(""), PLUGIN_ERR_NO_CAMERA);
    EXPECT_FALSE(wrapper.isConnected());
    std::string serial;
    wrapper.getCameraSerial(serial);
    EXPECT_EQ(serial, serialFor(kMerrowColour, 1)) << "an empty serial changes nothing";
    // Only one camera is attached, so its id is 0. The refused Connect must not have left it open.
    EXPECT_EQ(stateOf(0), VRS_STATE_CLOSED);
}

// Two cameras of different type are attached, so serial, name and colour flag can each show which
// one was opened. The expected fallback is read from listCamera rather than assumed from the order
// of plugging.
TEST_F(WrapperTest, ConnectFindsTheCameraBySerialOrTakesTheFirstListed) {
    plug(kMerrowColour, 1);
    plug(kMerrowMono, 2);
    std::vector<_camera_info> listed;
    ASSERT_EQ(wrapper.listCamera(listed), 0);
    ASSERT_EQ(listed.size(), 2u);

    struct Case {
        std::string serial;
        std::string opened;  // the serial the wrapper ends with
    };
    const Case cases[] = {
        {serialFor(kMerrowMono, 2), serialFor(kMerrowMono, 2)},
        {serialFor(kMerrowColour, 1), serialFor(kMerrowColour, 1)},
        {"NOT-ATTACHED", listed.front().serial},
        {serialFor(kMerrowMono, 2).substr(1), listed.front().serial},  // whole-string match only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // A fresh wrapper for each case keeps the serial and settings of the case before out of
        // the result.
        CVarenstar w;
        ASSERT_EQ(w.Connect(c.serial), PLUGIN_OK);
        std::string serial, name;
        w.getCameraSerial(serial);
        w.getCameraName(name);
        EXPECT_EQ(serial, c.opened);
        const int id = idOf(c.opened);
        EXPECT_EQ(stateOf(id), VRS_STATE_OPENED) << "connected and idle";
        EXPECT_EQ(w.isCameraColor(), c.opened == serialFor(kMerrowColour, 1));
        EXPECT_EQ(name, w.isCameraColor() ? "Merrow 455C PRO" : "Merrow 455M PRO");
        w.Disconnect();
        EXPECT_FALSE(w.isConnected());
        // Disconnect must close the camera in the SDK too, not just clear the wrapper's flag; the
        // next case may open the same camera again.
        EXPECT_EQ(stateOf(id), VRS_STATE_CLOSED);
    }
}

TEST_F(WrapperTest, ListingAndLookupsAgree) {
    plug(kMerrowColour, 1);
    plug(kMerrowMono, 2);
    std::vector<_camera_info> listed;
    wrapper.listCamera(listed);
    ASSERT_EQ(listed.size(), 2u);
    for (const _camera_info& info : listed) {
        // No camera has the id -7, so a match with the listed id proves that the lookup wrote its
        // output.
        int id = -7;
        EXPECT_EQ(wrapper.getCameraIdFromSerial(id, info.serial), 0);
        EXPECT_EQ(id, info.cameraId);
        std::string serial = "stale", name = "stale";
        EXPECT_EQ(wrapper.getCameraSerialFromID(info.cameraId, serial), 0);
        wrapper.getCameraNameFromID(info.cameraId, name);
        EXPECT_EQ(serial, info.serial);
        EXPECT_EQ(name, info.name);
    }
    // Starts at 0, a valid id, so the -1 expected below must come from the failed lookup. A caller
    // that ignored the return code would otherwise go on with camera 0.
    int id = 0;
    EXPECT_EQ(wrapper.getCameraIdFromSerial(id, "nobody"), PLUGIN_ERR_NO_CAMERA);
    EXPECT_EQ(id, -1);
    std::string serial = "stale", name = "stale";
    // The two bad ids are answered differently: -1 gives an error, while 9, which is merely not
    // listed, gives 0 and an empty text. Callers must look at the text as well as the return code.
    EXPECT_EQ(wrapper.getCameraSerialFromID(-1, serial), PLUGIN_ERR_NO_CAMERA);
    EXPECT_EQ(wrapper.getCameraSerialFromID(9, serial), 0);
    wrapper.getCameraNameFromID(9, name);
    EXPECT_EQ(serial, "") << "an unknown id leaves the output empty";
    EXPECT_EQ(name, "");
}

TEST_F(WrapperTest, ConnectedWrapperDescribesTheCamera) {
    plugAndConnect();
    EXPECT_EQ(wrapper.getWidth(), 9576);
    EXPECT_EQ(wrapper.getHeight(), 6388);
    EXPECT_NEAR(wrapper.getPixelSize(), 3.76, 1e-6);
    EXPECT_EQ(wrapper.getBitDepth(), 16) << "a 16-bit sensor is read as RAW16";
    EXPECT_EQ(wrapper.getSensorName(), "IMX455");
    bool usb3 = false;
    wrapper.isUSB3(usb3);
    EXPECT_TRUE(usb3);
    EXPECT_TRUE(wrapper.isCoolerAvailable());
    EXPECT_TRUE(wrapper.isLensHeaterAvailable());
    EXPECT_TRUE(wrapper.isHardwareBinAvailable());
    EXPECT_FALSE(wrapper.isST4Available());

    EXPECT_EQ(wrapper.getNumBins(), 4);
    EXPECT_EQ(wrapper.getCurrentBin(), 1);
    for (int i : {0, 1, 2, 3}) EXPECT_EQ(wrapper.getBinFromIndex(i), i + 1);
    // An index outside 0 to 3 yields bin 1 instead of an error, so a host that runs past the list
    // still gets a usable bin factor.
    for (int i : {-1, 4, 7}) EXPECT_EQ(wrapper.getBinFromIndex(i), 1) << "index " << i;
    EXPECT_TRUE(wrapper.isBinSupported(3));
    EXPECT_FALSE(wrapper.isBinSupported(5));

    int x = -1, y = -1, w = -1, h = -1;
    ASSERT_EQ(wrapper.getROI(x, y, w, h), PLUGIN_OK);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 9576, 6388}))
        << "full frame after connect";
    EXPECT_EQ(stateOf(cameraId), VRS_STATE_OPENED);

    std::string version;
    wrapper.getFirmwareVersion(version);
    // The whole text is compared, including its leading space, so a change in the version strings
    // the SDK reports has to be followed here.
    EXPECT_EQ(version, " API V20251226, SDK 3.10.0");
}

// Disconnect and Connect on one object must load the control list again. A getGain result of 0
// with the real maximum shows the controls are back, and exactly 5 gain entries shows the list was
// rebuilt and not appended to, which would give more.
TEST_F(WrapperTest, ReconnectingTheSameObjectKeepsItsControls) {
    plugAndConnect();
    wrapper.Disconnect();
    ASSERT_EQ(wrapper.Connect(serialFor(kMerrowColour, 1)), PLUGIN_OK);
    long min = 0, max = 0, gain = 0;
    EXPECT_EQ(wrapper.getGain(min, max, gain), 0);
    EXPECT_EQ(max, 550);
    EXPECT_EQ(wrapper.getNbGainInList(), 5);
}

// What the connected wrapper says about its camera, in one comparable text.
std::string description(CVarenstar& w) {
    bool usb3 = false;
    w.isUSB3(usb3);
    std::string bayer;
    w.getBayerPattern(bayer);
    return std::to_string(w.getWidth()) + "x" + std::to_string(w.getHeight()) + " " + w.getSensorName() +
           (w.isCameraColor() ? " colour " : " mono ") + bayer + (usb3 ? " USB3" : " USB2") +
           (w.isCoolerAvailable() ? " cooled" : "");
}

TEST_F(WrapperTest, ListingAndLookupsLeaveTheConnectedCameraAlone) {
    plug(kMerrowColour, 1);
    // Plugged through the rig itself to make it a USB2 camera. It then differs from the first in
    // colour, mosaic and USB speed, so a lookup that overwrote the connected camera's data with
    // this one's would change the description.
    rig.plug({.productId = kMerrowMono, .serial = serialFor(kMerrowMono, 2), .usb3 = false});
    std::vector<_camera_info> listed;
    wrapper.listCamera(listed);
    ASSERT_EQ(listed.size(), 2u);
    // The last camera listed is the one the connected camera must not turn into.
    ASSERT_EQ(wrapper.Connect(listed.front().serial), PLUGIN_OK);
    const std::string connected = description(wrapper);
    // The lookups share the listed vector by reference, so those after listCamera take their
    // target from the list as that call leaves it. They aim at the last entry, while the wrapper
    // is connected to the first.
    const std::vector<std::pair<const char*, std::function<void()>>> lookups = {
        {"listCamera", [&] { wrapper.listCamera(listed); }},
        {"getCameraIdFromSerial",
         [&] {
             int id = -1;
             wrapper.getCameraIdFromSerial(id, listed.back().serial);
         }},
        {"getCameraSerialFromID",
         [&] {
             std::string serial;
             wrapper.getCameraSerialFromID(listed.back().cameraId, serial);
         }},
        {"getCameraNameFromID",
         [&] {
             std::string name;
             wrapper.getCameraNameFromID(listed.back().cameraId, name);
         }},
    };
    for (const auto& [name, lookup] : lookups) {
        SCOPED_TRACE(name);
        lookup();
        EXPECT_EQ(description(wrapper), connected);
        // The description does not cover the controls, so gain is read as well: a lookup that
        // dropped or replaced the control list could leave the description unchanged.
        long min = 0, max = 0, gain = 0;
        EXPECT_EQ(wrapper.getGain(min, max, gain), 0);
    }
}

TEST_F(WrapperTest, EveryConnectLeavesOneSetOfControlsOfThatCamera) {
    plug(kMerrowColour, 1);
    plug(kMerrowMono, 2);
    // The control ids the SDK offers for a camera, in index order. They are compared as a plain
    // sequence with those the wrapper holds, so a missing, doubled or reordered control fails.
    auto offered = [](int id) {
        int count = 0;
        EXPECT_EQ(VRSGetConfigsCount(id, &count), VRS_OK);
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            _VRSConfigAttributes a{};
            EXPECT_EQ(VRSGetConfigAttributes(id, i, &a), VRS_OK);
            ids.push_back(a.configID);
        }
        return ids;
    };
    auto held = [&] {
        std::vector<int> ids;
        for (const _VRSConfigAttributes& a : wrapper.getControls()) ids.push_back(a.configID);
        return ids;
    };
    // The same camera comes twice, then the other one. If controls piled up, the second round
    // would hold each id twice; if old ones stayed behind, the third would show colour controls on
    // the mono camera.
    for (const std::string& serial :
         {serialFor(kMerrowColour, 1), serialFor(kMerrowColour, 1), serialFor(kMerrowMono, 2)}) {
        SCOPED_TRACE(serial);
        ASSERT_EQ(wrapper.Connect(serial), PLUGIN_OK);
        EXPECT_EQ(held(), offered(idOf(serial)));
        wrapper.Disconnect();
    }
    long min = 0, max = 0, value = 0;
    bool isAuto = false;
    ASSERT_EQ(wrapper.Connect(serialFor(kMerrowMono, 2)), PLUGIN_OK);
    EXPECT_EQ(wrapper.getWB_R(min, max, value, isAuto), VALUE_NOT_AVAILABLE) << "a mono camera has none";
}

TEST_F(WrapperTest, AWrapperThatNeverConnectedLeavesOtherCamerasAlone) {
    plugAndConnect();
    { CVarenstar idle; }  // destroyed without a connection of its own
    // The idle wrapper's scope has ended, so its destructor has already run. It must not have
    // closed a camera that another object opened, nor disturbed that object's controls.
    EXPECT_EQ(stateOf(cameraId), VRS_STATE_OPENED);
    long min = 0, max = 0, gain = 0;
    EXPECT_EQ(wrapper.getGain(min, max, gain), 0);
}

// Without a connection, plain value setters return 0, while the binning switches and the sensor
// mode return not connected. That code does not mean the value is lost: the tests of stored
// settings below make the same calls and find the values on the camera after Connect.
TEST_F(WrapperTest, NotConnectedCallsOnlyFillTheCache) {
    plug();
    using Call = std::function<int(CVarenstar&)>;
    struct Case {
        const char* name;
        Call call;
        int expected;
    };
    // These start as non-zero and true so that the zeroing by the getters can be seen. The lambdas
    // capture them by reference and the checks after the loop read them.
    long a = 1, b = 1, c = 1;
    bool flag = true;
    std::string text;
    int i = 0;
    std::vector<std::string> names;
    const Case cases[] = {
        {"setGain", [](CVarenstar& w) { return w.setGain(200); }, 0},
        {"setOffset", [](CVarenstar& w) { return w.setOffset(30); }, 0},
        {"setWB_R", [](CVarenstar& w) { return w.setWB_R(50, true); }, 0},
        {"setFlip", [](CVarenstar& w) { return w.setFlip(2); }, 0},
        {"setFanPower", [](CVarenstar& w) { return w.setFanPower(40); }, 0},
        {"setHardwareBinOn", [](CVarenstar& w) { return w.setHardwareBinOn(true); },
         PLUGIN_ERR_NOT_CONNECTED},
        {"setPixelBinMode", [](CVarenstar& w) { return w.setPixelBinMode(true); }, PLUGIN_ERR_NOT_CONNECTED},
        {"setMonoBin", [](CVarenstar& w) { return w.setMonoBin(true); }, PLUGIN_ERR_NOT_CONNECTED},
        {"setSensorMode", [](CVarenstar& w) { return w.setSensorMode(1); }, PLUGIN_ERR_NOT_CONNECTED},
        {"getGain", [&](CVarenstar& w) { return w.getGain(a, b, c); }, VALUE_NOT_AVAILABLE},
        {"getFlip", [&](CVarenstar& w) { return w.getFlip(a, b, c); }, VALUE_NOT_AVAILABLE},
        {"getHardwareBinOn", [&](CVarenstar& w) { return w.getHardwareBinOn(flag); }, VALUE_NOT_AVAILABLE},
        {"getCurentSensorMode", [&](CVarenstar& w) { return w.getCurentSensorMode(text, i); },
         VALUE_NOT_AVAILABLE},
        {"getSensorModeList", [&](CVarenstar& w) { return w.getSensorModeList(names, i); },
         VALUE_NOT_AVAILABLE},
        {"startCapture on a closed camera", [](CVarenstar& w) { return w.startCapture(1); },
         PLUGIN_ERR_NOT_IDLE},
        {"getFrame without a buffer", [](CVarenstar& w) { return w.getFrame(10, 10, nullptr); },
         PLUGIN_ERR_NO_BUFFER},
        {"RelayActivate", [](CVarenstar& w) { return w.RelayActivate(100, 0, 0, 0, false, false); },
         PLUGIN_ERR_NOT_AVAILABLE},
        {"getNbGainInList", [](CVarenstar& w) { return w.getNbGainInList(); }, VALUE_NOT_AVAILABLE},
    };
    // One wrapper runs through all cases in order, so getGain comes after setGain(200) and must
    // still answer not available, with 0 as the value: the cache is not handed out as a camera
    // reading.
    CVarenstar w;
    for (const Case& k : cases) EXPECT_EQ(k.call(w), k.expected) << k.name;
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 0) << "getters zero their outputs";
    EXPECT_FALSE(flag);
    EXPECT_EQ(w.getGainLabelFromListAtIndex(0), "N/A");
    int v[8];
    w.getAllUsefulValues(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    for (int x : v) EXPECT_EQ(x, VALUE_NOT_AVAILABLE);
    EXPECT_EQ(VRSGetCameraCount(), 1);
    // Starts as exposing, so the closed state expected below can only come from the SDK's answer.
    _VRSCameraState state = VRS_STATE_EXPOSING;
    ASSERT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_CLOSED) << "nothing was opened";
}

TEST_F(WrapperTest, StoredSettingsReachTheCameraOnConnect) {
    cam = &plug();
    // This switch decides whether the cached values are sent on Connect; with false the camera's
    // defaults replace them, as WithoutStoredSettingsTheCameraDefaultsWin shows. The values differ
    // from one control to the next, so a value sent to the wrong control is noticed.
    wrapper.setUserConf(true);
    wrapper.setGain(200);
    wrapper.setOffset(30);
    wrapper.setWB_R(120, false);
    wrapper.setWB_G(-40, false);
    wrapper.setWB_B(300, false);
    wrapper.setFlip(2);
    wrapper.setUSBBandwidth(80);
    wrapper.setPixelBinMode(true);
    wrapper.setMonoBin(true);
    wrapper.setLensHeaterPowerPerc(40);
    ASSERT_EQ(wrapper.Connect(serialFor(kMerrowColour, 1)), PLUGIN_OK);
    // This test connects by itself instead of through plugAndConnect, so the fixture's id is set
    // by hand before the config helpers, which take only the control, are used.
    cameraId = idOf(serialFor(kMerrowColour, 1));

    struct Case {
        _VRSConfig config;
        int64_t value;
    };
    const Case ints[] = {{VRS_GAIN, 200},
                         {VRS_OFFSET, 30},
                         {VRS_WB_R, 120},
                         {VRS_WB_G, -40},
                         {VRS_WB_B, 300},
                         {VRS_USB_BANDWIDTH_LIMIT, 80},
                         {VRS_LENS_HEATER_POWER_PERC, 40}};
    for (const Case& c : ints) EXPECT_EQ(configInt(c.config), c.value) << "control " << c.config;
    // The one flip number 2 appears at the camera as a separate switch, the vertical one.
    EXPECT_TRUE(configBool(VRS_FLIP_VERT));
    EXPECT_TRUE(configBool(VRS_PIXELS_BINNING_SUM));
    EXPECT_TRUE(configBool(VRS_MONO_BIN));
    // Hardware binning was not stored and stays off, which is also what lets the stored mono
    // binning through; the next test has both stored.
    EXPECT_FALSE(configBool(VRS_HARDWARE_BIN));
    // Index 4 is the last of the five gain entries and carries the user's own value, here the 200
    // that was stored.
    EXPECT_EQ(wrapper.getGainLabelFromListAtIndex(4), "User value (200)");
}

TEST_F(WrapperTest, StoredHardwareBinningWinsOverMonoBinning) {
    cam = &plug();
    wrapper.setUserConf(true);
    wrapper.setGain(10);
    // Both binnings are stored, in an order that would let mono binning have the last word if
    // Connect simply replayed the calls. Hardware binning must still win.
    wrapper.setHardwareBinOn(true);
    wrapper.setMonoBin(true);
    ASSERT_EQ(wrapper.Connect(serialFor(kMerrowColour, 1)), PLUGIN_OK);
    cameraId = idOf(serialFor(kMerrowColour, 1));
    EXPECT_TRUE(configBool(VRS_HARDWARE_BIN));
    EXPECT_FALSE(configBool(VRS_MONO_BIN)) << "mono binning is left alone when the sensor bins";
}

TEST_F(WrapperTest, WithoutStoredSettingsTheCameraDefaultsWin) {
    for (uint16_t pid : {kMerrowColour, kMerrowMono}) {
        SCOPED_TRACE(pid);
        plug(pid, 1);
        CVarenstar w;
        // With stored settings off, the values set below must neither reach the camera nor survive
        // in the wrapper. Gain 200 gives way to 125, and the user entry in the gain list then
        // reads 125 too.
        w.setUserConf(false);
        w.setGain(200);
        w.setOffset(300);
        w.setFlip(3);
        ASSERT_EQ(w.Connect(serialFor(pid, 1)), PLUGIN_OK);
        cameraId = idOf(serialFor(pid, 1));
        EXPECT_EQ(configInt(VRS_GAIN), 125) << "high conversion gain";
        EXPECT_EQ(configInt(VRS_OFFSET), 25) << "its offset";
        EXPECT_TRUE(configBool(VRS_FLIP_NONE)) << "the cached flip is not sent";
        std::string flip;
        w.getFlip(flip);
        EXPECT_EQ(flip, "None") << "the cache took the camera's flip";
        EXPECT_EQ(w.getGainLabelFromListAtIndex(4), "User value (125)");
        long min = 1, max = 1, value = 1;
        bool isAuto = true;
        // White balance depends on the sensor: the colour camera answers 0, the mono one has no
        // such control and answers not available.
        EXPECT_EQ(w.getWB_R(min, max, value, isAuto), pid == kMerrowColour ? 0 : VALUE_NOT_AVAILABLE);
        w.Disconnect();
    }
}

TEST_F(WrapperTest, SensorModeIsChosenOnConnect) {
    struct Case {
        const char* name;
        int stored;  // before connecting
        int expected;
    };
    const Case cases[] = {
        {"stored mode", 1, 1},
        {"mode the camera refuses falls back to the first", 5, 0},
        {"no mode chosen takes Low Noise", VALUE_NOT_AVAILABLE, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case plugs a camera with a new number, so a mode set by the case before cannot be
        // mistaken for this one's result.
        const std::string serial = serialFor(kMerrowColour, ++n);
        plug(kMerrowColour, n);
        CVarenstar w;
        // The call reports not connected yet keeps the number for Connect. The cases show it: a
        // stored 5 is refused by the camera and ends at mode 0, whereas no choice at all ends at
        // mode 1.
        EXPECT_EQ(w.setSensorMode(c.stored), PLUGIN_ERR_NOT_CONNECTED);
        ASSERT_EQ(w.Connect(serial), PLUGIN_OK);
        const int id = idOf(serial);
        int mode = -1;
        ASSERT_EQ(VRSGetSensorMode(id, &mode), VRS_OK);
        EXPECT_EQ(mode, c.expected);
        std::string name;
        int index = -1;
        EXPECT_EQ(w.getCurentSensorMode(name, index), 0);
        EXPECT_EQ(index, c.expected);
        EXPECT_EQ(name, c.expected == 1 ? "Low Noise" : "Normal");
        std::vector<std::string> names;
        EXPECT_EQ(w.getSensorModeList(names, index), 0);
        EXPECT_EQ(names, std::vector<std::string>({"Normal", "Low Noise"}));
        // The camera has modes 0 and 1, so 2 is the first index past the end. Once connected, a
        // bad mode is reported to the caller instead of falling back.
        EXPECT_EQ(w.setSensorMode(2), PLUGIN_ERR_COMMAND);
        w.Disconnect();
    }
}

// The text names the layout of the pixels getFrame hands over: the mosaic survives
// binning per colour, a flip or an odd subframe start moves it, and only the FPGA's
// binning to grey removes it.
TEST_F(WrapperTest, ColourFilterTextFollowsTheDeliveredMosaic) {
    struct Case {
        uint16_t pid;
        int bin;
        bool monoBin, hardBin;
        long flip;
        int x, y;  // subframe start, binned pixels
        const char* expected;
    };
    // The pattern reads two rows of two pixels: RGGB is RG over GB. Mirroring swaps the columns,
    // giving GR over BG, so GRBG; turning swaps columns and rows, giving BGGR. An odd x or y swaps
    // them in the same way. For flip 2 at row 51 both swap the rows, once to GBRG and once back to
    // RGGB.
    const Case cases[] = {
        {kMerrowColour, 1, false, false, 0, 0, 0, "RGGB"},
        {kMerrowColour, 1, true, false, 0, 0, 0, "RGGB"},   // nothing is binned
        {kMerrowColour, 2, false, false, 0, 0, 0, "RGGB"},  // binned per colour
        {kMerrowColour, 3, false, true, 0, 0, 0, "RGGB"},   // binned per colour by the sensor
        {kMerrowColour, 2, true, false, 0, 0, 0, "MONO"},   // the FPGA bins to grey
        {kMerrowColour, 2, true, true, 0, 0, 0, "RGGB"},    // the sensor bins; the FPGA has nothing to do
        {kMerrowColour, 1, false, false, 1, 0, 0, "GRBG"},  // mirrored
        {kMerrowColour, 1, false, false, 3, 0, 0, "BGGR"},  // turned
        {kMerrowColour, 1, false, false, 0, 101, 0, "GRBG"},
        {kMerrowColour, 2, false, false, 0, 101, 51, "BGGR"},
        {kMerrowColour, 1, false, false, 2, 0, 51, "RGGB"},  // upside down, from an odd row
        {kMerrowMono, 1, false, false, 0, 0, 0, "MONO"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pid << " bin " << c.bin << " mono bin " << c.monoBin << " hardware bin "
                     << c.hardBin << " flip " << c.flip << " at " << c.x << "," << c.y);
        plug(c.pid, ++n);
        CVarenstar w;
        ASSERT_EQ(w.Connect(serialFor(c.pid, n)), PLUGIN_OK);
        // Only the colour camera is given the binning switches; the mono case runs with both as
        // Connect left them and must read MONO through its sensor alone.
        if (c.pid == kMerrowColour) {
            EXPECT_EQ(w.setMonoBin(c.monoBin), PLUGIN_OK);
            EXPECT_EQ(w.setHardwareBinOn(c.hardBin), PLUGIN_OK);
        }
        ASSERT_EQ(w.setFlip(c.flip), PLUGIN_OK);
        // The bin is set before the subframe because x and y count binned pixels.
        ASSERT_EQ(w.setBinSize(c.bin), PLUGIN_OK);
        // The camera may begin its readout at an aligned position before the requested start, and
        // the host gets only the subframe. The text must therefore follow the requested start: 101
        // is odd and shifts the mosaic by a column, wherever the readout itself begins.
        ASSERT_EQ(w.setROI(c.x, c.y, 256, 128), PLUGIN_OK);
        std::string pattern = "stale";
        w.getBayerPattern(pattern);
        EXPECT_EQ(pattern, c.expected);
        w.Disconnect();
    }
}

}  // namespace
}  // namespace vrs::test
