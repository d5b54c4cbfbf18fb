// The camera settings dialog and the camera selection dialog. The dialogs run
// without the host mutex, so that the control events the host delivers meanwhile
// can take it; filling and applying hold it.
#include <string>

#include "StoredSettings.h"
#include "X2Camera.h"
#include "x2/X2ModalUIUtil.h"
#include "x2/X2MutexLocker.h"

namespace {

constexpr const char* kSettingsUi = "VarenstarCamera.ui";
constexpr const char* kSelectUi = "VarenstarCamSelect.ui";
constexpr int kCameraDeviceType = static_cast<int>(DeviceType::Camera);
// Values of dialogKind, by which uiEvent() decides which handler gets an event. Each dialog
// function sets its own just before exec().
constexpr int kSettingsDialog = 1;
constexpr int kSelectDialog = 0;

constexpr const char* kUsb3Text =
    "<html><head/><body><p><span style=\" color:#00FF00;\">USB 3.0</span></p></body></html>";
constexpr const char* kUsb2Text =
    "<html><head/><body><p><span style=\" color:#FF0000;\">USB 2.0</span></p></body></html>";

// Ties together what belongs to one white balance channel: the number box, its range label, the
// tick box for automatic mode, and the two keys under which value and mode are stored.
struct WbControl {
    const char* box;
    const char* range;
    const char* automatic;
    const char* key;
    const char* autoKey;
};
// The order red, green, blue is shared with kWbGet, kWbSet and present.wb, which are read with the
// same index. Moving a row here alone would send one channel's value to another.
constexpr WbControl kWb[] = {
    {"WB_R", "RwbRange", "checkBox_2", "WB_R", "WB_R_Auto"},
    {"WB_G", "GwbRange", "checkBox_3", "WB_G", "WB_G_Auto"},
    {"WB_B", "BwbRange", "checkBox_4", "WB_B", "WB_B_Auto"},
};

// Fills an integer box and its range label; a control the camera lacks disables both.
bool fillIntBox(X2GUIExchangeInterface& dx, const char* box, const char* range, int result, long min,
                long max, long value) {
    if (result == VALUE_NOT_AVAILABLE) {
        dx.setEnabled(box, false);
        if (range) dx.setText(range, "");
        return false;
    }
    // The limits go in before the value: a Qt spin box cuts a value to its current limits, so 200
    // set while the maximum is still 99 would show as 99.
    dx.setPropertyInt(box, "minimum", static_cast<int>(min));
    dx.setPropertyInt(box, "maximum", static_cast<int>(max));
    dx.setPropertyInt(box, "value", static_cast<int>(value));
    // Limits of 0 and 100 read "0 to 100". The label is optional; the lens heater box has none.
    if (range) dx.setText(range, (std::to_string(min) + " to " + std::to_string(max)).c_str());
    return true;
}

// Starts from 0, which is what the caller gets if propertyInt() writes nothing.
int boxValue(X2GUIExchangeInterface& dx, const char* box) {
    int value = 0;
    dx.propertyInt(box, "value", value);
    return value;
}

}  // namespace

// One host command serves two dialogs: unlinked it offers the choice of camera, linked the
// controls of the connected one. Both functions lock for themselves, so the mutex is not held when
// they are called.
int X2Camera::execModalSettingsDialog() {
    if (!linked) return doSelectCamDialog();
    const int result = doVarenstarCAmFeatureConfig();
    // The dialog service's own results go back as they are; a camera that refused a
    // setting is unlinked, and unlinking disconnects it.
    if (result >= 0) return result;
    // A negative result can only be dealt with here, after the dialog function has returned and
    // released its own lock; unlink() needs the mutex held.
    X2MutexLocker lock(mutex.get());
    unlink();
    return pluginErrorToTsxError(result);
}

void X2Camera::uiEvent(X2GUIExchangeInterface* exchange, const char* event) {
    if (!exchange || !event) return;
    X2MutexLocker lock(mutex.get());
    switch (dialogKind.load()) {
        case kSelectDialog:
            doSelectCamEvent(exchange, event);
            break;
        case kSettingsDialog:
            doSettingsCamEvent(exchange, event);
            break;
        default:
            break;
    }
}

void X2Camera::doSelectCamEvent(X2GUIExchangeInterface* /*exchange*/, const char* /*event*/) {}

int X2Camera::doSelectCamDialog() {
    X2GUIEventInterface* events = nullptr;
    // queryAbstraction() takes the mutex itself, so it is called before this function locks. The
    // pointer starts as null because an unknown name would leave it unwritten.
    queryAbstraction(X2GUIEventInterface_Name, reinterpret_cast<void**>(&events));
    X2ModalUIUtil uiUtil(events, facade.get());
    X2GUIInterface* ui = uiUtil.X2UI();
    if (!ui) return X2Result::NoBuffer;
    if (const int loaded = ui->loadUserInterface(kSelectUi, kCameraDeviceType, instanceIndex); loaded != 0)
        return loaded;
    X2GUIExchangeInterface* dx = uiUtil.X2DX();
    if (!dx) return X2Result::NoBuffer;

    {
        X2MutexLocker lock(mutex.get());
        // The list is a member and is not refreshed after exec(): row i of the box is
        // cameraList[i], and the index read back later relies on that.
        camera.listCamera(cameraList);
        if (cameraList.empty()) {
            dx->comboBoxAppendString("comboBox", "No Camera found");
            dx->setCurrentIndex("comboBox", 0);
        } else {
            // Preselects the first entry with the current serial number. With cameras A and B
            // listed and B current, row 1 is selected; if the current camera is not attached, row
            // 0 is, and pressing OK then chooses that one.
            int selected = -1;
            for (size_t i = 0; i < cameraList.size(); ++i) {
                const auto& c = cameraList[i];
                dx->comboBoxAppendString("comboBox", (c.name + " [" + c.serial + "]").c_str());
                if (selected < 0 && c.serial == cameraSerial) selected = static_cast<int>(i);
            }
            if (selected < 0) selected = 0;
            dx->setCurrentIndex("comboBox", selected);
        }
    }

    dialogKind = kSelectDialog;
    bool pressedOK = false;
    const int run = ui->exec(pressedOK);
    // A dialog that failed or was cancelled leaves the choice and the store as they were.
    if (run != 0 || !pressedOK) return run;

    X2MutexLocker lock(mutex.get());
    const int index = dx->currentIndex("comboBox");
    // Also covers the "No Camera found" row: its index 0 is not below the list's size of 0, so
    // nothing is chosen.
    if (index < 0 || static_cast<size_t>(index) >= cameraList.size()) return run;
    // The choice is only noted here; the next link() looks for this serial number and connects.
    cameraSerial = cameraList[static_cast<size_t>(index)].serial;
    if (iniUtil) StoredSettings::StoreChosenCamera(*iniUtil, cameraSerial);
    loadCameraSettings(cameraSerial);
    return run;
}

int X2Camera::doVarenstarCAmFeatureConfig() {
    X2GUIEventInterface* events = nullptr;
    queryAbstraction(X2GUIEventInterface_Name, reinterpret_cast<void**>(&events));
    X2ModalUIUtil uiUtil(events, facade.get());
    X2GUIInterface* ui = uiUtil.X2UI();
    if (!ui) return X2Result::NoBuffer;
    if (const int loaded = ui->loadUserInterface(kSettingsUi, kCameraDeviceType, instanceIndex); loaded != 0)
        return loaded;
    X2GUIExchangeInterface* dx = uiUtil.X2DX();
    if (!dx) return X2Result::NoBuffer;

    // Notes which controls the camera turned out to have while the dialog was filled. It outlives
    // exec() so that applySettingsDialog() does not send the contents of a box that was never
    // filled.
    DialogControls present;
    {
        X2MutexLocker lock(mutex.get());
        fillSettingsDialog(*dx, present);
    }

    dialogKind = kSettingsDialog;
    bool pressedOK = false;
    const int run = ui->exec(pressedOK);
    if (run != 0 || !pressedOK) return run;

    X2MutexLocker lock(mutex.get());
    // The camera may have been unlinked by another thread while the dialog was open.
    if (!linked) return 0;
    return applySettingsDialog(*dx, present);
}

// Shows the camera's present values and records in present which controls exist. The caller must
// hold the mutex.
void X2Camera::fillSettingsDialog(X2GUIExchangeInterface& dx, DialogControls& present) {
    // applySettingsDialog() stores under this serial number, so it is read from the camera itself.
    camera.getCameraSerial(cameraSerial);
    // execModalSettingsDialog() checks the link without the lock, so the camera can be gone by
    // now. The controls are then disabled and present is not touched.
    if (!linked) {
        for (const char* name :
             {"Gain", "Offset", "WB_R", "checkBox_2", "WB_G", "checkBox_3", "WB_B", "checkBox_4", "Flip",
              "SpeedMode", "SensorMode", "USBBandwidth", "checkBox_6", "LensHeaterPower"}) {
            if (std::string(name) == "SensorMode") dx.invokeMethod(name, "clear");
            dx.setEnabled(name, false);
        }
        for (const char* label :
             {"gainRange", "offsetRange", "RwbRange", "GwbRange", "BwbRange", "UsbBandwidthRange", "USBMode"})
            dx.setText(label, "");
        return;
    }

    long min = 0, max = 0, value = 0;
    int result = camera.getGain(min, max, value);
    present.gain = fillIntBox(dx, "Gain", "gainRange", result, min, max, value);
    result = camera.getOffset(min, max, value);
    present.offset = fillIntBox(dx, "Offset", "offsetRange", result, min, max, value);

    using WbGetter = int (CVarenstar::*)(long&, long&, long&, bool&);
    constexpr WbGetter kWbGet[] = {&CVarenstar::getWB_R, &CVarenstar::getWB_G, &CVarenstar::getWB_B};
    for (int i = 0; i < 3; ++i) {
        bool automatic = false;
        result = (camera.*kWbGet[i])(min, max, value, automatic);
        present.wb[i] = fillIntBox(dx, kWb[i].box, kWb[i].range, result, min, max, value);
        // fillIntBox() has disabled only the number box of a missing channel, so its tick box
        // follows here. In automatic mode it is the other way round: the number box is disabled
        // but the tick box stays usable, as it is the way back to a manual value.
        if (!present.wb[i]) {
            dx.setEnabled(kWb[i].automatic, false);
        } else if (automatic) {
            dx.setEnabled(kWb[i].box, false);
            dx.setChecked(kWb[i].automatic, true);
        }
    }

    // Any result other than 0 counts as no flip control, whereas fillIntBox() looks for
    // VALUE_NOT_AVAILABLE alone. The flip value doubles as the row number, and
    // applySettingsDialog() sends the row back as the value.
    if (camera.getFlip(min, max, value) != 0) {
        dx.setEnabled("Flip", false);
    } else {
        present.flip = true;
        dx.setCurrentIndex("Flip", static_cast<int>(value));
    }

    // Rows already in the box would shift the index that is later passed to setSensorMode().
    dx.invokeMethod("SensorMode", "clear");
    std::vector<std::string> modes;
    int currentMode = -1;
    if (camera.getSensorModeList(modes, currentMode) == VALUE_NOT_AVAILABLE || modes.empty()) {
        dx.setEnabled("SensorMode", false);
    } else {
        present.sensorMode = true;
        for (const auto& m : modes) dx.comboBoxAppendString("SensorMode", m.c_str());
        dx.setCurrentIndex("SensorMode", currentMode);
    }

    result = camera.getUSBBandwidth(min, max, value);
    present.usbBandwidth = fillIntBox(dx, "USBBandwidth", "UsbBandwidthRange", result, min, max, value);

    const bool hardwareBinAvailable = camera.isHardwareBinAvailable();
    bool hardwareBinOn = false;
    // The state is asked for only where hardware binning exists, and a failed query counts as off.
    if (hardwareBinAvailable && camera.getHardwareBinOn(hardwareBinOn) != 0) hardwareBinOn = false;
    dx.setEnabled("checkBox_6", hardwareBinAvailable);
    if (hardwareBinAvailable) dx.setChecked("checkBox_6", hardwareBinOn);

    bool sum = false;
    if (camera.getPixelBinMode(sum) == VALUE_NOT_AVAILABLE) {
        dx.setEnabled("PixelBinMode", false);
    } else {
        present.pixelBinMode = true;
        // Row 0 means sum and row 1 the other mode. The row number is also what gets stored, so
        // sum is kept as 0.
        dx.setCurrentIndex("PixelBinMode", sum ? 0 : 1);
    }
    // Comes after the box has been filled so that it has the last word: while the camera bins in
    // hardware the mode is shown but cannot be changed.
    if (hardwareBinAvailable && hardwareBinOn) dx.setEnabled("PixelBinMode", false);

    const bool colour = camera.isCameraColor();
    // The mono bin tick box is locked for a camera without colour as soon as it offers hardware
    // binning, on or off, and for a colour camera only while hardware binning is on.
    // present.monoBin still records that the control exists; applySettingsDialog() also checks
    // that the tick box is enabled.
    if ((!colour && hardwareBinAvailable) || (colour && hardwareBinOn)) {
        dx.setEnabled("checkBox_5", false);
        bool ignored = false;
        present.monoBin = camera.getMonoBin(ignored) == 0;
    } else {
        bool monoBin = false;
        if (camera.getMonoBin(monoBin) == VALUE_NOT_AVAILABLE) {
            dx.setEnabled("checkBox_5", false);
        } else {
            present.monoBin = true;
            dx.setChecked("checkBox_5", monoBin);
        }
    }

    result = camera.getLensHeaterPowerPerc(min, max, value);
    // The result is not kept in present, because applySettingsDialog() asks the camera again
    // whether it has a heater.
    fillIntBox(dx, "LensHeaterPower", nullptr, result, min, max, value);

    bool usb3 = false;
    // usb3 starts as false, so USB 2.0 is shown unless the camera reports otherwise.
    camera.isUSB3(usb3);
    dx.setText("USBMode", usb3 ? kUsb3Text : kUsb2Text);

    int hdr = 0, hcg = 0, unity = 0, lowest = 0, offHdr = 0, offHcg = 0, offUnity = 0, offLowest = 0;
    camera.getAllUsefulValues(hdr, hcg, unity, lowest, offHdr, offHcg, offUnity, offLowest);
    // These figures are for reading only, for example "Unity Gain : 120". They are not read back
    // when the dialog is applied.
    const struct {
        const char* label;
        const char* prefix;
        int value;
    } presets[] = {
        {"HDR_value", "Gain at highest dynamic range : ", hdr},
        {"HCG_value", "Gain at HCG Mode (High Conversion Gain) : ", hcg},
        {"UnityGain", "Unity Gain : ", unity},
        {"gainLowestReadNoise", "Gain at lowest read noise : ", lowest},
        {"offsetHDR", "Offset at highest dynamic range : ", offHdr},
        {"offsetHCG", "Offset at HCG Mode : ", offHcg},
        {"offsetUnity", "Offset at unity gain : ", offUnity},
        {"offsetLowestReadNoise", "Offset at lowest read noise  : ", offLowest},
    };
    for (const auto& p : presets) dx.setText(p.label, (p.prefix + std::to_string(p.value)).c_str());
}

// Sends each value the camera has a control for and stores it when the camera took
// it. A control the camera lacks is neither sent nor stored, and is no failure.
int X2Camera::applySettingsDialog(X2GUIExchangeInterface& dx, const DialogControls& present) {
    // Points into cameraSerial, so that string must not change before the last store() below. The
    // caller holds the mutex throughout.
    const char* section = cameraSerial.c_str();
    const auto store = [&](const char* key, int value) {
        if (iniUtil) iniUtil->writeInt(section, key, value);
    };

    if (present.gain) {
        const int gain = boxValue(dx, "Gain");
        if (camera.setGain(gain) == PLUGIN_OK) store("Gain", gain);
        // Runs whether or not the gain was accepted, so the list that exposures pick from by index
        // is built anew after the attempt.
        camera.rebuildGainList();
    }
    if (present.offset) {
        const int offset = boxValue(dx, "Offset");
        if (camera.setOffset(offset) == PLUGIN_OK) store("Offset", offset);
    }
    using WbSetter = int (CVarenstar::*)(long, bool);
    constexpr WbSetter kWbSet[] = {&CVarenstar::setWB_R, &CVarenstar::setWB_G, &CVarenstar::setWB_B};
    for (int i = 0; i < 3; ++i) {
        // A channel is skipped only when both its widgets are disabled. In automatic mode the
        // number box is disabled but the tick box is not, so the channel is still sent, with the
        // number shown and automatic set to true.
        if (!present.wb[i] || !(dx.isEnabled(kWb[i].box) || dx.isEnabled(kWb[i].automatic))) continue;
        const int value = boxValue(dx, kWb[i].box);
        const bool automatic = dx.isChecked(kWb[i].automatic);
        if ((camera.*kWbSet[i])(value, automatic) == PLUGIN_OK) {
            store(kWb[i].key, value);
            store(kWb[i].autoKey, automatic ? 1 : 0);
        }
    }
    if (present.flip) {
        const int flip = dx.currentIndex("Flip");
        if (camera.setFlip(flip) == PLUGIN_OK) store("Flip", flip);
    }
    // The row index is the camera's own mode number, since the rows were added in the order of its
    // mode list.
    if (present.sensorMode && dx.isEnabled("SensorMode")) {
        const int mode = dx.currentIndex("SensorMode");
        if (camera.setSensorMode(mode) == PLUGIN_OK) store("SensorMode", mode);
    }
    if (present.usbBandwidth) {
        const int bandwidth = boxValue(dx, "USBBandwidth");
        if (camera.setUSBBandwidth(bandwidth) == PLUGIN_OK) store("USBBandwidth", bandwidth);
    }

    int result = 0;
    if (present.pixelBinMode) {
        const int mode = dx.currentIndex("PixelBinMode");
        result = camera.setPixelBinMode(mode == 0);
        if (result == PLUGIN_OK) store("PixelBinMode", mode);
    }
    // Follows what the camera really does, not what was ticked: it starts with the camera's state
    // and changes only once the new one is accepted. If hardware binning was off and switching it
    // on is refused, it stays false and the mono bin setting below is still sent.
    bool hardwareBinOn = false;
    if (camera.isHardwareBinAvailable()) {
        if (camera.getHardwareBinOn(hardwareBinOn) != 0) hardwareBinOn = false;
        if (dx.isEnabled("checkBox_6")) {
            const bool ticked = dx.isChecked("checkBox_6");
            result = camera.setHardwareBinOn(ticked);
            if (result == PLUGIN_OK) {
                store("PixelHardBin", ticked ? 1 : 0);
                hardwareBinOn = ticked;
            }
        }
    }
    // Depends on the outcome above, so hardware binning has to be settled first: while it is on,
    // mono binning is neither sent nor stored.
    if (!hardwareBinOn && present.monoBin && dx.isEnabled("checkBox_5")) {
        const bool ticked = dx.isChecked("checkBox_5");
        result = camera.setMonoBin(ticked);
        if (result == PLUGIN_OK) store("PixelMonoBin", ticked ? 1 : 0);
    }
    if (camera.isLensHeaterAvailable()) {
        const int power = boxValue(dx, "LensHeaterPower");
        result = camera.setLensHeaterPowerPerc(power);
        if (result == PLUGIN_OK) store("LensPower", power);
    }
    return result;
}

// Keeps the enabled state of the widgets in step with the tick boxes while the dialog is open. It
// sends no setting to the camera; that waits for OK. uiEvent() calls it with the mutex held and
// both pointers checked.
void X2Camera::doSettingsCamEvent(X2GUIExchangeInterface* exchange, const char* event) {
    X2GUIExchangeInterface& dx = *exchange;
    const std::string name = event;
    if (name == "on_checkBox_stateChanged") {
        dx.setEnabled("Gain", !dx.isChecked("checkBox"));
    } else if (name == "on_checkBox_2_stateChanged") {
        // Automatic mode takes the number box out of use and unticking gives it back, matching the
        // state fillSettingsDialog() sets up at the start. Green and blue work alike.
        dx.setEnabled("WB_R", !dx.isChecked("checkBox_2"));
    } else if (name == "on_checkBox_3_stateChanged") {
        dx.setEnabled("WB_G", !dx.isChecked("checkBox_3"));
    } else if (name == "on_checkBox_4_stateChanged") {
        dx.setEnabled("WB_B", !dx.isChecked("checkBox_4"));
    } else if (name == "on_checkBox_6_stateChanged") {
        const bool ticked = dx.isChecked("checkBox_6");
        // The camera can be unlinked by another thread while the dialog is open, and the steps
        // below put questions to it.
        if (!linked) return;
        if (camera.isCameraColor()) {
            // Hardware binning on a colour camera rules out both other binning choices, the same
            // state fillSettingsDialog() shows when it is already on.
            if (ticked) {
                dx.setEnabled("checkBox_5", false);
                dx.setEnabled("PixelBinMode", false);
            } else {
                bool monoBin = false;
                if (camera.getMonoBin(monoBin) == 0)
                    dx.setEnabled("PixelBinMode", true);
                else
                    dx.setEnabled("checkBox_5", false);
            }
        } else {
            // The mono bin tick box needs no change here: fillSettingsDialog() has already
            // disabled it for a camera without colour that offers hardware binning.
            dx.setEnabled("PixelBinMode", !ticked);
        }
    }
}
