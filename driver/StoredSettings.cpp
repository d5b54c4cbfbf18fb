/*
 * Moves driver settings between the host's store and plain values. The chosen serial lives in one
 * fixed section, while Read takes its section from the caller, who can pass that serial on to
 * reach one camera's values.
 */
#include "StoredSettings.h"

#include "PluginResult.h"

namespace {

constexpr const char* kDriverSection = "Varenstar";
constexpr const char* kChosenCameraKey = "Varenstar_GUID";
constexpr int kTextBufferSize = 128;

}  // namespace

std::string StoredSettings::ChosenCamera(BasicIniUtilInterface& store) {
    char serial[kTextBufferSize] = {};
    store.readString(kDriverSection, kChosenCameraKey, "0", serial, kTextBufferSize);
    // Ends the text inside the buffer even if the store filled all 128 bytes, so at most 127
    // characters of a serial survive.
    serial[kTextBufferSize - 1] = '\0';
    return serial;
}

void StoredSettings::StoreChosenCamera(BasicIniUtilInterface& store, const std::string& serial) {
    store.writeString(kDriverSection, kChosenCameraKey, serial.c_str());
}

StoredSettings StoredSettings::Read(BasicIniUtilInterface& store, const char* section) {
    StoredSettings s;
    // VALUE_NOT_AVAILABLE is the default handed to the store, so a missing key and a key holding
    // that very number both come back as nullopt.
    const auto read = [&](const char* key) -> std::optional<int> {
        const int v = store.readInt(section, key, VALUE_NOT_AVAILABLE);
        if (v == VALUE_NOT_AVAILABLE) return std::nullopt;
        return v;
    };
    s.gain = read("Gain");
    if (!s.gain) return s;
    s.offset = read("Offset");
    const struct {
        const char* value;
        const char* automatic;
        Balance StoredSettings::*balance;
    } balances[] = {
        {"WB_R", "WB_R_Auto", &StoredSettings::wbRed},
        {"WB_G", "WB_G_Auto", &StoredSettings::wbGreen},
        {"WB_B", "WB_B_Auto", &StoredSettings::wbBlue},
    };
    for (const auto& b : balances) {
        (s.*b.balance).value = read(b.value);
        (s.*b.balance).automatic = store.readInt(section, b.automatic, 0) != 0;
    }
    // Unlike the optional values, a missing flip or automatic flag can't be told from a stored 0.
    s.flip = store.readInt(section, "Flip", 0);
    s.sensorMode = read("SensorMode");
    s.usbBandwidth = read("USBBandwidth");
    s.pixelHardBin = read("PixelHardBin");
    s.pixelBinMode = read("PixelBinMode");
    s.pixelMonoBin = read("PixelMonoBin");
    s.lensPower = read("LensPower");
    return s;
}
