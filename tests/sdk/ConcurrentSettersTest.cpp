// Setters that need no camera lock, called from several threads at once on one
// camera: what the camera object remembers of the device must stay what the device
// holds, and no two callers may touch a remembered register byte unguarded (the
// ThreadSanitizer pass sees every such access).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FpgaUnits.h"
#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

constexpr uint16_t kMerrowColour = 0x4554;
// The white-balance bytes fill registers 26 to 31, two per channel in the order red, green, blue,
// low byte first; the comparison after the threads have ended relies on that layout.
constexpr uint16_t kRegOutMode = 4, kRegWb = 26;
// Tested as a mask, since register 4 is shared with other settings that the racing setters
// rewrite.
constexpr uint8_t kBinSumBit = 0x10;

_VRSConfigValue intValue(int64_t v) {
    _VRSConfigValue c{};
    c.intValue = v;
    return c;
}

_VRSConfigValue boolValue(bool v) {
    _VRSConfigValue c{};
    c.boolValue = v ? VRS_TRUE : VRS_FALSE;
    return c;
}

// A failed read is reported with the control's number but does not end the test: the zeroed value
// is returned and the comparison that asked for it goes on. The flag pointer is null because the
// automatic mode is of no interest here.
int64_t configInt(_VRSConfig id) {
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(0, id, &v, nullptr), VRS_OK) << id;
    return v.intValue;
}

bool configBool(_VRSConfig id) {
    _VRSConfigValue v{};
    EXPECT_EQ(VRSGetConfig(0, id, &v, nullptr), VRS_OK) << id;
    return v.boolValue == VRS_TRUE;
}

TEST(ConcurrentSetters, RememberedDeviceStateStaysTheDevicesState) {
    VirtualRig rig(false);
    RigCamera& cam = rig.plug({.productId = kMerrowColour, .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    // Sets a known size before the threads start; the size caller then varies it from 256 x 128 up
    // to 304 x 144.
    ASSERT_EQ(VRSSetImageSize(0, 256, 128), VRS_OK);

    // Each thread counts r from 0 to 23, so the values stay moderate: red runs from -300 to 551,
    // green from 200 down to -329, the fan from 20 to 89 percent and the lens heater from 0 to 46
    // percent.
    constexpr int kRounds = 24;
    // The work of one thread. The round number decides the value, so the two binning callers
    // disagree in some rounds (in round 1 one asks for on, the other for off) and agree in others
    // (in round 3 both ask for on).
    struct Caller {
        const char* name;
        std::function<_VRSErrorCode(int round)> call;
    };
    // Two callers of the binning sum race each other and the size and hardware-bin
    // setters, which rewrite the same FPGA register; two white-balance channels
    // share one register write.
    const std::vector<Caller> callers = {
        {"binning sum on",
         [](int r) { return VRSSetConfig(0, VRS_PIXELS_BINNING_SUM, boolValue(r % 2), VRS_FALSE); }},
        {"binning sum off",
         [](int r) { return VRSSetConfig(0, VRS_PIXELS_BINNING_SUM, boolValue(r % 3 == 0), VRS_FALSE); }},
        {"size", [](int r) { return VRSSetImageSize(0, 256 + 16 * (r % 4), 128 + 8 * (r % 3)); }},
        {"hardware bin",
         [](int r) { return VRSSetConfig(0, VRS_HARDWARE_BIN, boolValue(r % 2), VRS_FALSE); }},
        {"red", [](int r) { return VRSSetConfig(0, VRS_WB_R, intValue(-300 + 37 * r), VRS_FALSE); }},
        {"green", [](int r) { return VRSSetConfig(0, VRS_WB_G, intValue(200 - 23 * r), VRS_FALSE); }},
        {"blue", [](int r) { return VRSSetConfig(0, VRS_WB_B, intValue(11 * r), VRS_FALSE); }},
        {"gain", [](int r) { return VRSSetConfig(0, VRS_GAIN, intValue(10 * r), VRS_FALSE); }},
        {"offset", [](int r) { return VRSSetConfig(0, VRS_OFFSET, intValue(5 * r), VRS_FALSE); }},
        {"exposure",
         [](int r) { return VRSSetConfig(0, VRS_EXPOSURE, intValue(1000 + 500 * r), VRS_FALSE); }},
        {"fan", [](int r) { return VRSSetConfig(0, VRS_FAN_POWER_PERC, intValue(20 + 3 * r), VRS_FALSE); }},
        {"lens heater",
         [](int r) { return VRSSetConfig(0, VRS_LENS_HEATER_POWER_PERC, intValue(2 * r), VRS_FALSE); }},
        {"cooler", [](int r) { return VRSSetConfig(0, VRS_COOLER_ON, boolValue(r % 2), VRS_FALSE); }},
    };
    // Sized before any thread starts, so the strings never move, and each thread appends to its
    // own element alone. That is why no lock is needed.
    std::vector<std::string> failures(callers.size());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads already
    // run; the rest is captured by reference and outlives the threads, which are joined below.
    for (size_t i = 0; i < callers.size(); ++i)
        threads.emplace_back([&, i] {
            // Start together, so that the calls overlap from the first round.
            ++ready;
            while (ready < int(callers.size())) std::this_thread::yield();
            // A refused call is noted and the rounds go on, so that one failure does not take this
            // thread's pressure off the others.
            for (int r = 0; r < kRounds; ++r)
                if (const _VRSErrorCode rc = callers[i].call(r); rc != VRS_OK)
                    failures[i] += " round " + std::to_string(r) + ": " + std::to_string(rc);
        });
    // The strings may be read only after the joins, which order each thread's writes before the
    // checks.
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < callers.size(); ++i) EXPECT_EQ(failures[i], "") << callers[i].name;

    // Which binning caller came last is left to chance, so no fixed value can be expected; the
    // test compares the reported state with the register instead.
    EXPECT_EQ((cam.model->fpgaRegister(kRegOutMode) & kBinSumBit) != 0, configBool(VRS_PIXELS_BINNING_SUM))
        << "the binning sum the camera reports is the one the FPGA applies";
    const std::vector<uint8_t> wb = {
        cam.model->fpgaRegister(kRegWb),     cam.model->fpgaRegister(kRegWb + 1),
        cam.model->fpgaRegister(kRegWb + 2), cam.model->fpgaRegister(kRegWb + 3),
        cam.model->fpgaRegister(kRegWb + 4), cam.model->fpgaRegister(kRegWb + 5)};
    const _VRSConfig channels[] = {VRS_WB_R, VRS_WB_G, VRS_WB_B};
    for (int c = 0; c < 3; ++c) {
        // Channel 2, for example, takes bytes 4 and 5, that is registers 30 and 31; bytes 0x2C and
        // 0x01 give 0x012C. The cast keeps the sixteen bits for comparing with the converted
        // setting.
        const uint16_t raw = uint16_t(wb[size_t(2 * c)] | wb[size_t(2 * c + 1)] << 8);
        EXPECT_EQ(FpgaUnits::WbToRaw(int16_t(configInt(channels[c]))), raw) << "channel " << c;
    }
    // Fan and heater are checked against the camera object's own fields, because the register
    // depends on the on flag as well as on the power.
    const std::shared_ptr<VRSCamera> core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
    ASSERT_TRUE(core);
    constexpr uint16_t kRegWarm = 38, kRegFan = 39;
    EXPECT_EQ(cam.model->fpgaRegister(kRegFan),
              FpgaUnits::FanToDuty(core->fanOn ? uint8_t(core->fanPower) : 0));
    // The stored heater power is multiplied by 8 before the conversion, so 46 goes in as 368; a
    // heater that is off must match the duty for zero.
    EXPECT_EQ(cam.model->fpgaRegister(kRegWarm),
              FpgaUnits::PowerToDuty(core->lensHeaterOn ? uint16_t(core->lensHeaterPower * 8) : 0));
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
}

}  // namespace
}  // namespace vrs::test
