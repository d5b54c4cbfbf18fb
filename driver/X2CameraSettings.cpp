// The per-camera values kept in the host's settings store, applied to the wrapper.
#include "StoredSettings.h"
#include "X2Camera.h"

// Returns 0 once values were applied. A missing settings store touches nothing on the camera.
int X2Camera::loadCameraSettings(const std::string& serial) {
    if (!iniUtil) return VALUE_NOT_AVAILABLE;
    const StoredSettings s = StoredSettings::Read(*iniUtil, serial.c_str());
    // Gain decides whether the camera counts as configured: without it the other stored values are
    // ignored, even when present.
    if (!s.gain) {
        camera.setUserConf(false);
        return VALUE_NOT_AVAILABLE;
    }
    camera.setGain(*s.gain);
    if (s.offset) camera.setOffset(*s.offset);

    using WbSetter = int (CVarenstar::*)(long, bool);
    // Each row pairs a stored balance with its setter, called through a member pointer. The
    // references point into `s`, which outlives the loop.
    const struct {
        const StoredSettings::Balance& stored;
        WbSetter set;
    } balances[] = {
        {s.wbRed, &CVarenstar::setWB_R},
        {s.wbGreen, &CVarenstar::setWB_G},
        {s.wbBlue, &CVarenstar::setWB_B},
    };
    for (const auto& b : balances)
        if (b.stored.value) (camera.*b.set)(*b.stored.value, b.stored.automatic);

    // Flip has no presence test, so it is set on every load that gets this far.
    camera.setFlip(s.flip);
    if (s.sensorMode) camera.setSensorMode(*s.sensorMode);
    if (s.usbBandwidth) camera.setUSBBandwidth(*s.usbBandwidth);
    if (s.pixelHardBin) camera.setHardwareBinOn(*s.pixelHardBin != 0);
    if (s.pixelBinMode) camera.setPixelBinMode(*s.pixelBinMode == 0);
    if (s.pixelMonoBin) camera.setMonoBin(*s.pixelMonoBin == 1);
    if (s.lensPower) camera.setLensHeaterPowerPerc(*s.lensPower);
    camera.setUserConf(true);
    return 0;
}
