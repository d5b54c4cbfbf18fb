// The per-camera values kept in the host's settings store.
#include "X2Camera.h"

int X2Camera::loadCameraSettings(const std::string& serial) {
    if (!iniUtil) return VALUE_NOT_AVAILABLE;
    const char* section = serial.c_str();
    const auto read = [&](const char* key, int fallback = VALUE_NOT_AVAILABLE) {
        return iniUtil->readInt(section, key, fallback);
    };
    const int gain = read("Gain");
    if (gain == VALUE_NOT_AVAILABLE) {
        camera.setUserConf(false);
        return VALUE_NOT_AVAILABLE;
    }
    camera.setGain(gain);
    if (const int v = read("Offset"); v != VALUE_NOT_AVAILABLE) camera.setOffset(v);

    using WbSetter = int (CVarenstar::*)(long, bool);
    const struct {
        const char* value;
        const char* automatic;
        WbSetter set;
    } balances[] = {
        {"WB_R", "WB_R_Auto", &CVarenstar::setWB_R},
        {"WB_G", "WB_G_Auto", &CVarenstar::setWB_G},
        {"WB_B", "WB_B_Auto", &CVarenstar::setWB_B},
    };
    for (const auto& b : balances) {
        const int v = read(b.value);
        const bool automatic = read(b.automatic, 0) != 0;
        if (v != VALUE_NOT_AVAILABLE) (camera.*b.set)(v, automatic);
    }

    camera.setFlip(read("Flip", 0));
    if (const int v = read("SensorMode"); v != VALUE_NOT_AVAILABLE) camera.setSensorMode(v);
    if (const int v = read("USBBandwidth"); v != VALUE_NOT_AVAILABLE) camera.setUSBBandwidth(v);
    if (const int v = read("PixelHardBin"); v != VALUE_NOT_AVAILABLE) camera.setHardwareBinOn(v != 0);
    if (const int v = read("PixelBinMode"); v != VALUE_NOT_AVAILABLE) camera.setPixelBinMode(v == 0);
    if (const int v = read("PixelMonoBin"); v != VALUE_NOT_AVAILABLE) camera.setMonoBin(v == 1);
    if (const int v = read("LensPower"); v != VALUE_NOT_AVAILABLE) camera.setLensHeaterPowerPerc(v);
    camera.setUserConf(true);
    return 0;
}
