// The configuration controls through the public calls: which controls a camera
// offers and in what order, the value conventions of the setter and getter, and
// the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// One camera on the bus, made by `shape`, listed and opened as identifier 0.
class Controls : public testing::Test {
  protected:
    // The factory keeps its own copy of the shape, because it stays in the manager after this call
    // returns. It is installed before the camera is counted and opened, so the camera opened is
    // the shaped stub. The camera is opened but not initialised.
    void open(StubCamera::Shape shape) {
        VRSCamerasManager::GetInstance()->SetFactory(
            [shape](int index, int pid) -> std::unique_ptr<VRSCamera> {
                return std::make_unique<StubCamera>(index, uint16_t(pid), shape);
            });
        cam = &rig.plug({.productId = 0x5851});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    }
    // Collects the control identifiers in index order, so comparing the result checks the order as
    // well as the set. It uses EXPECT because ASSERT works only in functions that return void; a
    // failed read therefore adds a 0 to the list instead of ending it.
    std::vector<int> list() {
        int n = 0;
        EXPECT_EQ(VRSGetConfigsCount(0, &n), VRS_OK);
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) {
            _VRSConfigAttributes a{};
            EXPECT_EQ(VRSGetConfigAttributes(0, i, &a), VRS_OK);
            ids.push_back(a.configID);
        }
        return ids;
    }
    // Reads a value without asking for the automatic flag. If the call fails, the test is marked
    // failed and the zeroed value is returned.
    _VRSConfigValue get(_VRSConfig id) {
        _VRSConfigValue v{};
        EXPECT_EQ(VRSGetConfig(0, id, &v, nullptr), VRS_OK) << id;
        return v;
    }

    VirtualRig rig;
    // Points at the camera held by the rig; set by open() and null before that.
    RigCamera* cam = nullptr;
};

// The small set of capabilities most tests here start from; a test that needs more calls this
// first and then adds its own.
void bare(StubCamera& c) {
    c.hasFrameMemory = 1;
    c.hasOffset = 1;
}

TEST_F(Controls, ListFollowsTheCapabilities) {
    open(bare);
    // Thirteen controls, so the valid indices run from 0 to 12, and 13 and -1 below are the
    // nearest ones outside.
    EXPECT_EQ(list(), (std::vector<int>{0, 1, 7, 8, 9, 10, 15, 22, 23, 24, 25, 29, 31}));
    _VRSConfigAttributes a{};
    EXPECT_EQ(VRSGetConfigAttributes(0, 13, &a), VRS_ERROR_INVALID_INDEX);
    EXPECT_EQ(VRSGetConfigAttributes(0, -1, &a), VRS_ERROR_INVALID_INDEX);
    // A control that exists but that this camera does not offer gets the same answer as an
    // identifier beyond the last one, 31.
    EXPECT_EQ(VRSGetConfigAttributesByConfigID(0, VRS_COOLER_ON, &a), VRS_ERROR_INVALID_CONFIG);
    _VRSConfigValue v{};
    EXPECT_EQ(VRSSetConfig(0, VRS_COOLER_ON, v, VRS_FALSE), VRS_ERROR_INVALID_CONFIG);
    EXPECT_EQ(VRSGetConfig(0, VRS_COOLER_ON, &v, nullptr), VRS_ERROR_INVALID_CONFIG);
    EXPECT_EQ(VRSGetConfig(0, _VRSConfig(32), &v, nullptr), VRS_ERROR_INVALID_CONFIG);
}

TEST_F(Controls, WithoutOffsetTwelve) {
    open([](StubCamera& c) {
        bare(c);
        // Taken away after bare() has set it, which leaves one control fewer than the thirteen
        // above.
        c.hasOffset = 0;
    });
    EXPECT_EQ(list().size(), 12u);
}

TEST_F(Controls, EveryCapabilityOffersAllThirtyTwo) {
    open([](StubCamera& c) {
        c.isColor = c.hasHardwareBin = c.hasTempSensor = c.hasCooler = c.hasFan = c.hasLensHeater = 1;
        c.hasST4Port = c.isFrameRateLimitSupported = c.isUsbBwLimitSupported = 1;
    });
    // The order is not numeric: 30 follows 6, and 2 and 3 come after 10. A client that walks the
    // indices must take the identifier from the attributes, not from the index.
    EXPECT_EQ(list(), (std::vector<int>{0,  1,  4,  5,  6,  30, 7,  8,  9,  10, 2,  3,  16, 17, 18, 21,
                                        19, 20, 11, 12, 13, 14, 15, 22, 23, 24, 25, 26, 27, 28, 29, 31}));
}

TEST_F(Controls, AttributesCarryTheCameraLimits) {
    open([](StubCamera& c) {
        c.wbMin = -900;
        c.targetTempMin = -40;
        c.hasCooler = 1;
        c.gainMax = 550;
    });
    _VRSConfigAttributes a;
    // Filled with a marker so that bytes the call leaves alone can be told apart. "Gain" takes
    // bytes 0 to 3 and its terminator byte 4, so byte 5 must still be 'x'.
    std::memset(&a, 'x', sizeof a);
    ASSERT_EQ(VRSGetConfigAttributesByConfigID(0, VRS_GAIN, &a), VRS_OK);
    EXPECT_STREQ(a.name, "Gain");
    EXPECT_EQ(a.name[5], 'x') << "bytes after the terminator are left alone";
    EXPECT_EQ(a.maxValue.intValue, 550);
    EXPECT_EQ(a.isWritable, VRS_TRUE);
    EXPECT_EQ(a.isAutoSupported, VRS_TRUE);
    ASSERT_EQ(VRSGetConfigAttributesByConfigID(0, VRS_TARGET_TEMP, &a), VRS_OK);
    EXPECT_EQ(a.minValue.intValue, -40) << "signed limits keep their sign";
    ASSERT_EQ(VRSGetConfigAttributesByConfigID(0, VRS_EXP_SEC, &a), VRS_OK);
    EXPECT_DOUBLE_EQ(a.maxValue.floatValue, 7200.0);
    EXPECT_EQ(a.valueType, VRS_VALUE_DOUBLE);
    ASSERT_EQ(VRSGetConfigAttributesByConfigID(0, VRS_FLIP_NONE, &a), VRS_OK);
    EXPECT_EQ(a.defaultValue.boolValue, VRS_TRUE);
}

TEST_F(Controls, FlipsActAsOneChoice) {
    open(bare);
    _VRSConfigValue v{};
    // False on purpose: choosing a flip must work whatever value comes with it.
    v.boolValue = VRS_FALSE;
    ASSERT_EQ(VRSSetConfig(0, VRS_FLIP_HORI, v, VRS_FALSE), VRS_OK);
    EXPECT_EQ(get(VRS_FLIP_HORI).boolValue, VRS_TRUE) << "the value is ignored";
    EXPECT_EQ(get(VRS_FLIP_NONE).boolValue, VRS_FALSE);
    ASSERT_EQ(VRSSetConfig(0, VRS_FLIP_BOTH, v, VRS_FALSE), VRS_OK);
    EXPECT_EQ(get(VRS_FLIP_BOTH).boolValue, VRS_TRUE);
    // Choosing both directions replaces the horizontal choice instead of adding to it, so one flip
    // control reads true at a time.
    EXPECT_EQ(get(VRS_FLIP_HORI).boolValue, VRS_FALSE);
}

TEST_F(Controls, ExposureInSecondsAndMicroseconds) {
    open(bare);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 1.5, VRS_FALSE), VRS_OK);
    EXPECT_EQ(get(VRS_EXPOSURE).intValue, 1500000);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 3000.0, VRS_FALSE), VRS_OK);
    // 3000 s is 3000000000 microseconds, more than a signed 32-bit integer holds and more than the
    // 2000000000 that can be set through VRS_EXPOSURE itself. Reading must not cut it to either
    // limit.
    EXPECT_EQ(get(VRS_EXPOSURE).intValue, 3000000000) << "reads the exposure set in seconds";
    EXPECT_DOUBLE_EQ(get(VRS_EXP_SEC).floatValue, 3000.0);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, -1.0, VRS_FALSE), VRS_OK);
    EXPECT_EQ(get(VRS_EXPOSURE).intValue, 10) << "clamped to the minimum";
    // In microseconds this is about 1e306, still a finite double but far beyond any integer type,
    // so it has to be limited before it is converted.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 1e300, VRS_FALSE), VRS_OK);
    EXPECT_DOUBLE_EQ(get(VRS_EXP_SEC).floatValue, 7200.0) << "saturates, then clamps";
}

TEST_F(Controls, BooleansTruncateAndTheFlagComesAlone) {
    open([](StubCamera& c) {
        bare(c);
        c.hasCooler = 1;
    });
    // The double is cut to an integer first, so 0.7 becomes 0 and switches the cooler off.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_COOLER_ON, 0.7, VRS_FALSE), VRS_OK);
    EXPECT_EQ(get(VRS_COOLER_ON).boolValue, VRS_FALSE);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_COOLER_ON, 1.0, VRS_FALSE), VRS_OK);
    EXPECT_EQ(get(VRS_COOLER_ON).boolValue, VRS_TRUE);

    // The fraction is dropped, not rounded, and the value is stored even though the control is set
    // to automatic.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 120.9, VRS_TRUE), VRS_OK);
    _VRSBool automatic = VRS_FALSE;
    // Either output may be left out, but not both, as the last check shows.
    EXPECT_EQ(VRSGetConfig(0, VRS_GAIN, nullptr, &automatic), VRS_OK);
    EXPECT_EQ(automatic, VRS_TRUE);
    EXPECT_EQ(get(VRS_GAIN).intValue, 120);
    EXPECT_EQ(VRSGetConfig(0, VRS_GAIN, nullptr, nullptr), VRS_ERROR_NULL_POINTER);
}

// A value beyond the width the camera takes arrives as that width's nearer end and
// is clamped to the control's range; none wraps to the other end or to its low bits.
TEST_F(Controls, ValuesBeyondTheirTypeClampToTheRangeAndNeverWrap) {
    open([](StubCamera& c) {
        c.isColor = c.hasCooler = c.hasFan = c.hasLensHeater = 1;
        c.isFrameRateLimitSupported = c.isUsbBwLimitSupported = 1;
    });
    // Adding a small number to 2^32 gives a value whose low 32 bits are just that number, and 2^31
    // turns negative when cut to a signed 32-bit integer.
    constexpr int64_t k2p32 = int64_t(1) << 32, k2p31 = int64_t(1) << 31;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        _VRSConfig id;
        int64_t given;
        int64_t read;
    };
    // A wrapped value would often look valid. Gain 2^32 + 3 cut to 32 bits is 3, but must read
    // 500; white balance 2^31 would turn negative and read -1200 instead of 1200; a bandwidth of
    // 306 cut to 8 bits is 50, but must read 100.
    const Case cases[] = {
        {VRS_EXPOSURE, -1, 10},
        {VRS_EXPOSURE, kMin, 10},
        {VRS_EXPOSURE, kMax, 2000000000},  // the control's maximum; seconds reach further
        {VRS_EXPOSURE, 2000000001, 2000000000},
        {VRS_EXPOSURE, 2000000000, 2000000000},
        {VRS_EXPOSURE, 1234, 1234},
        {VRS_GAIN, k2p32 + 3, 500},
        {VRS_GAIN, -1, 0},
        {VRS_GAIN, 120, 120},
        {VRS_WB_R, k2p31, 1200},
        {VRS_WB_G, -k2p32 - 5, -1200},
        {VRS_WB_B, -300, -300},
        {VRS_OFFSET, k2p32, 200},
        {VRS_AUTOEXP_MAX_GAIN, k2p32 + 1, 500},
        {VRS_AUTOEXP_MAX_EXP_MS, -1, 1},
        {VRS_AUTOEXP_TARGET_BRIGHTNESS, k2p32 + 60, 200},
        {VRS_TARGET_TEMP, k2p31 + 10, 30},
        {VRS_TARGET_TEMP, -k2p31 - 10, -50},
        {VRS_FAN_POWER_PERC, 300, 100},
        {VRS_FAN_POWER_PERC, -1, 1},
        {VRS_LENS_HEATER_POWER_PERC, 256, 100},
        {VRS_FRAME_LIMIT, k2p32 + 1, 2000},
        {VRS_USB_BANDWIDTH_LIMIT, 256 + 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.id << " given " << c.given);
        _VRSConfigValue v{};
        v.intValue = c.given;
        // Out of range is not an error for the caller: the setter succeeds and only reading back
        // shows the clamped value.
        ASSERT_EQ(VRSSetConfig(0, c.id, v, VRS_FALSE), VRS_OK);
        EXPECT_EQ(get(c.id).intValue, c.read);
    }

    struct DoubleCase {
        _VRSConfig id;
        double given;
        int64_t read;
    };
    // 1e19 and 9.3e18 lie beyond the largest 64-bit integer, about 9.22e18, where a plain cast
    // from double is undefined in C++. For the cooler, any number that is not 0 after truncation
    // means on, negative ones included.
    const DoubleCase doubles[] = {
        {VRS_GAIN, 1e19, 500},
        {VRS_GAIN, -1e19, 0},
        {VRS_GAIN, std::numeric_limits<double>::infinity(), 500},
        {VRS_EXPOSURE, 9.3e18, 2000000000},
        {VRS_WB_R, -3e9, -1200},
        {VRS_COOLER_ON, 1e19, VRS_TRUE},
        {VRS_COOLER_ON, -1e19, VRS_TRUE},
        {VRS_COOLER_ON, 0.5, VRS_FALSE},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(testing::Message() << "control " << c.id << " given " << c.given);
        ASSERT_EQ(VRSSetConfig_M(0, c.id, c.given, VRS_FALSE), VRS_OK);
        const _VRSConfigValue v = get(c.id);
        // The cooler is a boolean control, so its result is read from boolValue and the others
        // from intValue.
        EXPECT_EQ(c.id == VRS_COOLER_ON ? int64_t(v.boolValue) : v.intValue, c.read);
    }
}

TEST_F(Controls, NotANumberIsRefusedAfterTheCallsOwnChecks) {
    open(bare);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Known values set beforehand, so the reads below can show that the refused calls left them
    // alone.
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 77, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 2.5, VRS_FALSE), VRS_OK);
    _VRSConfigValue v{};
    v.floatValue = nan;
    // The plain setter has to check as well, because a double control takes its value from
    // floatValue unconverted.
    EXPECT_EQ(VRSSetConfig(0, VRS_EXP_SEC, v, VRS_FALSE), VRS_ERROR_INVALID_ARGUMENT);
    // An integer, a double and a boolean control, so each kind of conversion meets the NaN.
    for (const _VRSConfig id : {VRS_GAIN, VRS_EXP_SEC, VRS_PIXELS_BINNING_SUM})
        EXPECT_EQ(VRSSetConfig_M(0, id, nan, VRS_FALSE), VRS_ERROR_INVALID_ARGUMENT) << id;
    EXPECT_EQ(get(VRS_GAIN).intValue, 77) << "nothing changed";
    EXPECT_DOUBLE_EQ(get(VRS_EXP_SEC).floatValue, 2.5);
    // A wrong identifier or a control not offered is reported ahead of the NaN. A client thus gets
    // the same code for those mistakes whatever the value.
    EXPECT_EQ(VRSSetConfig_M(5, VRS_GAIN, nan, VRS_FALSE), VRS_ERROR_INVALID_ID);
    EXPECT_EQ(VRSSetConfig_M(0, VRS_WB_R, nan, VRS_FALSE), VRS_ERROR_INVALID_CONFIG) << "not offered";
    EXPECT_EQ(VRSSetConfig_M(0, VRS_TEMPERATURE, nan, VRS_FALSE), VRS_ERROR_INVALID_CONFIG);
}

TEST_F(Controls, InitialisingAgainLeavesTheBinningSumAsTheFpgaHasIt) {
    open(bare);
    constexpr uint16_t kRegOutMode = 4;
    constexpr uint8_t kSumBit = 0x10;
    _VRSConfigValue on{};
    on.boolValue = VRS_TRUE;
    ASSERT_EQ(VRSSetConfig(0, VRS_PIXELS_BINNING_SUM, on, VRS_FALSE), VRS_OK);
    // Shows that the control really reached the register. Without this, the zero expected at the
    // end would also pass if the bit had never been set.
    ASSERT_EQ(cam->model->fpgaRegister(kRegOutMode) & kSumBit, kSumBit);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    EXPECT_EQ(get(VRS_PIXELS_BINNING_SUM).boolValue, VRS_FALSE) << "initialising applies the default";
    EXPECT_EQ(cam->model->fpgaRegister(kRegOutMode) & kSumBit, 0) << "and the FPGA has it too";
}

TEST_F(Controls, RefusalsAndValueTypes) {
    // These capabilities make the read-only controls available; on a camera without them the
    // answer would be VRS_ERROR_INVALID_CONFIG, and the write refusal would go untested.
    open([](StubCamera& c) { c.hasCooler = c.hasTempSensor = c.hasLensHeater = 1; });
    _VRSConfigValue v{};
    for (const _VRSConfig id : {VRS_TEMPERATURE, VRS_E_PER_ADU, VRS_COOL_POWER_PERC, VRS_LENS_HEATER})
        EXPECT_EQ(VRSSetConfig(0, id, v, VRS_FALSE), VRS_ERROR_CONFIG_NOT_WRITABLE) << id;
    _VRSValueType t;
    // The value type belongs to the control and not to a camera, so the call takes no camera
    // identifier. 32 and -1 are the nearest values outside 0 to 31.
    EXPECT_EQ(VRSGetConfigValueType(_VRSConfig(32), &t), VRS_ERROR_INVALID_CONFIG);
    EXPECT_EQ(VRSGetConfigValueType(_VRSConfig(-1), &t), VRS_ERROR_INVALID_CONFIG);
    EXPECT_EQ(VRSGetConfigValueType(VRS_EXPOSURE, nullptr), VRS_ERROR_NULL_POINTER);
    EXPECT_EQ(VRSSetConfig_M(0, _VRSConfig(40), 1.0, VRS_FALSE), VRS_ERROR_INVALID_CONFIG);
    const std::pair<_VRSConfig, _VRSValueType> types[] = {{VRS_EXPOSURE, VRS_VALUE_INT},
                                                          {VRS_TEMPERATURE, VRS_VALUE_DOUBLE},
                                                          {VRS_MONO_BIN, VRS_VALUE_BOOL},
                                                          {VRS_EXP_SEC, VRS_VALUE_DOUBLE},
                                                          {VRS_USB_BANDWIDTH_LIMIT, VRS_VALUE_INT},
                                                          {VRS_HQI, VRS_VALUE_BOOL}};
    for (const auto& [id, type] : types) {
        ASSERT_EQ(VRSGetConfigValueType(id, &t), VRS_OK);
        EXPECT_EQ(t, type) << id;
    }
    // Closed last, because from here on even the control count and a plain read are refused.
    ASSERT_EQ(VRSCloseCamera(0), VRS_OK);
    int n;
    EXPECT_EQ(VRSGetConfigsCount(0, &n), VRS_ERROR_NOT_OPENED);
    EXPECT_EQ(VRSGetConfig(0, VRS_GAIN, &v, nullptr), VRS_ERROR_NOT_OPENED);
}

}  // namespace
}  // namespace vrs::test
