// AR0130 pictures end to end: the public calls drive a VRS130C or a Kalmi-M through
// the real libusb and the virtual bus, and every delivered image is compared, pixel
// for pixel, with the virtual sensor's own rendering of what its registers describe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VRSImgProcess.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each output pixel is fetched from its mirrored source: with w = 4 and `fh` set, x = 0 reads
// column 3. The colour mosaic is mirrored along with the picture, so expected() must pass the same
// flips on to the Bayer conversion.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& raw, uint32_t w, uint32_t h, bool wide, bool fh,
                             bool fv) {
    const size_t bpp = wide ? 2 : 1;
    std::vector<uint8_t> out(raw.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = fh ? w - 1 - x : x, sy = fv ? h - 1 - y : y;
            // Whole samples are copied, so the two bytes of a 16-bit pixel keep their order when
            // the row is reversed.
            std::memcpy(&out[(size_t(y) * w + x) * bpp], &raw[(size_t(sy) * w + sx) * bpp], bpp);
        }
    return out;
}

// Runs every test on both models. Tests act through the public calls and use `core`, the SDK's own
// camera object, and `cam`, the simulated device, to see what each side believes.
class Ar0130Pictures : public testing::TestWithParam<uint16_t> {
  protected:
    void SetUp() override {
        cam = &rig.plug({.productId = GetParam(), .noise = false});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
        ASSERT_TRUE(core);
        exposure(0.005);
    }
    void TearDown() override { VRSCloseCamera(0); }

    bool colour() const { return GetParam() == 0x1302; }
    void exposure(double seconds) { ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, seconds, VRS_FALSE), VRS_OK); }
    // The start goes in after the size because the furthest start that fits depends on it: 400
    // columns of 1284 leave 884 at most. Sizes and starts count binned pixels, so the full width
    // at bin 2 is 642.
    void geometry(int bin, int x, int y, int w, int h, _VRSImageFormat format) {
        ASSERT_EQ(VRSSetImageFormat(0, format), VRS_OK);
        ASSERT_EQ(VRSSetImageBin(0, bin), VRS_OK);
        ASSERT_EQ(VRSSetImageSize(0, w, h), VRS_OK);
        ASSERT_EQ(VRSSetImageStartPos(0, x, y), VRS_OK);
    }
    // Sized from what the SDK settled on, not from what the test requested. A 256x128 region takes
    // 65536 bytes in RAW16 and 98304 in RGB24.
    size_t imageBytes() const {
        const size_t pixels = size_t(core->imgWidth) * core->imgHeight;
        return core->imgFormat == FMT_RAW16 ? pixels * 2 : core->imgFormat == FMT_RGB24 ? pixels * 3 : pixels;
    }
    // Uses EXPECT because gtest's ASSERT macros need a void function. After a failed read the
    // buffer is still returned, and the caller's comparison runs on it.
    std::vector<uint8_t> frame(int timeoutMs = 3000) {
        std::vector<uint8_t> image(imageBytes());
        EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), timeoutMs), VRS_OK);
        return image;
    }
    // Polls until the deadline, then reads the flag once more, so a capture that ends during the
    // last sleep still counts.
    bool capturingEnds(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        while (core->isCapturing && Clock::now() < end) std::this_thread::sleep_for(5ms);
        return !core->isCapturing;
    }
    // An image can be delivered while its capture is still marked as running, so this waits for
    // the previous one to finish before starting another.
    std::vector<uint8_t> single(int timeoutMs = 3000) {
        EXPECT_TRUE(capturingEnds(5s)) << "the last capture is still winding down";
        EXPECT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
        return frame(timeoutMs);
    }

    // What the camera sends for readout `r`, checked against the geometry the SDK
    // asked for, and taken through the host's flip and format.
    std::vector<uint8_t> expected(const sim::ReadoutSettings& r) {
        const VRSCamera& c = *core;
        // `r` comes from the simulated registers and `c` from the SDK's bookkeeping. Comparing
        // them first reports a wrong register by name, not just as differing pixels.
        EXPECT_EQ(r.fpgaBin, c.softBin);
        EXPECT_EQ(r.outWidth(), c.imgWidth);
        EXPECT_EQ(r.outHeight(), c.imgHeight);
        EXPECT_EQ(r.is16Bit, bool(c.is16Bit));
        EXPECT_EQ(r.colourBin, c.isColor && !c.monoBin);
        EXPECT_EQ(uint32_t(r.hwX), c.sensorStartX);
        EXPECT_EQ(uint32_t(r.hwY), c.sensorStartY);
        const uint32_t w = c.imgWidth, h = c.imgHeight;
        const bool fh = c.flipHorizontal, fv = c.flipVertical;
        // The rendering is unflipped, since mirroring is the host's work. Raw formats are complete
        // after this step; only RGB24 and MONO8 go on to the Bayer conversion.
        std::vector<uint8_t> raw = flipped(cam->model->render(r, 0), w, h, c.is16Bit, fh, fv);
        const int32_t format = c.imgFormat;
        if (format != FMT_RGB24 && format != FMT_MONO8) return raw;
        std::vector<uint8_t> out(size_t(w) * h * (format == FMT_RGB24 ? 3 : 1));
        VRSImgProcess process;
        process.ConvertColorBayer(raw.data(), out.data(), int(w), int(h), VRSImgProcess::BAYER_RG, fh, fv,
                                  format == FMT_RGB24 ? VRSImgProcess::CS_RGB24 : VRSImgProcess::CS_MONO8);
        return out;
    }
    // Describes the registers at the moment of the call, so after a change in a running stream it
    // may be ahead of the frames still arriving.
    std::vector<uint8_t> expected() { return expected(cam->model->readout()); }

    // Members are destroyed in reverse order: `core` lets go of the camera before the rig goes.
    // `cam` points to the rig's camera and owns nothing.
    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    std::shared_ptr<VRSCamera> core;
};

TEST_P(Ar0130Pictures, SingleFramesMatchTheRenderingPixelForPixel) {
    struct Case {
        int bin, x, y, w, h;
        _VRSImageFormat format;
        _VRSConfig flip;
    };
    const Case cases[] = {
        {1, 0, 0, 1284, 964, VRS_RAW16, VRS_FLIP_NONE},
        {1, 0, 0, 1284, 964, VRS_RAW8, VRS_FLIP_NONE},
        {1, 37, 11, 300, 120, VRS_RAW8, VRS_FLIP_NONE},  // the start rounds to even pixels
        {1, 600, 400, 256, 128, VRS_RAW16, VRS_FLIP_BOTH},
        {1, 1200, 900, 400, 300, VRS_RAW16, VRS_FLIP_NONE},  // clamped to the sensor's corner
        {2, 100, 50, 320, 240, VRS_RAW16, VRS_FLIP_NONE},
        {2, 0, 0, 642, 482, VRS_RAW8, VRS_FLIP_HORI},
        {3, 50, 30, 200, 100, VRS_RAW16, VRS_FLIP_NONE},
        {4, 10, 10, 128, 64, VRS_RAW8, VRS_FLIP_VERT},
        {4, 0, 0, 320, 240, VRS_RAW16, VRS_FLIP_NONE},
        {1, 200, 100, 320, 200, VRS_RGB24, VRS_FLIP_HORI},
        {1, 0, 0, 1284, 964, VRS_RGB24, VRS_FLIP_NONE},
        {2, 100, 100, 160, 100, VRS_MONO8, VRS_FLIP_NONE},
    };
    for (const Case& c : cases) {
        const bool colourOnly = c.format == VRS_RGB24 || c.format == VRS_MONO8;
        if (colourOnly && !colour()) continue;
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << " at " << c.x << "," << c.y << " " << c.w << "x"
                                        << c.h << " format " << c.format << " flip " << c.flip);
        geometry(c.bin, c.x, c.y, c.w, c.h, c.format);
        // The flip is chosen by the config key itself, so the value stays zero. It is set in every
        // case, NONE included, or the flip of the case before would carry over.
        _VRSConfigValue v{};
        ASSERT_EQ(VRSSetConfig(0, c.flip, v, VRS_FALSE), VRS_OK);
        const std::vector<uint8_t> image = single();
        ASSERT_EQ(image, expected());
        EXPECT_TRUE(capturingEnds(5s));
        EXPECT_EQ(core->exposureState, ExposureState::Delivered);
    }
}

TEST_P(Ar0130Pictures, ARegionIsTheCropOfTheFullFrameAtTheReportedStart) {
    for (int bin : {1, 2}) {
        SCOPED_TRACE(bin);
        geometry(bin, 0, 0, 1284 / bin, 964 / bin, VRS_RAW16);
        // Kept now because `core->imgWidth` becomes 200 once the region is set, while the crop
        // still needs the full frame's row length.
        const int fw = int(core->imgWidth);
        const std::vector<uint8_t> full = single();

        const int w = 200, h = 100;
        geometry(bin, 151, 77, w, h, VRS_RAW16);
        int sx = -1, sy = -1;
        ASSERT_EQ(VRSGetImageStartPos(0, &sx, &sy), VRS_OK);
        EXPECT_LE(151 - sx, 1);
        EXPECT_LE(77 - sy, 1);
        const std::vector<uint8_t> region = single();
        std::vector<uint8_t> crop;
        for (int y = 0; y < h; ++y) {
            // Two bytes a pixel: at bin 1, a reported start of 150,76 puts the first row at (76 *
            // 1284 + 150) * 2 = 195468.
            const auto* row = &full[(size_t(sy + y) * fw + sx) * 2];
            crop.insert(crop.end(), row, row + w * 2);
        }
        EXPECT_EQ(region, crop);
    }
}

TEST_P(Ar0130Pictures, AChangeWhileStreamingTakesEffectInOneFrame) {
    geometry(1, 100, 100, 256, 128, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    ASSERT_EQ(frame(), expected());

    struct Change {
        const char* name;
        double exposure;  // 0: the start moves instead
        int x, y;
    };
    const Change changes[] = {
        {"longer exposure", 0.02, 0, 0},
        {"window moves", 0, 300, 200},
        {"shorter exposure", 0.005, 0, 0},
        {"window moves back", 0, 40, 60},
        {"past 100 ms on the fast clock", 0.15, 0, 0},
        {"window moves on the long frame", 0, 500, 300},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Taken before the change, while the registers still describe the old picture.
        const std::vector<uint8_t> before = expected();
        if (c.exposure > 0)
            exposure(c.exposure);
        else
            ASSERT_EQ(VRSSetImageStartPos(0, c.x, c.y), VRS_OK);
        ASSERT_TRUE(core->isCapturing) << "the stream runs on through the change";
        const sim::ReadoutSettings now = cam->model->readout();
        const std::vector<uint8_t> after = expected(now);
        // If both pictures were equal, the loop below could not tell when the change arrived.
        ASSERT_NE(before, after);
        // Frames on their way carry the old settings; each is whole, old or new.
        bool arrived = false;
        for (int i = 0; i < 40 && !arrived; ++i) {
            const std::vector<uint8_t> image = frame();
            arrived = image == after;
            ASSERT_TRUE(arrived || image == before) << "a frame mixes old and new, frame " << i;
        }
        ASSERT_TRUE(arrived);
        EXPECT_EQ(frame(), after) << "and it stays";
        if (c.exposure > 0) {
            // The integration is counted in the lines the running sensor makes.
            EXPECT_NEAR(now.exposureUs, c.exposure * 1e6, 20.0);
        }
    }
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_P(Ar0130Pictures, AChangeDuringALongExposureIsAppliedWhenItEnds) {
    geometry(1, 200, 100, 256, 128, VRS_RAW16);
    exposure(3.0);
    ASSERT_TRUE(core->isLongExposure);
    // Drops the setup's transfers, so the scan at the end sees only this exposure.
    cam->model->clearTraffic();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    const auto end = Clock::now() + 20s;
    while (!cam->model->counters().sensorLowPower && core->isCapturing && Clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(cam->model->counters().sensorLowPower) << "the sensor clock rests through the exposure";
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 200, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, 40, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetImageStartPos(0, 400, 300), VRS_OK);

    const std::vector<uint8_t> image = frame(20000);
    // The settings the frame was read out with, which need not be what the registers say by now.
    const sim::ReadoutSettings r = cam->model->lastReadout();
    EXPECT_EQ(image, expected(r));
    EXPECT_EQ(r.hwX, 400);
    EXPECT_EQ(r.hwY, 300);
    EXPECT_EQ(r.gain, 200u);
    EXPECT_EQ(r.blackLevel, 40 * 16) << "the pedestal counts 12-bit steps";
    // Integrated while the trigger was held: about the exposure, far more than the
    // sensor's own 400 ms frame (the trigger rises a request after the clock starts).
    EXPECT_GT(r.exposureUs, 2.5e6);

    // Nothing reached the sensor while it rested; the changes went in after the
    // wake and before the trigger fell, so the frame read out carries them.
    bool resting = false, woken = false, switched = false, readOut = false;
    // Replays the transfers in order. In writes to index 6, bit 0x04 marks the rest and its
    // clearing the wake; bit 0x01 clear after the wake marks the readout. The wake is handled
    // first, so one write clearing both bits counts as both.
    for (const sim::ControlRecord& rec : cam->model->traffic()) {
        const auto& s = rec.setup;
        if (s.bRequest == 0xC0 && s.wIndex == 6) {
            if (s.wValue & 0x04) {
                resting = true;
            } else if (resting) {
                woken = true;
                resting = false;
            }
            if (woken && !(s.wValue & 0x01)) readOut = true;
        }
        if (s.bRequest == 0xB0) {
            EXPECT_FALSE(resting) << "register " << s.wIndex << " written in low power";
            // A write to 0x30B0 counts only between the wake and the trigger's fall; one before or
            // after that would not show the changes reached this frame.
            if (s.wIndex == 0x30B0 && woken && !readOut) switched = true;
        }
    }
    EXPECT_TRUE(switched);
    EXPECT_TRUE(readOut);
}

INSTANTIATE_TEST_SUITE_P(Models, Ar0130Pictures, testing::Values(uint16_t(0x1302), uint16_t(0x1303)),
                         [](const auto& info) {
                             // One branch is a std::string, which makes the whole conditional one.
                             // The hyphen of Kalmi-M is left out because gtest allows only
                             // letters, digits and underscores in these names.
                             return info.param == 0x1302 ? std::string("VRS130C") : "KalmiM";
                         });

}  // namespace
}  // namespace vrs::test
