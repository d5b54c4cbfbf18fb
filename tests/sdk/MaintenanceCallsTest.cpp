// The upkeep calls' own checks: argument order, refusals and what reaches the
// camera's flash, on a camera whose sensor operations all succeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FpgaUnits.h"
#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Drives the upkeep calls of the public API against one virtual camera and compares their results
// with three views of it: other API calls, the SDK's own camera object, and the flash and
// registers of the simulated model. The fixture plugs in and lists a 640 x 480 camera but leaves
// it closed, so a test can check refusals first and call openAndInit when it needs a working
// camera. Most of its tests are table driven, and cases in a table share that camera, so state
// left by one case or step carries into the next. The version and humidity tests build a rig of
// their own and therefore close their camera themselves.
constexpr uint32_t kCamIdRecord = 0x43000;

class MaintenanceCalls : public testing::Test {
  protected:
    // The factory is set before the camera is plugged in and counted, so that the listing builds a
    // StubCamera with these limits. The 640 x 480 size and the cooler limit of 80 are what the
    // table sizes and clamped powers in the tests are worked out from.
    void SetUp() override {
        VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<StubCamera>(index, uint16_t(pid), [](StubCamera& c) {
                c.maxWidth = 640;
                c.maxHeight = 480;
                c.hasCooler = c.hasFan = 1;
                c.coolerPowerMax = 80;
            });
        });
        cam = &rig.plug({.productId = 0x5850});
        ASSERT_EQ(VRSGetCameraCount(), 1);
    }
    // Runs for tests that never opened the camera too, so the result of the close is not checked.
    void TearDown() override { VRSCloseCamera(0); }
    // Returns void because the ASSERT macros need it. Until this has run, core is null, so a test
    // must call it before touching core.
    void openAndInit() {
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
        ASSERT_TRUE(core);
    }
    // Asks the API afresh on each call, so a change of the custom ID shows at once. It uses EXPECT
    // because ASSERT can't be used in a function that returns a value.
    std::string modelName() {
        _VRSCameraProperties p;
        EXPECT_EQ(VRSGetCameraPropertiesByID(0, &p), VRS_OK);
        return p.modelName;
    }

    // Declared before core: members are destroyed in reverse order, so the reference to the camera
    // object is dropped while the rig still exists.
    VirtualRig rig;
    RigCamera* cam = nullptr;
    std::shared_ptr<VRSCamera> core;
};

struct Call {
    const char* name;
    // False for the two threshold setters, which must succeed on a camera that is listed but
    // closed.
    bool needsOpen;
    std::function<_VRSErrorCode(int id)> run;     // valid pointers
    // Empty for the calls that have no null-pointer check here; the test skips those.
    std::function<_VRSErrorCode(int id)> nulled;  // a null pointer
};

std::vector<Call> maintenanceCalls() {
    // Static, so that lambdas without captures can use these variables and their addresses stay
    // valid after the function returns. The 16 bytes fit the 4 x 4 bitmap passed below.
    static _VRSBool yes = VRS_TRUE, flag;
    static int n, m, threshold = 100;
    static float f, g;
    static std::vector<unsigned char> bytes(16);
    return {
        {"SetUserCustomID", true, [](int id) { return VRSSetUserCustomID(id, "A", 1); }, nullptr},
        {"SetEnableDPS", true, [](int id) { return VRSSetEnableDPS(id, &yes); },
         [](int id) { return VRSSetEnableDPS(id, nullptr); }},
        {"DoMakeDPS", true, [](int id) { return VRSDoMakeDPS(id, &n, &m); },
         [](int id) { return VRSDoMakeDPS(id, &n, nullptr); }},
        {"DoMakeDPSByBitmap", true,
         [](int id) { return VRSDoMakeDPSByBitmap(id, bytes.data(), 16, 4, 4, &n, &m); },
         [](int id) { return VRSDoMakeDPSByBitmap(id, bytes.data(), 16, 4, 4, nullptr, &m); }},
        {"ReadDPSTableImg", true, [](int id) { return VRSReadDPSTableImg(id, bytes.data(), 16); },
         [](int id) { return VRSReadDPSTableImg(id, nullptr, 16); }},
        {"ReadDarkBuffer", true, [](int id) { return VRSReadDarkBuffer(id, bytes.data(), 16); },
         [](int id) { return VRSReadDarkBuffer(id, nullptr, 16); }},
        {"SetMakeDark", true, [](int id) { return VRSSetMakeDark(id, &yes, &n, &m); },
         [](int id) { return VRSSetMakeDark(id, &yes, &n, nullptr); }},
        {"IsMakingDark", true, [](int id) { return VRSIsMakingDark(id, &flag); },
         [](int id) { return VRSIsMakingDark(id, nullptr); }},
        {"SetDPSHotPixThreshold", false,
         [](int id) { return VRSSetDPSHotPixThreshold(id, &threshold, &yes); },
         [](int id) { return VRSSetDPSHotPixThreshold(id, nullptr, &yes); }},
        {"SetDPSColdPixThreshold", false,
         [](int id) { return VRSSetDPSColdPixThreshold(id, &threshold, &yes); },
         [](int id) { return VRSSetDPSColdPixThreshold(id, &threshold, nullptr); }},
        {"DPSDeadPixelNumber", true, [](int id) { return VRSDPSDeadPixelNumber(id, &n, &m); },
         [](int id) { return VRSDPSDeadPixelNumber(id, nullptr, &m); }},
        {"GetHumiAndTemp", true, [](int id) { return VRSGetHumiAndTemp(id, &f, &g); },
         [](int id) { return VRSGetHumiAndTemp(id, &f, nullptr); }},
        {"SetCoolerPower", true, [](int id) { return VRSSetCoolerPower(id, 10); }, nullptr},
    };
}

// Pins the order of the checks by making several things wrong at once: a null pointer wins over a
// bad identifier, and over the closed state for camera 0. The camera is deliberately never opened
// here. Identifier 3 is refused like -1 and 16 because the rig holds a single camera, at 0.
TEST_F(MaintenanceCalls, NullPointersThenIdentifiersThenTheOpenState) {
    for (const Call& c : maintenanceCalls()) {
        SCOPED_TRACE(c.name);
        if (c.nulled) {
            for (int id : {0, -1, 16, 3}) EXPECT_EQ(c.nulled(id), VRS_ERROR_NULL_POINTER) << id;
        }
        for (int id : {-1, 16, 1000, 3}) EXPECT_EQ(c.run(id), VRS_ERROR_INVALID_ID) << id;
        if (c.needsOpen) {
            EXPECT_EQ(c.run(0), VRS_ERROR_NOT_OPENED);
        } else {
            EXPECT_EQ(c.run(0), VRS_OK) << "works on a listed camera";
        }
    }
}

// Each case overwrites the ID of the one before, so the cases that store nothing also prove that
// an earlier ID is cleared: the null text follows "ScopeA" and must bring the plain name back.
TEST_F(MaintenanceCalls, CustomIdIsCutTo16AndShowsInTheModelName) {
    openAndInit();
    const std::string plain = modelName();
    ASSERT_EQ(plain, "Fennic-C");
    struct Case {
        const char* text;
        int length;
        std::string stored;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", 20, "ABCDEFGHIJKLMNOP"},
        {"ScopeA", 6, "ScopeA"},
        {nullptr, 5, ""},
        {"ScopeB", 3, "Sco"},
        {"ScopeC", 0, ""},
        {"ScopeD", -4, ""},
        {"Sco", 16, "Sco"},  // a text shorter than its length: nothing past its end is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        ASSERT_EQ(VRSSetUserCustomID(0, c.text, c.length), VRS_OK);
        // An empty ID adds no brackets; "ScopeB" with length 3 gives "Fennic-C [Sco]".
        EXPECT_EQ(modelName(), c.stored.empty() ? plain : plain + " [" + c.stored + "]");
        _VRSCameraProperties p;
        ASSERT_EQ(VRSGetCameraPropertiesByID(0, &p), VRS_OK);
        // The length is bounded at 16 because an ID of full length, as in the first case, leaves
        // no room for a terminator within those 16 characters.
        EXPECT_EQ(std::string(p.userCustomID, strnlen(p.userCustomID, 16)), c.stored);
        // Read from the simulated flash rather than through the SDK, so a value that is merely
        // cached can't pass.
        const std::vector<uint8_t> record = cam->model->flash(kCamIdRecord, 64);
        // The string is built up to the first zero byte, so this also checks that a zero follows
        // the mark.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "CAMID:");
        EXPECT_EQ(record[22], c.stored.size()) << "the stored length";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[24]), c.stored.size()), c.stored);
    }
}

// The snapshot is taken once the exposure has started, so whatever differs afterwards comes from
// the refused call. Both the flash record and the name the API reports must still hold "Before".
TEST_F(MaintenanceCalls, CustomIdIsRefusedDuringACapture) {
    openAndInit();
    ASSERT_EQ(VRSSetUserCustomID(0, "Before", 6), VRS_OK);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    const std::vector<uint8_t> before = cam->model->flash(kCamIdRecord, 64);
    EXPECT_EQ(VRSSetUserCustomID(0, "During", 6), VRS_ERROR_EXPOSING);
    EXPECT_EQ(cam->model->flash(kCamIdRecord, 64), before);
    EXPECT_EQ(modelName(), "Fennic-C [Before]");
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(MaintenanceCalls, DarkFrameAndTableArguments) {
    openAndInit();
    // The frame count: 0 and below average five frames, and no more than a hundred are averaged.
    for (const auto& [given, used] :
         std::vector<std::pair<int, int>>{{0, 5},
                                          {-3, 5},
                                          {1, 1},
                                          {7, 7},
                                          {100, 100},
                                          {101, 100},
                                          {std::numeric_limits<int>::max(), 100}}) {
        _VRSBool on = VRS_TRUE, making = VRS_FALSE;
        // Starts at -1, which is no valid count, so a call that leaves the output alone can't
        // pass.
        int count = given, usedCount = -1;
        ASSERT_EQ(VRSSetMakeDark(0, &on, &count, &usedCount), VRS_OK);
        EXPECT_EQ(usedCount, used) << given;
        ASSERT_EQ(VRSIsMakingDark(0, &making), VRS_OK);
        EXPECT_EQ(making, VRS_TRUE);
    }
    _VRSBool off = VRS_FALSE, making = VRS_TRUE;
    int count = 3, usedCount = 0;
    // Averaging is switched off with no frame captured, which is the state the dark-buffer checks
    // further down rely on.
    ASSERT_EQ(VRSSetMakeDark(0, &off, &count, &usedCount), VRS_OK);
    ASSERT_EQ(VRSIsMakingDark(0, &making), VRS_OK);
    EXPECT_EQ(making, VRS_FALSE);

    const int full = 640 * 480;
    // One byte longer than a frame, so the case that passes full + 1 still describes memory that
    // exists.
    std::vector<unsigned char> bitmap(full + 1, 0);
    int dead = -7, size = -7;
    struct BitmapCase {
        int bitmapSize, width, height;
        _VRSErrorCode want;
    };
    // 320 x 960 is also 307200 bytes, so its refusal shows that the shape is compared with the
    // sensor and not just the byte count. The accepted case comes last because the checks after
    // the loop read its outputs, and the table it makes is needed again below.
    for (const BitmapCase& c : {BitmapCase{full - 1, 640, 480, VRS_ERROR_INVALID_ARGUMENT},
                                {full + 1, 640, 480, VRS_ERROR_INVALID_ARGUMENT},
                                {320 * 960, 320, 960, VRS_ERROR_INVALID_ARGUMENT},
                                {full, 640, 480, VRS_OK}}) {
        SCOPED_TRACE(c.bitmapSize);
        EXPECT_EQ(VRSDoMakeDPSByBitmap(0, bitmap.data(), c.bitmapSize, c.width, c.height, &dead, &size),
                  c.want);
    }
    EXPECT_EQ(dead, 0);
    // 2 bytes and then 4 for each of the 480 rows: 1922 in all.
    EXPECT_EQ(size, 2 + 2 * 480 * 2) << "every row is listed, with no pixels";
    // A null bitmap is reported as a failed operation, unlike a null output pointer, which gives
    // the null-pointer error.
    EXPECT_EQ(VRSDoMakeDPSByBitmap(0, nullptr, full, 640, 480, &dead, &size), VRS_ERROR_OPERATION_FAILED);

    // Before any frame was averaged there is no dark to read or to build from.
    std::vector<unsigned char> dark(size_t(full) * 2);
    struct BufferCase {
        unsigned char* buffer;
        int size;
        _VRSErrorCode want;
    };
    // A size of 0 counts as a missing buffer, while -1 counts as a wrong size. The last case has
    // the right size, two bytes for each pixel or 614400, and fails only for want of a dark.
    for (const BufferCase& c : {BufferCase{dark.data(), 0, VRS_ERROR_NULL_POINTER},
                                {nullptr, full * 2, VRS_ERROR_NULL_POINTER},
                                {dark.data(), full * 2 - 1, VRS_ERROR_OPERATION_FAILED},
                                {dark.data(), -1, VRS_ERROR_OPERATION_FAILED},
                                {dark.data(), full * 2, VRS_ERROR_OPERATION_FAILED}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(VRSReadDarkBuffer(0, c.buffer, c.size), c.want);
    }
    // The successful bitmap call has written both, so they are set again to a value no result
    // would have.
    dead = size = -7;
    EXPECT_EQ(VRSDoMakeDPS(0, &dead, &size), VRS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(dead, -7) << "outputs untouched on a refusal";
    EXPECT_EQ(size, -7);

    // The table image needs a loaded table and the full sensor size.
    _VRSBool on = VRS_TRUE;
    // Succeeds because the accepted bitmap above left a table; on an untouched camera the same
    // call fails, as EnablingWithoutATableInFlashFails shows.
    ASSERT_EQ(VRSSetEnableDPS(0, &on), VRS_OK);
    // Filled with 9, so each zero counted below must have been written by the call. The extra byte
    // backs the full + 1 case and is left out of the count.
    std::vector<unsigned char> image(full + 1, 9);
    EXPECT_EQ(VRSReadDPSTableImg(0, image.data(), 0), VRS_ERROR_NULL_POINTER);
    EXPECT_EQ(VRSReadDPSTableImg(0, image.data(), full + 1), VRS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(VRSReadDPSTableImg(0, image.data(), full), VRS_OK);
    EXPECT_EQ(std::count(image.begin(), image.begin() + full, 0), full);
}

// Only switching on needs a table: switching off must succeed without one, and the dead-pixel
// query then answers with zeros instead of an error.
TEST_F(MaintenanceCalls, EnablingWithoutATableInFlashFails) {
    openAndInit();
    EXPECT_FALSE(core->dpsEnabled) << "the factory flash holds no table";
    _VRSBool on = VRS_TRUE, off = VRS_FALSE;
    EXPECT_EQ(VRSSetEnableDPS(0, &on), VRS_ERROR_OPERATION_FAILED);
    EXPECT_FALSE(core->dpsEnabled);
    EXPECT_EQ(VRSSetEnableDPS(0, &off), VRS_OK);
    int dead = -1, size = -1;
    ASSERT_EQ(VRSDPSDeadPixelNumber(0, &dead, &size), VRS_OK);
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(size, 0);
}

TEST_F(MaintenanceCalls, AStoredTableThatDoesNotStartWithTheMarkIsRefused) {
    openAndInit();
    // A valid record around a payload whose first table word is not 0xFFFF.
    const uint8_t payload[] = {1, 0, 0, 0, 0x00, 0x00, 0x05, 0x00, 0xFF, 0xFF};
    // Written through the camera object to get past the table builder, which would not produce
    // such content. The write itself must succeed, so that the refusal below can only come from
    // what the record holds. The payload does contain the mark, but at its end.
    ASSERT_EQ(core->FlashHpcWrite(payload, sizeof payload, nullptr), FlashResult::Ok);
    _VRSBool on = VRS_TRUE;
    EXPECT_EQ(VRSSetEnableDPS(0, &on), VRS_ERROR_OPERATION_FAILED);
    EXPECT_FALSE(core->dpsEnabled);
    // Shorter than its count field.
    const uint8_t stub[] = {1, 0};
    ASSERT_EQ(core->FlashHpcWrite(stub, sizeof stub, nullptr), FlashResult::Ok);
    EXPECT_EQ(VRSSetEnableDPS(0, &on), VRS_ERROR_OPERATION_FAILED);
}

TEST_F(MaintenanceCalls, TriggerHumidityAndCoolerPower) {
    _VRSBool flag = VRS_TRUE;
    // Has to run before openAndInit, as does the next query: support can be asked of a closed
    // camera, the trigger mode can't.
    ASSERT_EQ(VRSGetIsSupportTrigger(0, &flag), VRS_OK) << "on a listed camera that is not open";
    EXPECT_EQ(flag, VRS_FALSE);
    EXPECT_EQ(VRSGetTrgModeEnable(0, &flag), VRS_ERROR_NOT_OPENED);
    openAndInit();
    EXPECT_EQ(VRSSetTrgModeEnable(0, VRS_TRUE), VRS_ERROR_OPERATION_FAILED) << "no trigger input";

    // A sensor driver that reads no humidity leaves both at 0 (the Merrow 455's
    // reading through the wire is checked below).
    float humidity = -1, temperature = -1;
    ASSERT_EQ(VRSGetHumiAndTemp(0, &humidity, &temperature), VRS_OK);
    EXPECT_EQ(humidity, 0.0f);
    EXPECT_EQ(temperature, 0.0f);

    // The cooler register holds the duty of the drive in tenths of a percent.
    constexpr uint16_t kRegCool = 37;
    struct Case {
        int power;
        uint8_t stored;  // percent after the clamp
    };
    // Duties of the drive, worked out by hand (CoolerRegisterHoldsTheDutyOfTheDrive).
    auto dutyOf = [](uint8_t percent) -> int {
        // A percentage without a worked-out duty gives -1, which no register value should match,
        // so a new case below needs its entry here.
        switch (percent) {
            case 0:
                return 0;
            case 30:
                return 132;
            case 50:
                return 171;
            case 80:
                return 216;
            default:
                return -1;
        }
    };
    // The wide values show that the clamp comes before any narrowing to a byte. 0x100 + 30 is 286
    // and must give 80, where its low byte alone would give 30; 256 would turn into 0, and -1 into
    // 255 and so 80 instead of 0.
    for (const Case c : {Case{50, 50},
                         {0, 0},
                         {0x100 + 30, 80},
                         {255, 80},
                         {256, 80},
                         {-1, 0},
                         {std::numeric_limits<int>::max(), 80},
                         {std::numeric_limits<int>::min(), 0}}) {
        SCOPED_TRACE(c.power);
        ASSERT_EQ(VRSSetCoolerPower(0, c.power), VRS_OK);
        unsigned char percent = 0;
        ASSERT_TRUE(core->GetCoolerPower(percent));
        EXPECT_EQ(percent, c.stored);
        EXPECT_EQ(cam->model->fpgaRegister(kRegCool), dutyOf(c.stored));
        // The fan follows the power, and since zero and nonzero powers alternate in the table it
        // is seen going both on and off.
        EXPECT_EQ(bool(core->fanOn), c.stored != 0);
    }
    // While regulation is on, a fixed power is refused even though 20 is within range.
    ASSERT_TRUE(core->SetCoolerOn(true));
    EXPECT_EQ(VRSSetCoolerPower(0, 20), VRS_ERROR_OPERATION_FAILED) << "the cooler regulates itself";
    ASSERT_TRUE(core->SetCoolerOn(false));
}

TEST(FirmwareAndFpgaVersions, EachPartArrivesInItsOwnOutput) {
    VirtualRig rig;
    // The firmware and FPGA versions are given different values, 42 and 31, so swapped outputs
    // would show. The build is returned ahead of the sub-version.
    rig.plug({.productId = 0x5850, .firmwareVersion = 0x2A, .fpgaVersion = 31});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    int firmware = -1, version = -1, build = -1, subVersion = -1;
    ASSERT_EQ(VRSGetCameraFWAndFPGAVer(0, &firmware, &version, &build, &subVersion), VRS_OK);
    EXPECT_EQ(firmware, 0x2A);
    EXPECT_EQ(version, 31);
    EXPECT_EQ(subVersion, sim::FpgaRegisterFile::kVersionMinor);
    EXPECT_EQ(build, int(sim::FpgaRegisterFile::kBuild));
    EXPECT_EQ(VRSCamerasManager::GetInstance()->AcquireCamera(0)->fpgaVersion, 31)
        << "the version the camera object read when it was made";
    VRSCloseCamera(0);
}

// The cooler register (37) holds a PWM duty whose square is the power: with the drive
// scale of 0.9, p percent is a drive of 9p tenths of a percent, and the duty is
// trunc(sqrt(drive) / 31.62 x 255). The duties below are worked out by hand.
TEST_F(MaintenanceCalls, CoolerRegisterHoldsTheDutyOfTheDrive) {
    openAndInit();
    constexpr uint16_t kRegCool = 37;
    struct Case {
        int percent;
        uint8_t duty;
    };
    // For 50 percent the drive is 450, its root 21.21, and 21.21 / 31.62 x 255 = 171.07, stored as
    // 171. The cases 30 and 10 come to about 132.51 and 76.51, so they also tell truncation from
    // rounding.
    for (const Case c : {Case{50, 171}, {30, 132}, {80, 216}, {1, 24}, {10, 76}, {0, 0}}) {
        SCOPED_TRACE(c.percent);
        ASSERT_EQ(VRSSetCoolerPower(0, c.percent), VRS_OK);
        EXPECT_EQ(cam->model->fpgaRegister(kRegCool), c.duty);
    }
}

// The humidity and its sensor's temperature come with the temperature reading
// (request 0xA8's third and fourth values, tenths): read at initialisation and
// refreshed by the cooling thread.
TEST(Humidity, IsTheCameraReadingAtInitialisationAndAfterwards) {
    VirtualRig rig(false);
    RigCamera& cam = rig.plug({.productId = 0x4554});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    const int16_t first[] = {-52, 215, 415, 183};
    // Set before the camera is initialised, since that is when the first reading is taken. The
    // third value, 415, becomes 41.5 and the fourth, 183, becomes 18.3.
    cam.model->setTemperatures(first);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    float humidity = 0, temperature = 0;
    ASSERT_EQ(VRSGetHumiAndTemp(0, &humidity, &temperature), VRS_OK);
    EXPECT_FLOAT_EQ(humidity, 41.5f);
    EXPECT_FLOAT_EQ(temperature, 18.3f);

    const int16_t later[] = {-50, 210, 623, 97};
    cam.model->setTemperatures(later);
    // The limit only ends the wait if no refresh arrives; normally the loop stops at the first
    // changed humidity.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        ASSERT_EQ(VRSGetHumiAndTemp(0, &humidity, &temperature), VRS_OK);
        // Leaves the loop with both values from a single call, so the checks below also require
        // that humidity and temperature change together. The exact comparison works because 41.5
        // has an exact float representation.
        if (humidity != 41.5f) break;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < limit);
    EXPECT_FLOAT_EQ(humidity, 62.3f) << "refreshed by the cooling thread";
    EXPECT_FLOAT_EQ(temperature, 9.7f);
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
}

}  // namespace
}  // namespace vrs::test
