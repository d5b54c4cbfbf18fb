// Entry points, identity, linking and what an unlinked instance answers.
#include <cstring>
#include <fstream>

#include "DriverFixture.h"
#include "X2Camera.h"
#include "x2/NoShutterInterface.h"
#include "x2/PixelSizeInterface.h"
#include "x2/SerXInterface.h"
#include "x2/X2GUIEventInterface.h"
#include "x2/X2PlugInEntry.h"

namespace vrs::test {
namespace {

using DriverLink = DriverTest;

// Follows the host's way in: the plug-in's name, then the object its factory makes, then each
// interface asked for by name. No camera is plugged, so all of this must work with an empty bus.
TEST_F(DriverLink, TheEntryPointsNameACameraAndMakeACameraDriver) {
    HostString name;
    EXPECT_EQ(sbPlugInName2(name), 0);
    EXPECT_EQ(name.str(), "X2 Camera Plugin Varenstar");

    DriverSession& d = driver();
    EXPECT_EQ(d.camera().deviceType(), DeviceType::Camera);
    // The concrete class is needed for the casts below. Under multiple inheritance a base can sit
    // at its own address inside the object, so each static_cast yields the exact pointer the host
    // must get for that interface.
    auto* x2 = dynamic_cast<X2Camera*>(&d.camera());
    ASSERT_NE(x2, nullptr);
    const struct {
        const char* id;
        void* expected;
    } offered[] = {
        {ModalSettingsDialogInterface_Name, static_cast<ModalSettingsDialogInterface*>(x2)},
        {X2GUIEventInterface_Name, static_cast<X2GUIEventInterface*>(x2)},
        {SubframeInterface_Name, static_cast<SubframeInterface*>(x2)},
        {PixelSizeInterface_Name, static_cast<PixelSizeInterface*>(x2)},
        {AddFITSKeyInterface_Name, static_cast<AddFITSKeyInterface*>(x2)},
        {CameraDependentSettingInterface_Name, static_cast<CameraDependentSettingInterface*>(x2)},
        {NoShutterInterface_Name, static_cast<NoShutterInterface*>(x2)},
    };
    // The query is untyped, so plain addresses are compared. An answer pointing at the wrong base
    // would fail here, whereas a host would call through the wrong function table.
    for (const auto& o : offered) EXPECT_EQ(d.query<void>(o.id), o.expected) << o.id;

    // Starts as a recognisable address rather than null, so that an answer which clears the
    // pointer is noticed as well as one that fills it in.
    void* untouched = &name;
    // Names must match whole: one with a trailing blank and one cut short are both unknown. An
    // unknown name still returns 0, so a caller can tell only by the pointer it passed in being
    // unchanged.
    for (const char* other : {SerXInterface_Name, "x2.host.SubframeInterface/1.0 ", "x2.host.Subframe", ""}) {
        EXPECT_EQ(d.camera().queryAbstraction(other, &untouched), 0);
        EXPECT_EQ(untouched, &name) << "'" << other << "'";
    }
}

TEST_F(DriverLink, WrapperResultsMapToHostResults) {
    // The last three rows are values without a mapping of their own, among them the
    // VALUE_NOT_AVAILABLE sentinel. They fall back to 206, the same answer as PLUGIN_ERR_COMMAND,
    // so no wrapper number reaches the host as it is.
    const std::pair<int, int> cases[] = {{PLUGIN_OK, 0},
                                         {PLUGIN_ERR_COMMAND, 206},
                                         {PLUGIN_ERR_NO_CAMERA, 225},
                                         {PLUGIN_ERR_NOT_CONNECTED, 215},
                                         {PLUGIN_ERR_NOT_AVAILABLE, 228},
                                         {PLUGIN_ERR_NO_BUFFER, 211},
                                         {PLUGIN_ERR_NOT_IDLE, 219},
                                         {PLUGIN_ERR_READ_FAILED, 209},
                                         {-8, 206},
                                         {5, 206},
                                         {VALUE_NOT_AVAILABLE, 206}};
    for (const auto& [wrapper, host] : cases)
        EXPECT_EQ(X2Camera::pluginErrorToTsxError(wrapper), host) << wrapper;
}

// An unlinked instance answers from nothing and touches no camera, although another
// instance is exposing one: neither its bin nor its subframe moves.
TEST_F(DriverLink, AnUnlinkedInstanceTouchesNoCamera) {
    plug(kColour);
    const int id = idOf(serialFor(kColour, 1));
    DriverSession& owner = driver();
    ASSERT_EQ(owner.camera().CCEstablishLink(0), 0);
    int w = 0, h = 0, n = 0;
    // Asking for the chip size is also what selects the bin, so this puts the camera at bin 2. Bin
    // and subframe are chosen to differ from what the idle instance requests below (bin 1, and 100
    // by 100 from the origin), so a request that leaked through would show at the end.
    ASSERT_EQ(owner.camera().CCGetChipSize(0, CCD::Imager, 2, 2, false, w, h, n), 0);
    ASSERT_EQ(queried<SubframeInterface>(owner, SubframeInterface_Name)
                  ->CCSetBinnedSubFrame3(0, CCD::Imager, 8, 4, 64, 32),
              0);

    DriverSession& idle = newDriver();
    CameraDriverInterface& c = idle.camera();
    EXPECT_FALSE(c.isLinked());
    double d1 = 0, d2 = 0;
    bool flag = false;
    unsigned status = 0;
    EXPECT_EQ(c.CCGetChipSize(0, CCD::Imager, 1, 1, false, w, h, n), 215);
    EXPECT_EQ(c.CCSetBinnedSubFrame(0, CCD::Imager, 0, 0, 99, 99), 215);
    EXPECT_EQ(queried<SubframeInterface>(idle, SubframeInterface_Name)
                  ->CCSetBinnedSubFrame3(0, CCD::Imager, 0, 0, 100, 100),
              215);
    EXPECT_EQ(c.CCStartExposure(0, CCD::Imager, 0.01, false, 1, false), 215);
    EXPECT_EQ(c.CCIsExposureComplete(0, CCD::Imager, flag, status), 215);
    EXPECT_EQ(c.CCEndExposure(0, CCD::Imager, true, false), 215);
    std::vector<unsigned char> buffer(64);
    EXPECT_EQ(c.CCReadoutImage(0, CCD::Imager, 4, 4, 8, buffer.data()), 215);
    EXPECT_EQ(c.CCRegulateTemp(true, -10), 215);
    EXPECT_EQ(c.CCQueryTemperature(d1, d2, nullptr, 0, flag, d1), 215);
    EXPECT_EQ(c.CCActivateRelays(1000, 0, 0, 0, false, false, false), 215);
    EXPECT_EQ(c.CCSetFan(true), 215);
    EXPECT_EQ(c.pathTo_rm_FitsOnDisk(nullptr, 0), 215);
    // Preset to true, the answer expected to stand after the refused call.
    bool shutter = true;
    EXPECT_EQ(queried<NoShutterInterface>(idle, NoShutterInterface_Name)->CCHasShutter(shutter), 215);
    EXPECT_TRUE(shutter);
    // The pixel size reports its own code, 200, where the camera calls above answer 215.
    EXPECT_EQ(queried<PixelSizeInterface>(idle, PixelSizeInterface_Name)->PixelSize1x1InMicrons(0, 0, d1, d2),
              200);
    EXPECT_EQ(d1, 0);
    // A few questions succeed even without a link. The -1 shows that the count is really written,
    // and the answer is one bin rather than none.
    int count = -1;
    EXPECT_EQ(c.CCGetNumBins(0, CCD::Imager, count), 0);
    EXPECT_EQ(count, 1);
    HostString text;
    EXPECT_EQ(c.deviceInfoNameLong(text), 0);
    EXPECT_EQ(text.str(), "");
    // Unlinking an instance that was never linked succeeds, and must not disturb the owner's link:
    // the SDK reads below still go to the owner's camera.
    EXPECT_EQ(c.CCDisconnect(false), 0);

    int x = 0, y = 0;
    EXPECT_EQ(VRSGetImageSize(id, &w, &h), VRS_OK);
    EXPECT_EQ(VRSGetImageStartPos(id, &x, &y), VRS_OK);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({8, 4, 64, 32}));
    int bin = 0;
    EXPECT_EQ(VRSGetImageBin(id, &bin), VRS_OK);
    EXPECT_EQ(bin, 2);
}

// Before any link there are no readout choices and no key values, and both are
// told as such rather than as a sentinel.
TEST_F(DriverLink, BeforeTheFirstLinkThereAreNoChoicesAndNoKeyValues) {
    // A camera is on the bus but not linked, so the empty answers below come from the missing link
    // and not from a missing camera.
    plug(kMono);
    DriverSession& d = driver();
    int count = -1;
    auto* ext = queried<CameraDependentSettingInterface>(d, CameraDependentSettingInterface_Name);
    EXPECT_EQ(ext->CCGetExtendedValueCount(0, CCD::Imager, count), 0);
    EXPECT_EQ(count, 0);
    auto* keys = queried<AddFITSKeyInterface>(d, AddFITSKeyInterface_Name);
    // Index 1 is left out, as it is in FitsKeysOfAColourCamera. The key is named even without a
    // value, and the -1 must be replaced by 0, so the host never receives the wrapper's sentinel
    // as a number.
    for (int i : {0, 2, 3, 4, 5}) {
        HostString key, comment;
        int value = -1;
        EXPECT_EQ(keys->valueForIntegerField(i, key, comment, value), 0) << i;
        EXPECT_FALSE(key.str().empty()) << i;
        EXPECT_EQ(comment.str(), "not available") << i;
        EXPECT_EQ(value, 0) << i;
    }
    for (int i = 0; i < 4; ++i) {
        HostString key, comment, value;
        EXPECT_EQ(keys->valueForStringField(i, key, comment, value), 0) << i;
        EXPECT_EQ(comment.str(), "not available") << i;
    }
}

TEST_F(DriverLink, LinkingWithoutACameraFailsAndASecondUnlinkDoesNothing) {
    DriverSession& d = driver();
    // Nothing is plugged in this test; 225 is the host's result for PLUGIN_ERR_NO_CAMERA.
    EXPECT_EQ(d.camera().CCEstablishLink(0), 225);
    EXPECT_FALSE(d.camera().isLinked());
    EXPECT_EQ(d.camera().CCDisconnect(false), 0);
    EXPECT_EQ(d.camera().CCDisconnect(false), 0);
    EXPECT_FALSE(stored("Varenstar", "Varenstar_GUID=" + serialFor(kColour, 1)));
}

// A host may make the driver without a settings store: the camera links, works
// and unlinks with its own defaults.
TEST_F(DriverLink, WithoutASettingsStoreTheCameraLinksWithItsDefaults) {
    plug(kColour);
    // Built directly, since the fixture's sessions bring a settings store. Being local to the test
    // body, it is destroyed before the fixture's rig, so the bus outlives it.
    X2Camera x2("Varenstar", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(x2.CCEstablishLink(0), 0);
    EXPECT_TRUE(x2.isLinked());
    // Starts as closed, so a call that wrote nothing could not pass for an open camera. The state
    // is read through the SDK, not from the driver's own flag.
    _VRSCameraState state = VRS_STATE_CLOSED;
    EXPECT_EQ(VRSGetCameraState(idOf(serialFor(kColour, 1)), &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_OPENED);
    EXPECT_EQ(x2.CCDisconnect(false), 0);
    EXPECT_EQ(x2.CCEstablishLink(0), 0) << "and again";
    EXPECT_EQ(x2.CCDisconnect(false), 0);
}

TEST_F(DriverLink, IdentityWhileLinked) {
    plug(kColour);
    DriverSession& d = driver();
    ASSERT_EQ(d.camera().CCEstablishLink(0), 0);
    HostString shortName, longName, model, info, firmware;
    d.camera().deviceInfoNameShort(shortName);
    d.camera().deviceInfoNameLong(longName);
    d.camera().deviceInfoModel(model);
    d.camera().driverInfoDetailedInfo(info);
    d.camera().deviceInfoFirmwareVersion(firmware);
    EXPECT_EQ(shortName.str(), "Merrow 455C PRO");
    EXPECT_EQ(model.str(), "Merrow 455C PRO");
    // TwoInstancesKeepToTheirOwnCameras cuts the serial out of this text, from the first opening
    // bracket to the last character, so a change of this form breaks that test too.
    EXPECT_EQ(longName.str(), "Merrow 455C PRO (" + serialFor(kColour, 1) + ")");
    EXPECT_EQ(info.str(), "Varenstar camera X2 plugin by Arvelle");
    // rfind with position 0 can match only at the start, so this is a prefix test. The leading
    // blank belongs to the text, and the version after it is left open.
    EXPECT_EQ(firmware.str().rfind(" API V", 0), 0u) << firmware.str();
    EXPECT_TRUE(stored("Varenstar", "Varenstar_GUID=" + serialFor(kColour, 1)));
    double x = 0, y = 0;
    EXPECT_EQ(queried<PixelSizeInterface>(d, PixelSizeInterface_Name)->PixelSize1x1InMicrons(0, 0, x, y), 0);
    // The tolerance leaves room for a value that passed through a float, whose rounding near 3.76
    // is at most about 1.2e-7.
    EXPECT_NEAR(x, 3.76, 1e-6);
    unsigned long range = 0;
    EXPECT_EQ(d.camera().CCGetFullDynamicRange(0, CCD::Imager, range), 0);
    EXPECT_EQ(range, 65536u);
}

// A stored camera that is gone: the link takes the first attached camera, with that
// camera's own section, and a key missing from it takes that camera's default,
// never the value another camera left behind.
TEST_F(DriverLink, AFallbackCameraGetsItsOwnSettingsAndItsOwnDefaults) {
    plug(kColour, 1);
    const std::string first = serialFor(kColour, 1);
    {
        // The inner block closes the stream, so the file is complete on disk before driver() makes
        // the instance that reads it.
        std::ofstream ini(settingsFile);
        ini << "[Varenstar]\nVarenstar_GUID=GONE\n\n[GONE]\nGain=300\nOffset=77\n\n[" << first
            << "]\nGain=150\n";
    }
    DriverSession& d = driver();
    ASSERT_EQ(d.camera().CCEstablishLink(0), 0);
    const int id = idOf(first);
    // 150 comes from the attached camera's section; 300 would mean that the section of the absent
    // camera was used.
    EXPECT_EQ(configInt(id, VRS_GAIN), 150);
    int g[4] = {}, o[4] = {};
    ASSERT_EQ(VRSGetGainsAndOffsets(id, &g[0], &g[1], &g[2], &g[3], &o[0], &o[1], &o[2], &o[3]), VRS_OK);
    // If the preset's offset happened to be 77, the next check could not tell the camera's default
    // from the absent camera's stored value. Index 1 is the high-conversion-gain preset in both
    // arrays.
    ASSERT_NE(o[1], 77);
    EXPECT_EQ(configInt(id, VRS_OFFSET), o[1])
        << "the camera's own offset of its high-conversion-gain preset";
    // The link replaces GONE by the camera it actually took, so the stored choice follows the
    // fallback.
    EXPECT_TRUE(stored("Varenstar", "Varenstar_GUID=" + first));
}

// One instance links camera A, whose section holds an offset, then, chosen in the
// selection dialog, camera B, whose section holds a gain only: B gets its own
// default offset, not the one A left in the wrapper.
TEST_F(DriverLink, ASecondCameraTakesItsOwnDefaultsNotTheFirstCamerasValues) {
    plug(kColour, 1);
    plug(kColour, 2);
    const std::string a = serialFor(kColour, 1), b = serialFor(kColour, 2);
    {
        std::ofstream ini(settingsFile);
        ini << "[Varenstar]\nVarenstar_GUID=" << a << "\n\n[" << a << "]\nGain=300\nOffset=77\n\n[" << b
            << "]\nGain=150\n";
    }
    DriverSession& d = driver();
    ASSERT_EQ(d.camera().CCEstablishLink(0), 0);
    // Proves that A's stored offset was really taken up; without that, the check on B at the end
    // would show nothing about values left behind.
    EXPECT_EQ(configInt(idOf(a), VRS_OFFSET), 77);
    ASSERT_EQ(d.camera().CCDisconnect(false), 0);

    // The dialog is driven by row number, and the test takes the combo box to list cameras in the
    // SDK's order. B's place is therefore looked up by serial instead of assumed from the order of
    // plugging.
    int indexOfB = -1;
    for (int i = 0, n = VRSGetCameraCount(); i < n; ++i) {
        _VRSCameraProperties p{};
        ASSERT_EQ(VRSGetCameraProperties(i, &p), VRS_OK);
        // strnlen bounds the read to the array, as a serial that fills it would have no
        // terminating zero.
        if (std::string(p.serialNumber, strnlen(p.serialNumber, sizeof p.serialNumber)) == b) indexOfB = i;
    }
    ASSERT_GE(indexOfB, 0);
    DialogPlan pick;
    pick.edits = {{"comboBox", indexOfB}};
    pick.pressOk = true;
    ASSERT_EQ(runDialog(d, pick), 0);
    ASSERT_EQ(d.camera().CCEstablishLink(0), 0);
    const int id = idOf(b);
    // Shows that the same instance now works on B with B's section: A's gain was 300.
    EXPECT_EQ(configInt(id, VRS_GAIN), 150);
    int g[4] = {}, o[4] = {};
    ASSERT_EQ(VRSGetGainsAndOffsets(id, &g[0], &g[1], &g[2], &g[3], &o[0], &o[1], &o[2], &o[3]), VRS_OK);
    EXPECT_EQ(configInt(id, VRS_OFFSET), o[1]) << "B's own offset of its high-conversion-gain preset";
}

}  // namespace
}  // namespace vrs::test
