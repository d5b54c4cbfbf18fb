// Temperature, fan and the ST4 guide relays.
#include "X2Camera.h"
#include "x2/X2MutexLocker.h"

int X2Camera::CCRegulateTemp(bool on, double setPoint) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    if (!camera.isCoolerAvailable()) return X2Result::Ok;
    const int result = camera.setCoolerTemperature(on, setPoint);
    return result == PLUGIN_OK ? X2Result::Ok : pluginErrorToTsxError(result);
}

int X2Camera::CCQueryTemperature(double& temperature_, double& power, char* /*powerText*/, int /*textSize*/,
                                 bool& coolerOn, double& setPoint) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    camera.getTemperture(temperature, coolerPower, coolerSetPoint, coolerOn);
    temperature_ = temperature;
    power = coolerPower;
    setPoint = coolerSetPoint;
    return X2Result::Ok;
}

int X2Camera::CCGetRecommendedSetpoint(double& setPoint) {
    X2MutexLocker lock(mutex.get());
    setPoint = 100.0;
    return X2Result::Ok;
}

// A camera with a fan control runs it at full power or stops it; one without has
// nothing to switch.
int X2Camera::CCSetFan(bool on) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    long min = 0, max = 0, value = 0;
    if (camera.getFanPower(min, max, value) != 0) return X2Result::Ok;
    const int result = camera.setFanPower(on ? max : min);
    return result == PLUGIN_OK ? X2Result::Ok : pluginErrorToTsxError(result);
}

int X2Camera::CCActivateRelays(int xPlus, int xMinus, int yPlus, int yMinus, bool synchronous, bool abort,
                               bool /*endThread*/) {
    X2MutexLocker lock(mutex.get());
    if (!linked) return X2Result::NotLinked;
    // Host durations are tenths of a millisecond.
    const int result =
        camera.RelayActivate(xPlus / 10, xMinus / 10, yPlus / 10, yMinus / 10, synchronous, abort);
    return result == PLUGIN_OK ? X2Result::Ok : pluginErrorToTsxError(result);
}

int X2Camera::CCPulseOut(unsigned /*pulseWidth*/, bool /*adjust*/, int /*camera*/) {
    X2MutexLocker lock(mutex.get());
    return X2Result::Ok;
}
