// Both dialogs built by QUiLoader from the .ui files, driven through the exchange
// interface as a person would: what they show, what their check boxes do, and
// what OK and Cancel leave in the camera and in the settings file.
#include <QComboBox>
#include <QLabel>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "x2/X2PlugInEntry.h"

#include "DriverFixture.h"

namespace vrs::test {
namespace {

// What a script saw of the dialog, by control name.
struct Seen {
    // Keys are the control's name for what the dialog showed on opening, and "after " plus the
    // name for what it showed once the edits ran. Reading a key that was never recorded inserts
    // false, so a check for a disabled control means something only if its name was given to
    // look().
    std::map<std::string, bool> enabled;
    // Filled for names that belong to a QLabel; other names leave no entry and read back as an
    // empty string.
    std::map<std::string, std::string> text;
    std::map<std::string, int> value;
    std::vector<std::string> entries;
    // Row current when the script began, before the edits; -1 if there was no comboBox.
    int selected = -1;
};

// Builds the script that stands in for the person: record the named controls and the combo box,
// run the edits, record the afterAct names, then press OK or Cancel. The lists and the edits are
// copied into the script, but seen is held by reference and must outlive the run.
DialogScript look(Seen& seen, std::vector<std::string> names,
                  std::function<void(X2GUIExchangeInterface&)> act, bool ok,
                  std::vector<std::string> afterAct = {}) {
    return [&seen, names, act, ok, afterAct](QDialog& dialog, X2GUIExchangeInterface& dx) {
        const auto record = [&](const std::string& n, const std::string& prefix) {
            seen.enabled[prefix + n] = dx.isEnabled(n.c_str());
            if (auto* label = dialog.findChild<QLabel*>(QString::fromStdString(n)))
                seen.text[prefix + n] = label->text().toStdString();
            int v = 0;
            if (dx.propertyInt(n.c_str(), "value", v)) seen.value[prefix + n] = v;
            for (const char* bound : {"minimum", "maximum"})
                if (dx.propertyInt(n.c_str(), bound, v)) seen.value[prefix + n + "." + bound] = v;
        };
        // Recorded before the edits, so an edit may itself read seen, as the cancelled selection
        // does to pick the other row.
        for (const auto& n : names) record(n, "");
        if (auto* box = dialog.findChild<QComboBox*>("comboBox")) {
            for (int i = 0; i < box->count(); ++i) seen.entries.push_back(box->itemText(i).toStdString());
            seen.selected = box->currentIndex();
        }
        // An empty std::function throws when called, and tests without edits pass {}.
        if (act) act(dx);
        for (const auto& n : afterAct) record(n, "after ");
        if (ok)
            dialog.accept();
        else
            dialog.reject();
    };
}

class DriverDialog : public DriverTest {
  protected:
    // Plugs in the first camera of this product, notes its ID and links the default driver to it.
    // A failed assertion here returns from linkTo alone, and the test body carries on.
    void linkTo(uint16_t pid) {
        cam = &plug(pid);
        id = idOf(serialFor(pid, 1));
        ASSERT_EQ(driver().camera().CCEstablishLink(0), 0);
    }
    int id = -1;
    RigCamera* cam = nullptr;
};

TEST_F(DriverDialog, TheSettingsDialogShowsTheCamerasControls) {
    linkTo(kColour);
    _VRSConfigAttributes gain{};
    ASSERT_EQ(VRSGetConfigAttributesByConfigID(id, VRS_GAIN, &gain), VRS_OK);
    // The call fills four gains and four offsets in a fixed order: index 2 of the gains is the
    // unity gain and index 3 of the offsets the one at lowest read noise, the two that the labels
    // below show.
    int g[4] = {}, o[4] = {};
    ASSERT_EQ(VRSGetGainsAndOffsets(id, &g[0], &g[1], &g[2], &g[3], &o[0], &o[1], &o[2], &o[3]), VRS_OK);

    Seen seen;
    ASSERT_EQ(runDialog(driver(), look(seen,
                                       {"Gain", "gainRange", "WB_R", "checkBox_2", "USBMode", "UnityGain",
                                        "offsetLowestReadNoise", "SensorMode", "SpeedMode"},
                                       {}, false)),
              0);
    const std::string range =
        std::to_string(gain.minValue.intValue) + " to " + std::to_string(gain.maxValue.intValue);
    EXPECT_EQ(seen.text["gainRange"], range);
    EXPECT_EQ(seen.value["Gain"], configInt(id, VRS_GAIN));
    EXPECT_EQ(seen.value["Gain.maximum"], gain.maxValue.intValue);
    EXPECT_TRUE(seen.enabled["WB_R"]);
    EXPECT_TRUE(seen.enabled["checkBox_2"]);
    EXPECT_NE(seen.text["USBMode"].find("USB 3.0"), std::string::npos) << seen.text["USBMode"];
    EXPECT_EQ(seen.text["UnityGain"], "Unity Gain : " + std::to_string(g[2]));
    EXPECT_EQ(seen.text["offsetLowestReadNoise"], "Offset at lowest read noise  : " + std::to_string(o[3]));
    EXPECT_TRUE(seen.enabled["SensorMode"]);
    EXPECT_TRUE(driver().camera().isLinked());
}

// Edits, a check-box event, then OK: the values reach the camera and the camera's
// section, and the next link of a new instance brings them back.
TEST_F(DriverDialog, OkStoresWhatTheCameraTookAndTheNextLinkRestoresIt) {
    linkTo(kColour);
    const std::string serial = serialFor(kColour, 1);
    Seen seen;
    const auto edit = [](X2GUIExchangeInterface& dx) {
        dx.setPropertyInt("Gain", "value", 200);
        dx.setPropertyInt("Offset", "value", 31);
        dx.setCurrentIndex("Flip", 1);
        dx.setChecked("checkBox_2", true);  // the host delivers on_checkBox_2_stateChanged
        dx.setChecked("checkBox", true);
    };
    // OK returns 0 when the camera took the values; the three names are recorded after the ticks
    // and before OK.
    ASSERT_EQ(runDialog(driver(), look(seen, {}, edit, true, {"WB_R", "WB_G", "Gain"})), 0);
    EXPECT_FALSE(seen.enabled["after WB_R"]) << "automatic red balance disables its box";
    EXPECT_TRUE(seen.enabled["after WB_G"]);
    EXPECT_FALSE(seen.enabled["after Gain"]);
    EXPECT_TRUE(driver().camera().isLinked());

    // Disabling the box did not withhold its number: the 200 entered before the tick still reaches
    // the camera.
    EXPECT_EQ(configInt(id, VRS_GAIN), 200);
    EXPECT_EQ(configInt(id, VRS_OFFSET), 31);
    _VRSConfigValue v{};
    _VRSBool isAuto = VRS_FALSE;
    ASSERT_EQ(VRSGetConfig(id, VRS_WB_R, &v, &isAuto), VRS_OK);
    EXPECT_EQ(isAuto, VRS_TRUE);
    for (const char* line : {"Gain=200", "Offset=31", "Flip=1", "WB_R_Auto=1", "WB_G_Auto=0"})
        EXPECT_TRUE(stored(serial, line)) << line << " in\n" << iniText();

    // The readout list's user entry follows the new gain.
    HostString label;
    // Index 4 is the last of the five choices, the one that shows the user's gain instead of a
    // preset.
    queried<CameraDependentSettingInterface>(driver(), CameraDependentSettingInterface_Name)
        ->CCGetExtendedValueName(0, CCD::Imager, 4, label);
    EXPECT_EQ(label.str(), "User value (200)");

    // The old instance is destroyed as well as unlinked, so the new one has the settings file to
    // go by and not values kept in memory. References obtained from driver() are dead after the
    // clear.
    driver().camera().CCDisconnect(false);
    drivers.clear();
    DriverSession& again = newDriver();
    ASSERT_EQ(again.camera().CCEstablishLink(0), 0);
    EXPECT_EQ(configInt(id, VRS_GAIN), 200);
    EXPECT_EQ(configInt(id, VRS_OFFSET), 31);
    ASSERT_EQ(VRSGetConfig(id, VRS_FLIP_HORI, &v, nullptr), VRS_OK);
    EXPECT_EQ(v.boolValue, VRS_TRUE);
}

// A camera that refuses what OK sends (it left the bus while the dialog was open)
// unlinks the driver, and the unlink closes the camera: no open camera stays behind
// with its cooling thread.
TEST_F(DriverDialog, OkRefusedByTheCameraUnlinksAndClosesIt) {
    linkTo(kColour);
    Seen seen;
    const int result =
        runDialog(driver(), look(
                                seen, {}, [this](X2GUIExchangeInterface&) { rig.unplug(*cam); }, true));
    // 206 is the host's command error; the refusal comes back as the result of the settings
    // request itself.
    EXPECT_EQ(result, 206);
    EXPECT_FALSE(driver().camera().isLinked());
    // Starts as opened, so the check below passes only if the call really wrote the closed state.
    _VRSCameraState state = VRS_STATE_OPENED;
    EXPECT_EQ(VRSGetCameraState(id, &state), VRS_OK) << "an open camera that left the bus";
    EXPECT_EQ(state, VRS_STATE_CLOSED);
    EXPECT_EQ(iniText().find("Gain="), std::string::npos) << "nothing the camera refused is stored\n"
                                                          << iniText();
}

TEST_F(DriverDialog, CancelStoresNothingAndChangesNothing) {
    linkTo(kColour);
    const int64_t gain = configInt(id, VRS_GAIN);
    Seen seen;
    ASSERT_EQ(
        runDialog(driver(),
                  look(
                      seen, {}, [](X2GUIExchangeInterface& dx) { dx.setPropertyInt("Gain", "value", 333); },
                      false)),
        0);
    EXPECT_EQ(configInt(id, VRS_GAIN), gain);
    EXPECT_EQ(iniText().find("Gain="), std::string::npos) << iniText();
    EXPECT_TRUE(driver().camera().isLinked());
}

// A monochrome camera lacks the balance and the colour-to-mono binning: those
// controls are disabled, nothing of them is stored, and OK keeps the link.
TEST_F(DriverDialog, OkOnAMonochromeCameraStoresNoBalanceAndKeepsTheLink) {
    linkTo(kMono);
    Seen seen;
    // No edits: OK alone sends what the dialog holds, so a control the camera lacks must be
    // skipped, not sent and refused, for the result to be 0.
    ASSERT_EQ(runDialog(driver(), look(seen, {"WB_R", "checkBox_2", "WB_G", "WB_B", "RwbRange", "checkBox_5"},
                                       {}, true)),
              0);
    for (const char* n : {"WB_R", "checkBox_2", "WB_G", "WB_B", "checkBox_5"})
        EXPECT_FALSE(seen.enabled[n]) << n;
    EXPECT_EQ(seen.text["RwbRange"], "");
    EXPECT_TRUE(driver().camera().isLinked());
    const std::string serial = serialFor(kMono, 1);
    EXPECT_TRUE(stored(serial, "Gain=" + std::to_string(configInt(id, VRS_GAIN))));
    // "WB_R=" does not match "WB_R_Auto=", so the flag has its own entry.
    for (const char* key : {"WB_R=", "WB_G=", "WB_B=", "WB_R_Auto", "PixelMonoBin"})
        EXPECT_EQ(iniText().find(key), std::string::npos) << key << " in\n" << iniText();
}

// Hardware binning on a colour camera: the binning mode and the mono binning are
// disabled at opening; unticking hardware binning gives the mode back, only.
TEST_F(DriverDialog, HardwareBinningDisablesTheSoftwareBinningChoices) {
    linkTo(kColour);
    ASSERT_EQ(VRSSetConfig_M(id, VRS_HARDWARE_BIN, 1, VRS_FALSE), VRS_OK);
    Seen seen;
    // checkBox_6 is hardware binning and checkBox_5 the mono binning. The untick takes effect
    // within the open dialog, so the Cancel at the end does not matter to the second recording.
    ASSERT_EQ(runDialog(driver(), look(seen, {"checkBox_6", "PixelBinMode", "checkBox_5"},
                                       [](X2GUIExchangeInterface& dx) { dx.setChecked("checkBox_6", false); },
                                       false, {"PixelBinMode", "checkBox_5"})),
              0);
    EXPECT_TRUE(seen.enabled["checkBox_6"]);
    EXPECT_FALSE(seen.enabled["PixelBinMode"]);
    EXPECT_FALSE(seen.enabled["checkBox_5"]);
    EXPECT_TRUE(seen.enabled["after PixelBinMode"]);
    EXPECT_FALSE(seen.enabled["after checkBox_5"]);
}

// With no link, the same settings request brings up the camera selection. The second listed camera
// is stored and the first is then chosen, so a preselected row of 1 cannot come from a default of
// 0, and the stored serial has to change.
TEST_F(DriverDialog, TheSelectionDialogListsTheCamerasAndStoresTheChoice) {
    plug(kColour, 1);
    plug(kColour, 2);
    std::vector<std::string> listed;  // serials in the SDK's listing order
    for (int i = 0, n = VRSGetCameraCount(); i < n; ++i) {
        _VRSCameraProperties p{};
        ASSERT_EQ(VRSGetCameraProperties(i, &p), VRS_OK);
        // The serial may fill its array with no terminating zero, so its length is bounded by the
        // array size.
        listed.emplace_back(p.serialNumber, strnlen(p.serialNumber, sizeof p.serialNumber));
    }
    ASSERT_EQ(listed.size(), 2u);
    {
        // The inner scope closes and flushes the file before the driver is made and reads it.
        std::ofstream ini(settingsFile);
        ini << "[Varenstar]\nVarenstar_GUID=" << listed[1] << "\n";
    }
    Seen seen;
    ASSERT_EQ(
        runDialog(driver(),
                  look(
                      seen, {}, [](X2GUIExchangeInterface& dx) { dx.setCurrentIndex("comboBox", 0); }, true)),
        0);
    EXPECT_EQ(seen.entries, (std::vector<std::string>{"Merrow 455C PRO [" + listed[0] + "]",
                                                      "Merrow 455C PRO [" + listed[1] + "]"}));
    EXPECT_EQ(seen.selected, 1) << "the stored camera";
    EXPECT_TRUE(stored("Varenstar", "Varenstar_GUID=" + listed[0])) << iniText();
    ASSERT_EQ(driver().camera().CCEstablishLink(0), 0);
    HostString name;
    driver().camera().deviceInfoNameLong(name);
    EXPECT_EQ(name.str(), "Merrow 455C PRO (" + listed[0] + ")");
}

TEST_F(DriverDialog, CancellingTheSelectionKeepsTheStoredCamera) {
    plug(kColour, 1);
    plug(kColour, 2);
    const std::string second = serialFor(kColour, 2);
    {
        std::ofstream ini(settingsFile);
        ini << "[Varenstar]\nVarenstar_GUID=" << second << "\n";
    }
    Seen seen;
    ASSERT_EQ(runDialog(driver(), look(
                                      seen, {},
                                      [&](X2GUIExchangeInterface& dx) {
                                          // With two rows, 1 minus the current row is the other
                                          // one: 1 gives 0 and 0 gives 1. The current row was
                                          // recorded just before this edit runs.
                                          dx.setCurrentIndex("comboBox", 1 - seen.selected);
                                      },
                                      false)),
              0);
    // Two entries prove that the dialog ran and had another camera to move to; otherwise an
    // unchanged file would prove nothing.
    ASSERT_EQ(seen.entries.size(), 2u);
    EXPECT_TRUE(stored("Varenstar", "Varenstar_GUID=" + second)) << iniText();
    ASSERT_EQ(driver().camera().CCEstablishLink(0), 0);
    HostString name;
    driver().camera().deviceInfoNameLong(name);
    EXPECT_EQ(name.str(), "Merrow 455C PRO (" + second + ")");
}

TEST_F(DriverDialog, WithoutACameraTheSelectionStoresNothing) {
    Seen seen;
    ASSERT_EQ(runDialog(driver(), look(seen, {}, {}, true)), 0);
    // With nothing attached the list shows one placeholder row, which is current when OK is
    // pressed and must not be stored as a serial.
    EXPECT_EQ(seen.entries, (std::vector<std::string>{"No Camera found"}));
    EXPECT_EQ(seen.selected, 0);
    EXPECT_EQ(iniText().find("Varenstar_GUID"), std::string::npos) << iniText();
}

TEST_F(DriverDialog, AMissingDialogFileIsTheLoadResultAndKeepsTheLink) {
    plug(kColour);
    HostServices services;
    services.settingsFile = QString::fromStdString(settingsFile);
    services.uiSearchPath = QStringList{QString::fromStdString(scratch.file("no-ui-here"))};
    // Built by hand because newDriver() points at the real dialogs. As a local it is destroyed
    // before the fixture's rig.
    DriverSession d(&sbPlugInFactory2, services);
    Seen seen;
    d.facade().setDialogScript(look(seen, {}, {}, true));
    EXPECT_EQ(
        d.query<ModalSettingsDialogInterface>(ModalSettingsDialogInterface_Name)->execModalSettingsDialog(),
        UiDialogService::kFileNotFound);
    // The selection dialog lists at least its placeholder, so a script that ran would have left an
    // entry.
    EXPECT_TRUE(seen.entries.empty()) << "no dialog ran";

    // Linked, the settings dialog's missing file is told the same way, and the link stays.
    ASSERT_EQ(d.camera().CCEstablishLink(0), 0);
    EXPECT_EQ(
        d.query<ModalSettingsDialogInterface>(ModalSettingsDialogInterface_Name)->execModalSettingsDialog(),
        UiDialogService::kFileNotFound);
    EXPECT_TRUE(d.camera().isLinked());
}

}  // namespace
}  // namespace vrs::test
