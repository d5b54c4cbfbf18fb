// Region of interest, binning and format in the camera core, on a 3856 x 2180
// sensor whose driver accepts everything and records the reprogramming order.
#include <gtest/gtest.h>

#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Checks how the camera core turns requested sizes, starts, binning and formats into stored
// values, and which sensor steps each change triggers. Each test builds a StubCamera through
// sensor, optionally adjusting its capabilities, and calls the setters directly without the public
// interface. The stub appends a short word to calls for each reprogramming step, so tests clear
// that string before the part they want to observe. The lifecycle tests at the end apply the same
// method to timing limits, then check defaults, gain conversion, sensor modes and the custom
// identifier.
struct Geometry {
    uint32_t width, height;
    int32_t x, y;
};

Geometry geometryOf(const VRSCamera& c) {
    return {c.imgWidth, c.imgHeight, c.startX, c.startY};
}

// The shape callback goes to the constructor, ahead of InitCameraParameters, and sets capability
// fields; the default leaves the stub as it is.
std::unique_ptr<StubCamera> sensor(const StubCamera::Shape& shape = {}) {
    auto cam = std::make_unique<StubCamera>(-1, 0x5850, shape);
    cam->InitCameraParameters();
    return cam;
}

TEST(CameraGeometry, SizesAndStartsAreAlignedAndClamped) {
    struct Case {
        const char* what;
        unsigned bin;
        unsigned w, h;  // SetImgSize
        int x, y;       // then SetImgStartPixel, unless x is -2
        Geometry expected;
    };
    // In the first row 1001 x 501 is cut to 1000 x 500 and centred: (3856 - 1000) / 2 = 1428 and
    // (2180 - 500) / 2 = 840. The tiny size is raised to 4 x 2, where the centred y of 1089 drops
    // to the even 1088. A start of 3001 is pulled back to 3856 - 1000 = 2856 so that the image
    // still fits.
    const Case cases[] = {
        {"odd size, centred", 1, 1001, 501, -2, 0, {1000, 500, 1428, 840}},
        {"zero asks for the largest at bin 2", 2, 0, 0, -2, 0, {1928, 1090, 0, 0}},
        {"tiny size", 1, 2, 1, -2, 0, {4, 2, 1926, 1088}},
        {"start past the right edge", 1, 1000, 500, 3001, 0, {1000, 500, 2856, 0}},
        {"odd start rounds down to even", 1, 1000, 500, 5, 7, {1000, 500, 4, 6}},
        {"size wider than the sensor", 1, 5000, 3000, -2, 0, {3856, 2180, 0, 0}},
        {"negative start centres", 1, 1000, 500, -1, -1, {1000, 500, 1428, 840}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cam = sensor();
        // Binning comes first because sizes are counted in binned pixels: at bin 2 the largest
        // image is 1928 x 1090.
        ASSERT_TRUE(cam->SetBin(uint8_t(c.bin)));
        ASSERT_TRUE(cam->SetImgSize(c.w, c.h));
        // The marker is -2 because -1 is a genuine request here, the one that centres the image.
        if (c.x != -2) {
            ASSERT_TRUE(cam->SetImgStartPixel(c.x, c.y));
        }
        const Geometry g = geometryOf(*cam);
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
        EXPECT_EQ(g.x, c.expected.x);
        EXPECT_EQ(g.y, c.expected.y);
    }
}

TEST(CameraGeometry, BinKeepsTheSensorAreaAndSplitsBetweenSensorAndFpga) {
    auto cam = sensor([](StubCamera& c) {
        c.hasHardwareBin = 1;
        // The table is indexed by factor minus one.
        c.hwBinCapable[1] = 1;  // the sensor bins by 2 only
    });
    ASSERT_TRUE(cam->SetImgSize(1000, 500));
    ASSERT_TRUE(cam->SetImgStartPixel(100, 50));
    ASSERT_TRUE(cam->SetBin(2));
    // The same sensor area is kept, so 1000 x 500 at (100, 50) becomes 500 x 250 at (50, 25), and
    // the odd 25 is rounded down to 24.
    const Geometry g = geometryOf(*cam);
    EXPECT_EQ(g.width, 500u);
    EXPECT_EQ(g.height, 250u);
    EXPECT_EQ(g.x, 50);
    EXPECT_EQ(g.y, 24);
    // A capable sensor is not enough: until SetHardBin turns it on, the whole factor stays in
    // softBin.
    EXPECT_EQ(cam->softBin, 2);
    EXPECT_EQ(cam->hardBin, 1);

    ASSERT_TRUE(cam->SetHardBin(true));
    EXPECT_EQ(cam->hardBin, 2);
    EXPECT_EQ(cam->softBin, 1);
    EXPECT_EQ(cam->imgWidth, 500u) << "hardware binning leaves the output size";
    // The two parts multiply to the requested factor: 4 is 2 on the sensor times 2 after it, while
    // 3 falls entirely to softBin.
    ASSERT_TRUE(cam->SetBin(4));
    EXPECT_EQ(cam->hardBin, 2);
    EXPECT_EQ(cam->softBin, 2);
    ASSERT_TRUE(cam->SetBin(3));
    EXPECT_EQ(cam->hardBin, 1) << "the sensor cannot bin by 3";
    EXPECT_EQ(cam->softBin, 3);
}

TEST(CameraGeometry, ReprogrammingRunsInOrderAndStopsAtTheFirstFailure) {
    auto cam = sensor();
    ASSERT_TRUE(cam->SetImgSize(1000, 500));
    EXPECT_EQ(cam->calls, "res pos exp ");

    cam->calls.clear();
    // Makes the named step fail. The step is still recorded, and the exposure step after it must
    // not run.
    cam->failOn = "pos";
    EXPECT_FALSE(cam->SetImgSize(800, 400));
    EXPECT_EQ(cam->calls, "res pos ");
    EXPECT_EQ(cam->imgWidth, 800u) << "the new values stay stored";

    cam->calls.clear();
    cam->failOn.clear();
    EXPECT_TRUE(cam->SetImgSize(800, 400)) << "the same size again is accepted at once";
    EXPECT_EQ(cam->calls, "");
    // Both coordinates are even and differ from the centred start, so this is a real change.
    EXPECT_TRUE(cam->SetImgStartPixel(10, 10));
    EXPECT_EQ(cam->calls, "pos ") << "a start alone reprograms only the start";
}

TEST(CameraGeometry, RefusalsChangeNothing) {
    auto cam = sensor([](StubCamera& c) {
        c.hasBinOutMode = 0;
        c.maxBin = 4;
    });
    ASSERT_TRUE(cam->SetImgSize(1000, 500));
    // Drops the steps of the setup above, so the empty record checked at the end covers the
    // refusals alone.
    cam->calls.clear();
    EXPECT_FALSE(cam->SetBin(0));
    EXPECT_FALSE(cam->SetBin(5));
    EXPECT_FALSE(cam->SetHardBin(true)) << "no hardware binning";
    EXPECT_FALSE(cam->SetSenModeIndex(0)) << "no sensor modes";
    EXPECT_FALSE(cam->SetBinOutMode(true));
    EXPECT_FALSE(cam->SetImgType(FMT_RGB24)) << "a mono camera offers no RGB24";
    EXPECT_TRUE(cam->SetMonoBin(true)) << "mono bin on a mono camera is a no-op";
    EXPECT_EQ(cam->monoBin, 0);
    EXPECT_EQ(cam->calls, "");
    EXPECT_EQ(cam->bin, 1);
    EXPECT_EQ(cam->imgWidth, 1000u);
}

TEST(CameraGeometry, OnlyABitWidthChangeReprograms) {
    // A colour camera is needed because a mono one refuses FMT_RGB24.
    auto cam = sensor([](StubCamera& c) {
        c.isColor = 1;
        c.bayerPattern = 0;
        c.supportsRgb24 = c.supportsMono8 = 1;
    });
    ASSERT_TRUE(cam->SetImgSize(1000, 500));
    cam->calls.clear();
    EXPECT_TRUE(cam->SetImgType(FMT_RGB24));
    EXPECT_TRUE(cam->SetImgType(FMT_MONO8));
    EXPECT_EQ(cam->calls, "") << "8-bit formats share the sensor's data";
    EXPECT_FALSE(cam->is16Bit);
    // Leaving 8 bits flips is16Bit, and that runs all three steps again.
    EXPECT_TRUE(cam->SetImgType(FMT_RAW16));
    EXPECT_TRUE(cam->is16Bit);
    EXPECT_EQ(cam->calls, "res pos exp ");
}

TEST(CameraLifecycle, TimingLimitsReprogramOnlyOnChange) {
    auto cam = sensor([](StubCamera& c) {
        c.isUsbBwLimitSupported = 1;
        c.isFrameRateLimitSupported = 1;
    });
    cam->calls.clear();
    EXPECT_TRUE(cam->SetFrameRateLimit(0));
    EXPECT_TRUE(cam->SetUsbBwLimit(80));
    EXPECT_EQ(cam->calls, "") << "the current values change nothing";
    // Out-of-range limits are clamped and accepted, not refused: 5000 becomes 2000, and 10 below
    // becomes 35. Each change runs only the exposure step.
    EXPECT_TRUE(cam->SetFrameRateLimit(5000));
    EXPECT_EQ(cam->frameRateLimit, 2000u);
    EXPECT_TRUE(cam->SetUsbBwLimit(10));
    EXPECT_EQ(cam->usbBwLimit, 35);
    EXPECT_EQ(cam->calls, "exp exp ");
}

TEST(CameraLifecycle, DefaultsAndTables) {
    auto plain = sensor();
    EXPECT_EQ(plain->usbBwLimit, 80);
    // A camera with frame memory starts with a bandwidth limit of 90 instead of 80.
    auto memory = sensor([](StubCamera& c) { c.hasFrameMemory = 1; });
    memory->InitCameraParameters();
    EXPECT_EQ(memory->usbBwLimit, 90);
    EXPECT_EQ(memory->usbBwLimitDefault, 90);

    plain->ePerAduAtMinGain = 1.5f;
    plain->gain = 200;
    // A gain of 200 is a factor of ten, so 1.5 electrons per count becomes 0.15.
    EXPECT_FLOAT_EQ(plain->GetEGain(), 0.15f);

    EXPECT_FALSE(plain->GetSenModeIndex(nullptr)) << "no sensor modes";
    auto modes = sensor([](StubCamera& c) {
        c.hasSensorModes = 1;
        c.sensorModeCount = 2;
        // Index and identifier differ on purpose: index 1 must be looked up as mode 2, whose name
        // is HDR.
        c.sensorModeIds[1] = 2;
    });
    ASSERT_NE(modes->GetSensorModeInfo(1), nullptr);
    EXPECT_STREQ(modes->GetSensorModeInfo(1)->name, "HDR");
    EXPECT_EQ(modes->GetSensorModeInfo(2), nullptr) << "index equal to the count";
    EXPECT_EQ(modes->GetSensorModeInfo(-1), nullptr);
    int index = -1;
    EXPECT_TRUE(modes->GetSenModeIndex(&index));
    EXPECT_EQ(index, 0);

    // Sixteen characters fill the field, leaving no room for a terminator.
    std::memcpy(plain->userCustomID, "0123456789ABCDEF", 16);
    char id[20];
    std::memset(id, '#', sizeof id);
    EXPECT_TRUE(plain->ReadCustomID(id, 20));
    EXPECT_EQ(std::string(id, 16), "0123456789ABCDEF");
    // The untouched byte also shows that no terminator is added, so a caller must bound the text
    // itself.
    EXPECT_EQ(id[16], '#') << "at most 16 bytes are copied";
}

}  // namespace
}  // namespace vrs::test
