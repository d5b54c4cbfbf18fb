// Gain, offset and white balance with their automatic modes; temperature, cooler,
// fan, lens heater and the guide port; the cooling thread that regulates and
// clocks automatic exposure.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "VRSCamera.h"
#include "VRSLog.h"

namespace {

// Both bounds must be zero or more. They are compared as unsigned, so a negative one would turn
// into a huge limit.
unsigned ClampUnsigned(unsigned v, int32_t lo, int32_t hi) {
    if (v > unsigned(hi)) v = unsigned(hi);
    if (v < unsigned(lo)) v = unsigned(lo);
    return v;
}

// The cooler's regulator: a PID on the sensor temperature, read every two seconds,
// whose output the drive follows by at most 5 % a step.
struct CoolerGains {
    // The near set applies within one degree of the target. Further away the integral gain is
    // kiSteady or kiMoving, chosen by how fast the temperature changes.
    float kpNear, kiNear, kdNear, kpFar, kdFar, kiSteady, kiMoving;
};
constexpr CoolerGains kCoolerGains[2] = {
    {0.1f, 0.006f, 0.07f, 0.0003641329f, 0.010769231f, 0.0011538462f, 2.3076924e-05f},
    {0.5f, 0.03f, 0.35f, 0.116522536f, 0.21538462f, 0.0046153846f, 9.2307695e-05f},
};

// Holds no lock: CameraCoolThr keeps its regulator as a local. Call Restart at switch-on, then
// Target for each reading, and Step just when Target returned a value.
class CoolerRegulator {
  public:
    explicit CoolerRegulator(const CoolerGains& k) : k_(k) {}

    // The cooler was switched on: regulation starts afresh towards `target`.
    void Restart(int32_t target) {
        // Zeroing steps_ makes the next valid reading a first step, which fills the error history
        // but moves no output.
        lastTarget_ = target;
        steps_ = 0;
        ePrev_ = ePrev2_ = 0;
        u_ = 0;
        outPermille_ = 0;
        badReads_ = 0;
    }

    // The output (permille) to step towards after reading `t`; none when this
    // reading is not acted on (a first step, or one of the first bad readings).
    std::optional<int32_t> Target(float t, const std::atomic<int32_t>& targetTemp) {
        // A reading outside -80 to 80 degrees counts as bad. Five in a row are ignored; from the
        // sixth on the demand is capped at 0.4, so the drive heads for 400 permille or less until
        // a valid reading resets the count.
        if (t < -80.0f || t > 80.0f) {
            if (badReads_ <= 4) {
                ++badReads_;
                return std::nullopt;
            }
            u_ = std::min(u_, 0.4f);
            return int32_t(u_ * 1000.0f);
        }
        float e, e1, e2, ki;
        if (targetTemp == lastTarget_) {
            e = t - float(lastTarget_);
            e1 = ePrev_;
            e2 = ePrev2_;
            // The stronger steady gain needs a change under 0.2 degrees since the last reading and
            // six earlier steps, so error does not pile up quickly while the sensor is still
            // cooling down.
            ki = (std::fabs(e - e1) < 0.2f && steps_ >= 6) ? k_.kiSteady : k_.kiMoving;
        } else {
            // A new target drops the error history, which was measured against the old one, and
            // resumes from the output really reached, so the demand does not jump.
            steps_ = 0;
            u_ = float(outPermille_) / 1000.0f;
            e = t - float(targetTemp);
            e1 = e2 = 0;
            ki = k_.kiMoving;
        }
        ePrev2_ = e1;
        ePrev_ = e;
        const bool near = std::fabs(e) < 1.0f;
        // Incremental PID: the three factors weigh the current and the two previous errors, and
        // the result is added to u_. With the first gain row and a constant error of 0.5,
        // proportional and derivative parts cancel and u_ grows by 0.006 * 0.5 = 0.003, or 3
        // permille a reading.
        const float c0 = near ? k_.kpNear + k_.kdNear + k_.kiNear : k_.kpFar + k_.kdFar + ki;
        const float c1 = near ? k_.kpNear + 2 * k_.kdNear : k_.kpFar + 2 * k_.kdFar;
        const float c2 = near ? k_.kdNear : k_.kdFar;
        u_ = u_ + c0 * e - c1 * e1 + c2 * e2;
        lastTarget_ = targetTemp;
        badReads_ = 0;
        // The count stops at 100 so it cannot wrap back to a false first step. On the first step
        // u_ has been updated already, but the caller is told to leave the drive alone.
        const bool first = steps_ < 100 && ++steps_ == 1;
        if (first) return std::nullopt;
        return int32_t(u_ * 1000.0f);
    }

    // Steps the output towards `target`; the cooler power (percent) it comes to.
    uint8_t Step(int32_t target, float t) {
        const int32_t p = outPermille_;
        // Moves at most 50 permille: from 200, a target of 600 gives 250, 230 gives 230 and 50
        // gives 150. Going from off to full power thus takes 20 steps, about 40 seconds.
        int32_t out = p + 50 < target ? p + 50 : std::max(p - 50, target);
        uint8_t power;
        if (out >= 1000) {
            out = 1000;
            power = 100;
            // At either limit the demand is pulled back to that limit once the temperature has
            // passed the target. Otherwise the excess built up in u_ would have to unwind before
            // the output could turn round.
            if (t < float(lastTarget_)) u_ = 1.0f;
        } else if (out <= 0) {
            out = 0;
            power = 0;
            if (t > float(lastTarget_)) u_ = 0;
        } else {
            power = uint8_t(out / 10);
        }
        outPermille_ = out;
        return power;
    }

    int32_t outPermille() const { return outPermille_; }

  private:
    const CoolerGains& k_;
    float u_ = 0, ePrev_ = 0, ePrev2_ = 0;
    int32_t outPermille_ = 0, lastTarget_ = 0;
    uint32_t steps_ = 0;
    uint8_t badReads_ = 0;
};

}  // namespace

bool VRSCamera::SetGain(unsigned g) {
    VRSLock settings(settingsMutex);
    // The clamped value is stored before the sensor is written, and a failed write does not
    // restore the old one here.
    gain = ClampUnsigned(g, gainMin, gainMax);
    return CamGainSet(gain);
}

bool VRSCamera::SetGainAuto(bool on) {
    // Without support the flag stays as it was and the result is false, even for a request to
    // switch off.
    if (isGainAutoSupported) gainAuto = on;
    return isGainAutoSupported;
}

bool VRSCamera::SetGainValueAuto(unsigned g, bool isAuto) {
    // The result is dropped on purpose of the return value: a camera without automatic gain still
    // takes the manual value, and SetGain alone decides success.
    SetGainAuto(isAuto);
    return SetGain(g);
}

bool VRSCamera::SetAutoMaxGain(unsigned g) {
    // The ceiling for automatic gain is gainLowestReadNoise, not gainMax; a manual SetGain may go
    // higher.
    autoMaxGain = ClampUnsigned(g, gainMin, gainLowestReadNoise);
    return true;
}

bool VRSCamera::SetExposureAuto(bool on) {
    if (isExpAutoSupported) expAuto = on;
    return isExpAutoSupported;
}

bool VRSCamera::SetAutoMaxExp(unsigned ms) {
    // Kept in milliseconds, while exposure is in microseconds; AutoControlCorrect multiplies by
    // 1000.
    autoMaxExp = std::clamp(ms, autoMaxExpMin, autoMaxExpMax);
    return true;
}

bool VRSCamera::SetTargetBrightness(unsigned b) {
    targetBrightness = std::clamp(b, targetBrightnessMin, targetBrightnessMax);
    return true;
}

bool VRSCamera::SetOffset(unsigned o) {
    if (!hasOffset) return false;
    VRSLock settings(settingsMutex);
    offset = ClampUnsigned(o, offsetMin, offsetMax);
    return CamOffSet(offset);
}

bool VRSCamera::SetoffsetAuto(bool on) {
    if (isOffsetAutoSupported) offsetAuto = on;
    return isOffsetAutoSupported;
}

bool VRSCamera::SetOffsetValueAuto(unsigned o, bool isAuto) {
    SetoffsetAuto(isAuto);
    return SetOffset(o);
}

bool VRSCamera::SetWBAuto(bool on) {
    VRSLock settings(settingsMutex);
    return WBAutoLocked(on);
}

// The caller holds settingsMutex, as for the other methods ending in Locked. wbAuto records the
// wish even when the FPGA has no automatic mode and is told false.
bool VRSCamera::WBAutoLocked(bool on) {
    if (!isWBSupported || !isColor) return false;
    wbAuto = on;
    FpgaWBModeSet(true, hasFpgaAutoWB ? on : false, 0);
    return true;
}

bool VRSCamera::WBApplyLocked() {
    // A mono camera is sent zeros, whatever the stored channel values are.
    return isColor ? SetRGBBalance(wbR, wbG, wbB) : SetRGBBalance(0, 0, 0);
}

namespace {
int ClampWB(int v, int lo, int hi) {
    return v < lo ? lo : std::min(v, hi);
}
}  // namespace

bool VRSCamera::SetWB_R(int v) {
    VRSLock settings(settingsMutex);
    wbR = ClampWB(v, wbMin, wbMax);
    return WBApplyLocked();
}

bool VRSCamera::SetWB_G(int v) {
    VRSLock settings(settingsMutex);
    wbG = ClampWB(v, wbMin, wbMax);
    return WBApplyLocked();
}

bool VRSCamera::SetWB_B(int v) {
    VRSLock settings(settingsMutex);
    wbB = ClampWB(v, wbMin, wbMax);
    return WBApplyLocked();
}

bool VRSCamera::SetWB_RGB(int r, int g, int b) {
    VRSLock settings(settingsMutex);
    wbR = ClampWB(r, wbMin, wbMax);
    wbG = ClampWB(g, wbMin, wbMax);
    wbB = ClampWB(b, wbMin, wbMax);
    return WBApplyLocked();
}

bool VRSCamera::SetWhiteBalance(std::atomic<int32_t>& channel, std::atomic<uint8_t>& channelAuto, int v,
                                bool isAuto) {
    VRSLock settings(settingsMutex);
    channelAuto = isAuto;
    // The camera has one automatic mode for all channels, so it stays on while any flag is set:
    // with red and blue automatic, switching red to manual leaves it on. The flag must be stored
    // before this line to be counted.
    WBAutoLocked(wbAutoR || wbAutoG || wbAutoB);
    channel = ClampWB(v, wbMin, wbMax);
    return WBApplyLocked();
}

bool VRSCamera::SetWhiteBalance_R(int v, bool isAuto) {
    return SetWhiteBalance(wbR, wbAutoR, v, isAuto);
}

bool VRSCamera::SetWhiteBalance_G(int v, bool isAuto) {
    return SetWhiteBalance(wbG, wbAutoG, v, isAuto);
}

bool VRSCamera::SetWhiteBalance_B(int v, bool isAuto) {
    return SetWhiteBalance(wbB, wbAutoB, v, isAuto);
}

bool VRSCamera::SetRGBBalance(int r, int g, int b) {
    // Values are narrowed to 16 bits, so callers clamp them first. Nothing is stored here.
    return FpgaWBSet(int16_t(r), int16_t(g), int16_t(b));
}

bool VRSCamera::GetRGBBalance(int* r, int* g, int* b) {
    int16_t rr = 0, gg = 0, bb = 0;
    // On failure the caller's variables stay untouched; a null pointer skips that channel.
    if (!FpgaWBGet(&rr, &gg, &bb)) return false;
    if (r) *r = rr;
    if (g) *g = gg;
    if (b) *b = bb;
    return true;
}

// Runs on the cooling thread. SetExposure may stop and join the capture thread when the new time
// crosses longExposureThreshold, which the capture thread could not do to itself.
bool VRSCamera::AutoControlCorrect() {
    const int64_t T = targetBrightness;
    // A black frame would otherwise divide by zero in the ratio below.
    if (imageMean == 0) imageMean = 1;
    const int64_t M = imageMean;
    const int64_t band = int64_t(double(T) * 0.1);
    const double r = double(T) / double(M);
    const int64_t E = int64_t(exposure.load());
    const int64_t G = gain;
    const int64_t expLow = int64_t(autoMaxExpMin) * 1000, expHigh = int64_t(autoMaxExp) * 1000;
    const int64_t maxGain = autoMaxGain;
    const bool bothAuto = expAuto && gainAuto;
    auto clampGain = [&](int64_t g) {
        // The upper bound is raised to gainMin if needed, because std::clamp is undefined when its
        // bounds are reversed.
        return std::clamp<int64_t>(g, gainMin, std::max<int64_t>(gainMin, maxGain));
    };

    // Within 10 % of the target nothing changes, which keeps the picture from flickering: for a
    // target of 100, means from 90 to 110 are left alone.
    if (M >= T - band && M <= T + band) return true;
    if (M > T + band) {
        if (bothAuto) {
            // Too bright with both automatic: up to 100 ms, gain and exposure drop together until
            // gain is at its minimum; otherwise exposure alone drops. With target 100, mean 200
            // and 50000 us, exposure becomes 40197 us and a gain of 100 becomes 93.
            if (E <= 100000 && G != gainMin) {
                const int64_t e2 = std::max(E - ((M - T) * E) / 510, expLow);
                const int64_t g2 = int64_t(double(G) + 20 * std::log10(r));
                SetExposure(static_cast<unsigned long>(e2));
                SetGain(unsigned(g2 < gainMin ? gainMin : g2));
            } else {
                SetExposure(static_cast<unsigned long>(std::max(E - ((M - T) * E) / 510, expLow)));
            }
        } else if (expAuto) {
            // More than twice too bright, the exposure is scaled straight to the target: target
            // 100 and mean 250 give 0.4 of it. Nearer, a smaller step avoids overshooting.
            int64_t e2 = r < 0.5 ? int64_t(r * double(E)) : E - ((M - T) * E) / 510;
            e2 = e2 < expLow ? expLow : std::min(e2, expHigh);
            SetExposure(static_cast<unsigned long>(e2));
        } else if (gainAuto) {
            const int64_t g2 = r < 0.5 ? G + int64_t(200 * std::log10(r)) : G - 10;
            SetGain(unsigned(clampGain(g2)));
        }
    } else {
        if (bothAuto) {
            // Too dark with both automatic: up to 100 ms both rise. Beyond that gain rises first,
            // and exposure grows further once gain is at autoMaxGain, so the frame rate suffers
            // last.
            if (E <= 100000) {
                const int64_t e2 = std::min(E + ((T - M) * E) / 255, expHigh);
                const int64_t g2 = int64_t(double(G) + 40 * std::log10(r));
                SetExposure(static_cast<unsigned long>(e2));
                SetGain(unsigned(std::max<int64_t>(0, std::min(g2, maxGain))));
            } else if (G != maxGain) {
                SetGain(unsigned(
                    std::max<int64_t>(0, std::min(int64_t(double(G) + 200 * std::log10(r)), maxGain))));
            } else {
                SetExposure(static_cast<unsigned long>(std::min(E + ((T - M) * E) / 255, expHigh)));
            }
        } else if (expAuto) {
            int64_t e2 = r > 2.0 ? int64_t(r * double(E)) : E + ((T - M) * E) / 255;
            e2 = e2 < expLow ? expLow : std::min(e2, expHigh);
            SetExposure(static_cast<unsigned long>(e2));
        } else if (gainAuto) {
            // A ratio of 2 adds 60 to the gain; at 1.5 or less it creeps up by 10.
            const int64_t g2 = r > 1.5 ? G + int64_t(200 * std::log10(r)) : G + 10;
            SetGain(unsigned(clampGain(g2)));
        }
    }
    // The next correction waits until CaptureReceive has measured another frame.
    imageMeanFresh = 0;
    return true;
}

float VRSCamera::GetTemperature() {
    // -300 lies below absolute zero, so it cannot be mistaken for a reading. Otherwise this is the
    // cooling thread's latest value, not a new measurement.
    return hasTempSensor ? float(temperature) : -300.0f;
}

bool VRSCamera::SetTargetTemperature(int t) {
    if (!hasCooler) return false;
    targetTemp = std::clamp(t, targetTempMin, targetTempMax);
    // Without firmware control nothing is sent: the regulator notices the changed target at its
    // next reading.
    if (hasFwTempControl) Fx3TargetTempSet(int16_t(targetTemp));
    return true;
}

bool VRSCamera::SetCoolerOn(bool on) {
    if (!hasCooler) return false;
    {
        // The drive stops here, not on the cooling thread's next turn: a manual power
        // set straight after switching off must not be undone by the thread.
        VRSLock cool(coolMutex);
        // The coolerOn test leaves a manual power running when the cooler is switched off while
        // already off.
        if (!on && coolerOn && !hasFwTempControl) {
            FpgaCoolSet(0);
            coolerPower = 0;
        }
        coolerOn = on;
    }
    // coolMutex is released by now, since the fan and heater calls take settingsMutex; the two
    // locks are not nested.
    if (hasFwTempControl) {
        Fx3CoolEnable(on);
    } else {
        SetFanPowerOn(on);
        SetLensHeaterOn(on);
    }
    return true;
}

bool VRSCamera::GetCoolerOn(bool& on) {
    if (!hasCooler) return false;
    on = coolerOn;
    return true;
}

bool VRSCamera::GetCoolerPower(unsigned char& percent) {
    if (!hasCooler) return false;
    percent = coolerPower;
    return true;
}

bool VRSCamera::SetCoolerPower(unsigned char percent) {
    if (!hasCooler) return false;
    VRSLock cool(coolMutex);
    // Manual power is refused while regulation is on, as the cooling thread would overwrite it.
    if (coolerOn) return false;
    coolerPower = std::clamp(percent, coolerPowerMin, coolerPowerMax);
    // The drive follows the clamped value: a request above the model's ceiling
    // must not drive the cooler past it.
    const int drive = int(float(coolerPower) * coolerPowerScale * 10.0f);
    const bool ok = FpgaCoolSet(uint16_t(std::max(drive, 0)));
    cool.Unlock();
    // The fan follows the manual drive. Its result is ignored because a camera without a fan
    // reports false.
    if (ok) SetFanPowerOn(drive != 0);
    return ok;
}

bool VRSCamera::SetFanPowerOn(bool on) {
    VRSLock settings(settingsMutex);
    return FanPowerOnLocked(on);
}

bool VRSCamera::FanPowerOnLocked(bool on) {
    if (!hasFan) return false;
    // fanOn changes after a successful write, so it keeps describing the last state the camera
    // accepted.
    if (!FpgaFanSet(on ? uint8_t(fanPower) : 0)) return false;
    fanOn = on;
    return true;
}

bool VRSCamera::SetFanPower(unsigned char percent) {
    if (!hasFan) return false;
    VRSLock settings(settingsMutex);
    fanPower = std::clamp(percent, fanPowerMin, fanPowerMax);
    // A running fan is updated at once; a stopped one uses the stored power when next switched on.
    if (fanOn) return FanPowerOnLocked(true);
    return true;
}

bool VRSCamera::GetFanPowerOn(bool& on) {
    if (!hasFan) return false;
    on = fanOn;
    return true;
}

bool VRSCamera::GetFanPower(unsigned char& percent) {
    if (!hasFan) return false;
    percent = fanPower;
    return true;
}

bool VRSCamera::SetLensHeaterOn(bool on) {
    VRSLock settings(settingsMutex);
    return LensHeaterOnLocked(on);
}

bool VRSCamera::LensHeaterOnLocked(bool on) {
    if (!hasLensHeater) return false;
    // Percent is sent in steps of 8, so 50 % becomes 400.
    if (!FpgaWarmSet(on ? uint16_t(lensHeaterPower * 8) : 0)) return false;
    lensHeaterOn = on;
    return true;
}

bool VRSCamera::SetLensHeaterPower(unsigned char percent) {
    if (!hasLensHeater) return false;
    VRSLock settings(settingsMutex);
    lensHeaterPower = std::clamp(percent, lensHeaterPowerMin, lensHeaterPowerMax);
    if (lensHeaterOn) return LensHeaterOnLocked(true);
    return true;
}

bool VRSCamera::GetLensHeaterOn(bool& on) {
    if (!hasLensHeater) return false;
    on = lensHeaterOn;
    return true;
}

bool VRSCamera::GetLensHeaterPower(unsigned char& percent) {
    if (!hasLensHeater) return false;
    percent = lensHeaterPower;
    return true;
}

bool VRSCamera::GetHumidity(float* h, float* t) {
    if (h) *h = humidity;
    if (t) *t = humidityTemp;
    return true;
}

bool VRSCamera::SetST4Guide(GuideAxis axis, bool on) {
    if (!hasST4Port) return false;
    return Fx3St4Set(uint8_t(axis), on);
}

bool VRSCamera::GetST4Guide(GuideAxis axis, bool& on) {
    if (!hasST4Port) return false;
    uint8_t mask = 0;
    const bool ok = Fx3St4Get(&mask);
    // The axis number is also its bit position in the mask. When the read fails, `on` keeps the
    // caller's value.
    if (ok) on = (mask >> unsigned(axis)) & 1;
    return ok;
}

void VRSCamera::CameraCoolThr() {
    pthread_setname_np(pthread_self(), "vrs-cooling");
    const VRSLogCamera logged(serialNumber);
    // The cooler starts off before this thread does (InitCamera): switching it off
    // here would undo a caller's "cooler on" sent straight after initialising.
    CoolerRegulator regulator(kCoolerGains[coolerTuningAlt ? 1 : 0]);
    int32_t lastPwm = 0;
    // Starting above 19 makes the first turn take a reading; after that one comes every 20 turns
    // of 100 ms.
    uint8_t tick = 100;
    bool wasOn = false;

    while (!stopCooling) {
        bool on = coolerOn;
        if (!wasOn && on) {
            if (hasFwTempControl) {
                // The firmware regulates by itself, so this thread just reads the temperature and
                // runs the automatic exposure.
                on = false;
            } else {
                regulator.Restart(targetTemp);
                // No output of zero or more equals -1, so the first value after switch-on is sent
                // even if it repeats the last one.
                lastPwm = -1;
            }
        }
        // Switching off stopped the drive already (SetCoolerOn).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (++tick <= 19) {
            // Without this, each short turn would look like a new switch-on and restart the
            // regulator.
            wasOn = on;
            continue;
        }
        if ((expAuto || gainAuto) && imageMeanFresh) AutoControlCorrect();
        const float t = CamTemperatureGet();
        temperature = t;
        tick = 0;
        if (on) {
            const std::optional<int32_t> target = regulator.Target(t, targetTemp);
            if (target) on = CoolerDrive(regulator.Step(*target, t), regulator.outPermille(), lastPwm);
        }
        wasOn = on;
    }
    if (!hasFwTempControl) {
        SetCoolerOn(false);
        // SetCoolerOn writes zero just when regulation was on; this also ends a manually set
        // power.
        FpgaCoolSet(0);
    }
    coolerPower = 0;
    isCoolThreadRunning = 0;
}

bool VRSCamera::CoolerDrive(uint8_t power, int32_t outPermille, int32_t& lastPwm) {
    // A switch-off during this turn wins over the step computed for "on".
    VRSLock cool(coolMutex);
    // Returning false clears wasOn in the thread, so the next switch-on restarts the regulator.
    if (!coolerOn) return false;
    coolerPower = power;
    const int32_t pwm = int32_t(float(outPermille) * coolerPowerScale);
    // lastPwm is updated after a successful write, so a failed one is tried again at the next step
    // even if the value has not changed.
    if (pwm != lastPwm && FpgaCoolSet(uint16_t(pwm))) lastPwm = pwm;
    return true;
}
