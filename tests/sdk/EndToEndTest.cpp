// Pictures end to end: the public calls drive a Merrow 455 through the real libusb
// and the virtual bus, and every delivered image is compared, pixel for pixel,
// with the virtual camera's own rendering of the area its registers describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "BayerReference.h"
#include "Imx455Window.h"
#include "NoiseReference.h"
#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VRSImgBuf.h"
#include "VRSImx455.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reference of the host side: flips of the raw mosaic, then the demosaic.
std::vector<uint8_t> flipped(std::vector<uint8_t> raw, uint32_t w, uint32_t h, bool wide, bool fh, bool fv) {
    const size_t bpp = wide ? 2 : 1;
    std::vector<uint8_t> out(raw.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = fh ? w - 1 - x : x, sy = fv ? h - 1 - y : y;
            std::memcpy(&out[(size_t(y) * w + x) * bpp], &raw[(size_t(sy) * w + sx) * bpp], bpp);
        }
    return out;
}

class EndToEnd : public testing::Test {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x4554, .noise = false}); }
    void TearDown() override { VRSCloseCamera(0); }

    void plugAndOpen(sim::CameraOptions options) {
        cam = &rig.plug(std::move(options));
        ASSERT_EQ(VRSGetCameraCount(), 1);
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
        ASSERT_TRUE(core);
        exposure(0.001);
    }
    void exposure(double seconds) { ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, seconds, VRS_FALSE), VRS_OK); }
    // The FPGA ends a long exposure on its own clock, and the capture thread wakes the
    // sensor only 80 ms before that: a host slowed by load or a sanitizer can wake it
    // too late and lose the readout, so no frame is held. Tests of what follows a held
    // frame have the thread wake it half a second ahead instead.
    void wakeSensorEarly() { core->lowPowerWakeLead = 500000; }
    void geometry(int bin, bool hardBin, int x, int y, int w, int h, _VRSImageFormat format) {
        ASSERT_EQ(VRSSetImageFormat(0, format), VRS_OK);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_HARDWARE_BIN, hardBin ? 1 : 0, VRS_FALSE), VRS_OK);
        ASSERT_EQ(VRSSetImageBin(0, bin), VRS_OK);
        asked.format = format;
        asked.geometry.bin = bin;
        asked.geometry.hardBin = hardBin;
        region(x, y, w, h);
    }
    void region(int x, int y, int w, int h) {
        ASSERT_EQ(VRSSetImageSize(0, w, h), VRS_OK);
        ASSERT_EQ(VRSSetImageStartPos(0, x, y), VRS_OK);
        asked.geometry.x = x, asked.geometry.y = y, asked.geometry.w = w, asked.geometry.h = h;
    }
    void format(_VRSImageFormat f) {
        ASSERT_EQ(VRSSetImageFormat(0, f), VRS_OK);
        asked.format = f;
    }
    void flip(_VRSConfig f) {
        _VRSConfigValue v{};
        ASSERT_EQ(VRSSetConfig(0, f, v, VRS_FALSE), VRS_OK);
        asked.flip = f;
    }
    size_t imageBytes() const {
        const size_t pixels = size_t(core->imgWidth) * core->imgHeight;
        switch (core->imgFormat) {
            case FMT_RAW16:
                return pixels * 2;
            case FMT_RGB24:
                return pixels * 3;
            default:
                return pixels;
        }
    }
    std::vector<uint8_t> frame(int timeoutMs = 30000) {
        std::vector<uint8_t> image(imageBytes());
        EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), timeoutMs), VRS_OK);
        return image;
    }
    std::vector<uint8_t> single(int timeoutMs = 30000) {
        EXPECT_TRUE(capturingEnds(60s)) << "the last capture is still winding down";
        EXPECT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
        return frame(timeoutMs);
    }

    // What the camera sends now, taken through the host's flip and format. The
    // camera's readout is first checked against the window the caller's request
    // gives, and the calls must report that window.
    std::vector<uint8_t> expected() {
        const sim::ReadoutSettings r = cam->model->readout();
        const Window want = windowFor(asked.geometry);
        EXPECT_EQ(r.hwBin, want.hardBin);
        EXPECT_EQ(r.fpgaBin, want.softBin);
        EXPECT_EQ(r.outWidth(), want.width);
        EXPECT_EQ(r.outHeight(), want.height);
        EXPECT_EQ(uint32_t(r.hwX), want.sensorX / want.hardBin) << "the sensor window's start";
        EXPECT_EQ(uint32_t(r.hwY), want.sensorY / want.hardBin);
        EXPECT_GE(r.sensorColumns, r.width) << "the sensor's window is narrower than the frame";
        EXPECT_GE(r.sensorRows, r.height) << "the sensor's window is shorter than the frame";
        const bool wide = asked.format == VRS_RAW16;
        EXPECT_EQ(r.is16Bit, wide);
        EXPECT_EQ(r.colourBin, cam->model->model().isColor);
        int x = -1, y = -1, w = -1, h = -1;
        EXPECT_EQ(VRSGetImageStartPos(0, &x, &y), VRS_OK);
        EXPECT_EQ(VRSGetImageSize(0, &w, &h), VRS_OK);
        EXPECT_EQ(std::vector<int>({x, y, w, h}),
                  std::vector<int>({want.startX, want.startY, int(want.width), int(want.height)}))
            << "the start and size reported are those of the image delivered";

        std::vector<uint8_t> raw = cam->model->render(r, 0);
        const uint32_t rw = r.outWidth(), rh = r.outHeight();
        const bool fh = asked.flip == VRS_FLIP_HORI || asked.flip == VRS_FLIP_BOTH;
        const bool fv = asked.flip == VRS_FLIP_VERT || asked.flip == VRS_FLIP_BOTH;
        raw = flipped(std::move(raw), rw, rh, wide, fh, fv);
        if (asked.format != VRS_RGB24 && asked.format != VRS_MONO8) return raw;
        const int filter = bayer_reference::FlippedFilter("RGGB", int(rw), int(rh), fh, fv);
        return bayer_reference::Reference(
            raw, int(rw), int(rh), filter,
            asked.format == VRS_RGB24 ? VRSImgProcess::CS_RGB24 : VRSImgProcess::CS_MONO8);
    }

    // Frames already in the ring are still delivered; then nothing comes.
    bool runsDry(int timeoutMs) {
        std::vector<uint8_t> image(imageBytes());
        for (int i = 0; i < 8; ++i)
            if (VRSGetImageData(0, image.data(), long(image.size()), timeoutMs) != VRS_OK) return true;
        return false;
    }

    // Waits for the capture thread to end by itself.
    bool capturingEnds(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        while (core->isCapturing && Clock::now() < end) std::this_thread::sleep_for(5ms);
        return !core->isCapturing;
    }

    struct Asked {
        Request geometry;
        _VRSImageFormat format = VRS_RAW8;
        _VRSConfig flip = VRS_FLIP_NONE;
    } asked;
    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    std::shared_ptr<VRSCamera> core;
};

TEST_F(EndToEnd, SingleFramesMatchTheRenderingPixelForPixel) {
    struct Case {
        int bin;
        bool hardBin;
        int x, y, w, h;
        _VRSImageFormat format;
        _VRSConfig flip;
    };
    const Case cases[] = {
        {1, false, 1000, 600, 512, 256, VRS_RAW16, VRS_FLIP_NONE},
        {1, false, 37, 11, 300, 120, VRS_RAW8, VRS_FLIP_HORI},
        {2, false, 500, 300, 256, 128, VRS_RAW16, VRS_FLIP_VERT},
        {2, true, 500, 300, 256, 128, VRS_RAW16, VRS_FLIP_NONE},
        {3, true, 333, 201, 200, 100, VRS_RAW16, VRS_FLIP_BOTH},
        {3, false, 100, 50, 200, 100, VRS_RAW8, VRS_FLIP_NONE},
        {4, true, 200, 100, 128, 64, VRS_RAW16, VRS_FLIP_HORI},
        {4, false, 200, 100, 128, 64, VRS_RAW8, VRS_FLIP_NONE},
        {1, false, 2000, 1000, 320, 200, VRS_RGB24, VRS_FLIP_HORI},
        {2, false, 800, 400, 160, 100, VRS_MONO8, VRS_FLIP_VERT},
        {1, false, 9000, 6000, 1000, 800, VRS_RAW16, VRS_FLIP_NONE},  // clamped to the sensor's corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << c.bin << (c.hardBin ? " hw" : "") << " at " << c.x << "," << c.y << " "
                     << c.w << "x" << c.h << " format " << c.format << " flip " << c.flip);
        geometry(c.bin, c.hardBin, c.x, c.y, c.w, c.h, c.format);
        flip(c.flip);
        const std::vector<uint8_t> image = single();
        ASSERT_EQ(image, expected());
        EXPECT_TRUE(capturingEnds(60s));
        EXPECT_EQ(core->exposureState, ExposureState::Delivered);
        int dropped = -1;
        ASSERT_EQ(VRSGetDroppedImagesCount(0, &dropped), VRS_OK);
        EXPECT_EQ(dropped, 0);
    }
}

TEST_F(EndToEnd, GainAndOffsetReachThePixels) {
    geometry(1, false, 3000, 2000, 256, 256, VRS_RAW16);
    const std::vector<uint8_t> low = single();
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 200, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_OFFSET, 100, VRS_FALSE), VRS_OK);
    const std::vector<uint8_t> high = single();
    EXPECT_EQ(high, expected());
    EXPECT_NE(low, high) << "gain and offset reach the pixels";
    EXPECT_EQ(cam->model->readout().blackLevel, 800) << "the black level is 8 x offset";
}

TEST_F(EndToEnd, CloseLeavesTheSensorPoweredDownAndTheNextInitWakesIt) {
    geometry(1, false, 1000, 600, 256, 128, VRS_RAW16);
    ASSERT_EQ(single(), expected());
    EXPECT_FALSE(cam->model->counters().sensorPoweredDown);
    core.reset();
    ASSERT_EQ(VRSCloseCamera(0), VRS_OK);
    const sim::CameraCounters closed = cam->model->counters();
    EXPECT_FALSE(closed.sensorOperating) << "a closed camera's sensor emits nothing";
    EXPECT_TRUE(closed.sensorPoweredDown) << "nor is it left powered and warm";

    // The sensor's reset during init brings its supplies back.
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
    ASSERT_TRUE(core);
    EXPECT_FALSE(cam->model->counters().sensorPoweredDown);
    exposure(0.001);
    geometry(1, false, 1000, 600, 256, 128, VRS_RAW16);
    EXPECT_EQ(single(), expected());
}

TEST_F(EndToEnd, AReaderThatFallsBehindHasTheFramesItMissedCounted) {
    // Nobody reads: once the ring's slots hold frames, every frame received has
    // nowhere to go, and each one is a dropped frame the caller is told of.
    geometry(1, false, 1000, 600, 256, 128, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    int dropped = 0;
    const auto end = Clock::now() + 120s;  // the limit is for a broken product only
    while (dropped < 5 && Clock::now() < end) {
        ASSERT_EQ(VRSGetDroppedImagesCount(0, &dropped), VRS_OK);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(dropped, 5) << "frames the camera sent while the ring was full";
    // Every frame sent is one the ring holds, one dropped, or one still on its way.
    EXPECT_GE(cam->model->counters().framesSent, uint32_t(dropped) + VRSImgBuf::kSlots);
    // The frames the ring kept are whole, and the stream goes on.
    for (unsigned i = 0; i <= VRSImgBuf::kSlots; ++i) ASSERT_EQ(frame(), expected()) << "frame " << i;
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(EndToEnd, VideoKeepsStreamingThroughChanges) {
    // Frames already on their way carry the old settings; the stream must come to
    // the new ones within the ring and the transfers in flight, and stay there.
    auto settles = [this] {
        const std::vector<uint8_t> want = expected();
        for (int i = 0; i < 12; ++i)
            if (frame() == want) return frame() == want;
        return false;
    };
    geometry(1, false, 1000, 1000, 256, 128, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), expected());

    // Exposure and gain change the running stream; a region restarts it.
    exposure(0.002);
    EXPECT_TRUE(core->isCapturing);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 50, VRS_FALSE), VRS_OK);
    EXPECT_TRUE(settles()) << "new gain";

    region(10, 20, 128, 64);
    EXPECT_TRUE(core->isCapturing) << "video resumes after the region change";
    EXPECT_TRUE(settles()) << "new region";

    format(VRS_RAW8);
    EXPECT_TRUE(core->isCapturing);
    EXPECT_TRUE(settles()) << "8-bit";
    // A reader that stalls a few periods (a busy machine) lets the three-frame ring
    // overflow, so no count of lost frames is asserted here: every frame delivered is
    // checked instead.
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(EndToEnd, ASingleFrameDuringVideoStopsTheVideo) {
    geometry(2, false, 0, 0, 64, 32, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    frame();
    EXPECT_TRUE(core->StartExposure(false)) << "video already runs";
    EXPECT_TRUE(core->StartExposure(true));
    EXPECT_EQ(frame(), expected());
    EXPECT_TRUE(capturingEnds(60s));
}

// The values written to FPGA register `reg` (request 0xC0 carries one in wValue).
std::vector<uint16_t> fpgaWrites(const std::vector<sim::ControlRecord>& log, uint16_t reg) {
    std::vector<uint16_t> values;
    for (const sim::ControlRecord& r : log)
        if (r.setup.bmRequestType == 0x40 && r.setup.bRequest == 0xC0 && r.setup.wIndex == reg &&
            r.status == sim::ControlReply::Status::Ack)
            values.push_back(r.setup.wValue);
    return values;
}

unsigned streamStarts(const std::vector<sim::ControlRecord>& log) {
    unsigned n = 0;
    for (const sim::ControlRecord& r : log)
        if (r.setup.bRequest == 0xA0 && r.setup.wValue == 1) ++n;
    return n;
}
unsigned streamStops(const std::vector<sim::ControlRecord>& log) {
    unsigned n = 0;
    for (const sim::ControlRecord& r : log)
        if (r.setup.bRequest == 0xA0 && r.setup.wValue == 0) ++n;
    return n;
}

TEST_F(EndToEnd, LongExposureIsTimedByTheFpgaWithTheSensorInLowPower) {
    geometry(1, false, 4000, 3000, 256, 128, VRS_RAW16);
    exposure(1.2);
    EXPECT_TRUE(core->isLongExposure);
    cam->model->clearTraffic();
    const auto t0 = Clock::now();
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    // The limit only keeps a broken product from hanging the test.
    EXPECT_EQ(frame(60000), expected());
    EXPECT_GE(Clock::now() - t0, 1200ms);
    // The camera's wire log: the exposure released, the sensor put to rest while the
    // FPGA timed it, and woken before the readout (the frame came, with its link up).
    constexpr uint16_t kRelease = 0x01, kLowPower = 0x04;
    const std::vector<uint16_t> control = fpgaWrites(cam->model->traffic(), 6);
    const auto released =
        std::find_if(control.begin(), control.end(), [](uint16_t v) { return v & kRelease; });
    const auto resting =
        std::find_if(released, control.end(), [](uint16_t v) { return (v & kLowPower) && (v & kRelease); });
    const auto woken = std::find_if(resting, control.end(), [](uint16_t v) { return !(v & kLowPower); });
    EXPECT_NE(released, control.end()) << "an exposure released";
    EXPECT_NE(resting, control.end()) << "the sensor rests while the FPGA times the exposure";
    EXPECT_NE(woken, control.end()) << "and is woken for the readout";
    const sim::CameraCounters end = cam->model->counters();
    EXPECT_TRUE(end.linkUp);
    // The thread wakes the sensor shortly before the exposure ends; on a machine busy
    // enough to run it late the readout is lost, and the exposure is taken again:
    // one frame delivered, from one exposure more than the readouts lost.
    EXPECT_EQ(end.exposuresReleased, 1u + end.readoutsLost);
}

TEST_F(EndToEnd, CrossingTheLongExposureThresholdRestartsVideo) {
    // The stop is done when the call returns (the capture thread is joined); the
    // new thread starts the stream on its own time, so that is waited for.
    auto awaitStart = [this] {
        const auto end = Clock::now() + 60s;
        while (streamStarts(cam->model->traffic()) == 0 && Clock::now() < end) std::this_thread::yield();
        return streamStarts(cam->model->traffic());
    };
    geometry(2, false, 0, 0, 64, 32, VRS_RAW16);
    exposure(0.5);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    frame();
    cam->model->clearTraffic();
    exposure(2.0);
    EXPECT_EQ(streamStops(cam->model->traffic()), 1u) << "stopped";
    EXPECT_EQ(awaitStart(), 1u) << "and started again in long-exposure mode";
    EXPECT_TRUE(core->isCapturing);
    EXPECT_TRUE(core->isLongExposure);
    cam->model->clearTraffic();
    exposure(3.0);
    EXPECT_EQ(streamStops(cam->model->traffic()), 0u) << "still long: the stream goes on";
    EXPECT_EQ(streamStarts(cam->model->traffic()), 0u);
    EXPECT_TRUE(core->isCapturing);
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

// Automatic exposure and gain, on the virtual sky: the mean level of the frames
// delivered (8-bit, so the level is the mean pixel) comes within a tenth of the target
// on the cooling thread's ticks, from far too dark and from far too bright, by either
// control and by both. The sky is faint, so the target is the lowest (50) and the
// other setting high. The control sees the mean as the FPGA's truncated integer, so a
// level settled just inside the band's top may read up to one above it here.
TEST_F(EndToEnd, AutomaticExposureAndGainBringTheSkyToTheTargetLevel) {
    auto meanLevel = [](const std::vector<uint8_t>& image) {
        uint64_t sum = 0;
        for (const uint8_t v : image) sum += v;
        return double(sum) / double(image.size());
    };
    struct Case {
        const char* name;
        double startSeconds;
        int startGain;
        bool expAuto, gainAuto;
    } const cases[] = {
        {"exposure, from too dark", 0.01, 450, true, false},
        {"exposure, from too bright", 0.9, 450, true, false},
        {"gain, from too dark", 0.1, 200, false, true},
        {"both, from too dark", 0.01, 200, true, true},
        {"both, from too bright", 0.09, 450, true, true},
    };
    geometry(1, false, 3000, 2000, 256, 128, VRS_RAW8);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_AUTOEXP_TARGET_BRIGHTNESS, 50, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_AUTOEXP_MAX_EXP_MS, 1000, VRS_FALSE), VRS_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, c.startGain, c.gainAuto ? VRS_TRUE : VRS_FALSE), VRS_OK);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXPOSURE, c.startSeconds * 1e6, c.expAuto ? VRS_TRUE : VRS_FALSE),
                  VRS_OK);
        ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
        const double first = meanLevel(frame());
        EXPECT_TRUE(first < 40 || first > 60) << "starts off the target: " << first;
        double level = first;
        const auto limit = Clock::now() + 60s;
        auto inBand = [](double v) { return v >= 45 && v < 56; };
        while (!inBand(level) && Clock::now() < limit) {
            std::vector<uint8_t> image(imageBytes());
            if (VRSGetImageData(0, image.data(), long(image.size()), 3000) == VRS_OK)
                level = meanLevel(image);
        }
        EXPECT_TRUE(inBand(level)) << level << " from " << first;
        // Each automatic control moved the way the start demanded; a manual one stayed.
        _VRSConfigValue gainValue{}, exposureValue{};
        _VRSBool isAuto = VRS_FALSE;
        ASSERT_EQ(VRSGetConfig(0, VRS_GAIN, &gainValue, &isAuto), VRS_OK);
        ASSERT_EQ(VRSGetConfig(0, VRS_EXPOSURE, &exposureValue, &isAuto), VRS_OK);
        const int64_t gain = gainValue.intValue, exposureUs = exposureValue.intValue;
        const int towards = first < 50 ? 1 : -1;
        auto moved = [&](double now, double start) { return now == start ? 0 : (now > start ? 1 : -1); };
        EXPECT_EQ(moved(double(gain), c.startGain), c.gainAuto ? towards : 0) << "gain " << gain;
        EXPECT_EQ(moved(double(exposureUs), c.startSeconds * 1e6), c.expAuto ? towards : 0)
            << "exposure " << exposureUs;
        ASSERT_EQ(VRSStopExposure(0), VRS_OK);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXPOSURE, 1000, VRS_FALSE), VRS_OK);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_GAIN, 0, VRS_FALSE), VRS_OK);
    }
}

// A Merrow 455 with the trigger input of the models that have one: the FPGA times
// every triggered exposure.
class TriggeredImx455 : public VRSImx455 {
  public:
    TriggeredImx455(int index, uint16_t pid) : VRSImx455(index, pid) { isTriggerSupported = 1; }
    ~TriggeredImx455() override { StopThreads(); }
    bool CamExpTimeSet() override {
        const bool ok = VRSImx455::CamExpTimeSet();
        FpgaExpModeSet(isLongExposure || triggerModeOn, false);
        return ok;
    }
};

class Trigger : public EndToEnd {
  protected:
    void SetUp() override {
        VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<TriggeredImx455>(index, uint16_t(pid));
        });
        plugAndOpen({.productId = 0x4555, .noise = false});
    }
};

TEST_F(Trigger, EachTriggerTakesOneFrame) {
    geometry(1, false, 100, 100, 128, 64, VRS_RAW16);
    ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_TRUE), VRS_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(core->StartExposure(false));
        EXPECT_EQ(frame(), expected()) << "trigger " << i;
        std::vector<uint8_t> none(imageBytes());
        EXPECT_EQ(VRSGetImageData(0, none.data(), long(none.size()), 200), VRS_ERROR_OPERATION_FAILED)
            << "no frame without a trigger";
    }
    EXPECT_EQ(cam->model->counters().exposuresReleased, 3u);
    // An unread frame is discarded by the next trigger, which restarts the capture.
    ASSERT_TRUE(core->StartExposure(false));
    const auto end = Clock::now() + 60s;
    while (!core->IsHasAvailableData() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(core->StartExposure(false));
    EXPECT_EQ(frame(), expected());
    std::vector<uint8_t> none(imageBytes());
    EXPECT_EQ(VRSGetImageData(0, none.data(), long(none.size()), 200), VRS_ERROR_OPERATION_FAILED);
    ASSERT_EQ(VRSSetTrgModeEnable(0, VRS_FALSE), VRS_OK);
}

// A Merrow 455 with the noisy-point removal of the models that have it: long 16-bit
// exposures have their noisy points replaced by the median of their neighbours.
class DenoisedImx455 : public VRSImx455 {
  public:
    DenoisedImx455(int index, uint16_t pid) : VRSImx455(index, pid) { hasNoiseRemoval = 1; }
    ~DenoisedImx455() override { StopThreads(); }
};

class NoiseRemoval : public EndToEnd {
  protected:
    void SetUp() override {
        VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) -> std::unique_ptr<VRSCamera> {
            return std::make_unique<DenoisedImx455>(index, uint16_t(pid));
        });
        plugAndOpen({.productId = 0x4555, .noise = true});
    }
    // The frame the camera sent last, as rendered with its noise.
    std::vector<uint8_t> sent() {
        const sim::CameraCounters c = cam->model->counters();
        EXPECT_TRUE(c.lastFrameNumber.has_value());
        return cam->model->render(cam->model->readout(), c.lastFrameNumber.value_or(0));
    }
    // Whether `image` is one of the frames the camera sent, unchanged (a sensor-timed
    // stream may have begun more frames than the one delivered).
    bool sentAsIs(const std::vector<uint8_t>& image) {
        const sim::CameraCounters c = cam->model->counters();
        for (uint32_t k = 0; k <= c.lastFrameNumber.value_or(0); ++k)
            if (cam->model->render(cam->model->readout(), k) == image) return true;
        return false;
    }
};

TEST_F(NoiseRemoval, LongSixteenBitFramesHaveTheirNoisyPointsReplaced) {
    geometry(1, false, 3000, 2000, 256, 128, VRS_RAW16);
    exposure(1.0);
    ASSERT_TRUE(core->isLongExposure);
    const std::vector<uint8_t> image = single();
    const std::vector<uint8_t> raw = sent();
    ASSERT_EQ(image.size(), raw.size());
    std::vector<uint16_t> want(raw.size() / 2);
    std::memcpy(want.data(), raw.data(), raw.size());
    const int replaced = noise_reference::RefProc(want, 128, 256, false, 0);
    EXPECT_GT(replaced, 0) << "the noise leaves points to replace";
    std::vector<uint16_t> got(image.size() / 2);
    std::memcpy(got.data(), image.data(), image.size());
    EXPECT_EQ(got, want);

    // Short exposures and 8-bit frames are delivered as the camera sent them.
    exposure(0.01);
    EXPECT_TRUE(sentAsIs(single())) << "short";
    exposure(1.0);
    format(VRS_RAW8);
    EXPECT_TRUE(sentAsIs(single())) << "8-bit";
}

// Bulk faults: every damaged frame is refused, recovered from, and never delivered.
struct FaultCase {
    sim::BulkFault kind;
    bool counted;  // a receive error the capture thread counts
};

class Faults : public EndToEnd, public testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, VideoRecoversAndDeliversOnlyGoodFrames) {
    geometry(2, false, 0, 0, 128, 64, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    const std::vector<uint8_t> good = frame();
    ASSERT_EQ(good, expected());
    cam->model->setBulkFault(GetParam().kind, 3);
    uint32_t errorsSeen = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(frame(), good) << "frame " << i;
        errorsSeen = std::max(errorsSeen, core->rcvErrorCount.load());
    }
    if (GetParam().counted) {
        EXPECT_GT(errorsSeen, 0u);
    }
    cam->model->clearBulkFaults();
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

// Frames of two chunks: the transfers write the ring's slots themselves (the next
// frame's chunks go out while this one completes, into the slot after it), so
// every recovery must take them back before a slot is published or reused. The
// waits are generous: under a thread checker the camera renders slowly.
TEST_P(Faults, VideoOfFramesInSeveralChunksRecoversAndDeliversOnlyGoodFrames) {
    geometry(1, false, 0, 0, 2048, 2112, VRS_RAW16);
    ASSERT_GT(imageBytes(), size_t{VRSUsb::kBulkChunkSize});
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    const std::vector<uint8_t> good = frame(60000);
    ASSERT_EQ(good, expected());
    cam->model->setBulkFault(GetParam().kind, 3);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(frame(60000) == good) << "frame " << i;
    cam->model->clearBulkFaults();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame(60000) == good) << "frame " << i << " after the faults";
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_P(Faults, ASingleFrameIsRetakenAfterADamagedOne) {
    geometry(2, false, 0, 0, 128, 64, VRS_RAW16);
    const std::vector<uint8_t> good = single();
    cam->model->bulkFaultOnce(GetParam().kind);
    EXPECT_EQ(single(), good);
    EXPECT_TRUE(capturingEnds(60s));
}

INSTANTIATE_TEST_SUITE_P(
    Bulk, Faults,
    testing::Values(FaultCase{sim::BulkFault::DropChunk, true}, FaultCase{sim::BulkFault::ShortFrame, true},
                    FaultCase{sim::BulkFault::LongFrame, true}, FaultCase{sim::BulkFault::BadHead, true},
                    FaultCase{sim::BulkFault::BadTail, true}, FaultCase{sim::BulkFault::BadTag, true},
                    FaultCase{sim::BulkFault::Stall, true}),
    [](const auto& info) {
        std::string name(sim::BulkFaults::name(info.param.kind));
        std::erase(name, '-');
        return name;
    });

// Frames that differ from one another (the camera's noise is on), sent as fast as
// the bus takes them. One-chunk video is received straight into the ring's slots,
// up to two frames ahead of the one received, so a recovery or a refused frame
// that left a transfer writing a slot, or published a slot holding another
// frame's bytes, shows as a frame delivered twice, out of order, damaged or unlike
// any frame sent. A problematic frame is refused without a recovery, with the two
// frames after it already on their way.
class NumberedFrames : public EndToEnd, public testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override { plugAndOpen({.productId = 0x4554, .noise = true, .unthrottled = true}); }
};

TEST_P(NumberedFrames, OneChunkVideoDeliversFramesSentWholeOnceAndInOrder) {
    geometry(2, false, 0, 0, 128, 64, VRS_RAW16);
    if (GetParam().kind == sim::BulkFault::Problem) core->SetProblematicImgInsertEn(false);
    // Counted from the first frame begun: every fourth one is damaged. (A recovery
    // loses the two frames its transfers had begun: at every third, the stream
    // would meet a damaged frame first after each one.)
    const uint32_t first = cam->model->nextFrameNumber();
    cam->model->setBulkFault(GetParam().kind, 4);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    const sim::ReadoutSettings readout = cam->model->readout();
    int64_t last = int64_t(first) - 1;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const std::vector<uint8_t> image = frame();
        const uint32_t sent = cam->model->counters().lastFrameNumber.value_or(0);
        int64_t number = -1;
        for (int64_t n = last + 1; n <= int64_t(sent) && number < 0; ++n)
            if (cam->model->render(readout, uint32_t(n)) == image) number = n;
        ASSERT_GE(number, 0) << "not a frame the camera sent after frame " << last;
        // A long frame's own bytes end at its tail, whole; its extra bytes spoil
        // the frame after it instead.
        if (GetParam().kind != sim::BulkFault::LongFrame) {
            EXPECT_NE((number - first) % 4, 3) << "damaged frame " << number << " delivered";
        }
        last = number;
    }
    cam->model->clearBulkFaults();
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Bulk, NumberedFrames,
    testing::Values(FaultCase{sim::BulkFault::DropChunk, true}, FaultCase{sim::BulkFault::ShortFrame, true},
                    FaultCase{sim::BulkFault::LongFrame, true}, FaultCase{sim::BulkFault::BadHead, true},
                    FaultCase{sim::BulkFault::BadTail, true}, FaultCase{sim::BulkFault::BadTag, true},
                    FaultCase{sim::BulkFault::Stall, true}, FaultCase{sim::BulkFault::Problem, false}),
    [](const auto& info) {
        std::string name(sim::BulkFaults::name(info.param.kind));
        std::erase(name, '-');
        return name;
    });

TEST_F(EndToEnd, ProblematicFramesAreDeliveredUnlessHighQualityIsOn) {
    geometry(2, false, 0, 0, 128, 64, VRS_RAW16);
    cam->model->setBulkFault(sim::BulkFault::Problem, 1);
    const std::vector<uint8_t> flagged = single();
    EXPECT_EQ(flagged, expected()) << "the camera's flag does not change the pixels";
    ASSERT_TRUE(capturingEnds(60s));
    // The high-quality switch (a control only of cameras without frame memory).
    core->SetProblematicImgInsertEn(false);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    std::vector<uint8_t> image(imageBytes());
    EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), 500), VRS_ERROR_OPERATION_FAILED);
    EXPECT_GT(core->droppedFrames, 0u);
    cam->model->clearBulkFaults();
    EXPECT_EQ(frame(), flagged);
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(EndToEnd, RepeatedErrorsResetTheDevice) {
    geometry(2, false, 0, 0, 128, 64, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    const std::vector<uint8_t> good = frame();
    const unsigned resets = cam->model->resets();
    cam->model->setBulkFault(sim::BulkFault::BadTag, 1);
    const auto end = Clock::now() + 60s;
    while (cam->model->resets() == resets && Clock::now() < end) std::this_thread::sleep_for(20ms);
    EXPECT_GT(cam->model->resets(), resets) << "five errors in a row reset the USB device";
    cam->model->clearBulkFaults();
    EXPECT_EQ(frame(), good) << "and the stream recovers";
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

TEST_F(EndToEnd, ASilentCameraTimesOutAndRecovers) {
    geometry(1, false, 0, 0, 2048, 64, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    const std::vector<uint8_t> good = frame();
    cam->model->setBulkFault(sim::BulkFault::Silent, 1);
    EXPECT_TRUE(runsDry(600));
    const auto end = Clock::now() + 60s;
    while (core->rcvErrorCount == 0 && Clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_GT(core->rcvErrorCount, 0u) << "the time-out counts as a receive error";
    cam->model->clearBulkFaults();
    EXPECT_EQ(frame(), good);
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
}

// Wide rows: the receive waits scale with the frame's transfer pace.
TEST_F(EndToEnd, ALongExposureLostOnTheWayIsReloadedFromTheFrameMemory) {
    geometry(1, false, 0, 0, 2048, 64, VRS_RAW16);
    exposure(1.0);
    wakeSensorEarly();
    cam->model->bulkFaultOnce(sim::BulkFault::DropChunk);
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_EQ(frame(60000), expected());
    EXPECT_EQ(cam->model->counters().framesResent, 1u);
    EXPECT_EQ(cam->model->counters().exposuresReleased, 1u) << "no second exposure";
}

TEST_F(EndToEnd, ALongExposureThatNeverArrivesFailsAfterThreeReloads) {
    geometry(1, false, 0, 0, 2048, 64, VRS_RAW16);
    exposure(1.0);
    wakeSensorEarly();
    cam->model->setBulkFault(sim::BulkFault::Silent, 1);
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_TRUE(capturingEnds(60s));
    EXPECT_EQ(core->exposureState, ExposureState::Failed);
    EXPECT_EQ(cam->model->fpgaReloads(), 3u) << "three reloads, then the exposure fails";
    _VRSBool ready = VRS_TRUE;
    ASSERT_EQ(VRSImageReady(0, &ready), VRS_OK);
    EXPECT_EQ(ready, VRS_FALSE);
    cam->model->clearBulkFaults();
}

TEST_F(EndToEnd, ACameraLeavingTheBusEndsTheCaptureAndIsDropped) {
    geometry(2, false, 0, 0, 128, 64, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    frame();
    cam->model->bulkFaultOnce(sim::BulkFault::Unplug);
    EXPECT_TRUE(capturingEnds(60s));
    EXPECT_TRUE(runsDry(100));
    core.reset();
    EXPECT_EQ(VRSGetCameraCount(), 0);
    _VRSCameraProperties p;
    EXPECT_EQ(VRSGetCameraPropertiesByID(0, &p), VRS_ERROR_INVALID_ID);
}

}  // namespace
}  // namespace vrs::test

namespace vrs::test {
namespace {

TEST(CameraOpen, APositionTakenByAnotherModelDoesNotOpen) {
    VirtualRig rig(false);
    RigCamera& other = rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSImx455 cam(0, 0x4555);  // listed at position 0, which holds a Fennic-C PRO
    EXPECT_FALSE(cam.OpenCamera());
    EXPECT_FALSE(cam.isOpened);
    other.model->clearTraffic();
    EXPECT_FALSE(cam.Fx3CamStart()) << "the device was closed again";
    EXPECT_TRUE(other.model->traffic().empty());
}

TEST(CameraOpen, ASecondOpenLeavesTheDeviceAlone) {
    VirtualRig rig(false);
    RigCamera& merrow = rig.plug({.productId = 0x4555});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSImx455 cam(0, 0x4555);
    ASSERT_TRUE(cam.OpenCamera());
    merrow.model->clearTraffic();
    EXPECT_TRUE(cam.OpenCamera());
    EXPECT_TRUE(merrow.model->traffic().empty());
}

// Callers, the capture thread and the cooling thread at once: configuration and
// geometry calls (no camera lock) race the image call (under it). Run under
// ThreadSanitizer this is the check that they share state soundly.
TEST(CameraThreads, ConfigurationCallsRaceAStreamingCapture) {
    VirtualRig rig(false);
    RigCamera& cam = rig.plug({.productId = 0x4554, .noise = false});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    ASSERT_EQ(VRSSetImageSize(0, 256, 128), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.001, VRS_FALSE), VRS_OK);
    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread reader([&] {
        std::vector<uint8_t> image(512 * 256 * 3);
        while (!stop)
            if (VRSGetImageData(0, image.data(), long(image.size()), 200) == VRS_OK) ++delivered;
    });
    std::thread tuner([&] {
        for (int i = 0; !stop; ++i) {
            VRSSetConfig_M(0, VRS_GAIN, i % 300, VRS_TRUE);
            VRSSetConfig_M(0, VRS_EXPOSURE, 1000 + (i % 5) * 500, VRS_TRUE);
            VRSSetConfig_M(0, _VRSConfig(VRS_FLIP_NONE + i % 4), 1, VRS_FALSE);
            VRSSetConfig_M(0, VRS_WB_R, i % 100, i % 2 ? VRS_TRUE : VRS_FALSE);
            VRSSetImageStartPos(0, (i * 16) % 2000, (i * 8) % 1000);
            _VRSConfigValue v;
            VRSGetConfig(0, VRS_TEMPERATURE, &v, nullptr);
            VRSGetConfig(0, VRS_EXP_SEC, &v, nullptr);
            int dropped;
            VRSGetDroppedImagesCount(0, &dropped);
            std::this_thread::sleep_for(2ms);
        }
    });
    std::thread reshaper([&] {
        for (int i = 0; !stop; ++i) {
            VRSSetImageSize(0, 128 + (i % 2) * 128, 64 + (i % 2) * 64);
            VRSSetImageFormat(0, i % 3 ? VRS_RAW16 : VRS_RGB24);
            std::this_thread::sleep_for(300ms);
        }
    });
    // Until frames came through all this and the cooling thread read the temperature
    // (request 0xA8) twice in between; the limit is for a broken product only.
    auto temperatureReads = [&] {
        unsigned n = 0;
        for (const sim::ControlRecord& r : cam.model->traffic()) n += r.setup.bRequest == 0xA8;
        return n;
    };
    const unsigned readsBefore = temperatureReads();
    const auto limit = Clock::now() + 60s;
    while ((delivered < 3 || temperatureReads() < readsBefore + 2) && Clock::now() < limit)
        std::this_thread::sleep_for(10ms);
    stop = true;
    reader.join();
    tuner.join();
    reshaper.join();
    EXPECT_GE(delivered, 3);
    EXPECT_GE(temperatureReads(), readsBefore + 2);
    EXPECT_EQ(VRSStopExposure(0), VRS_OK);
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
}

}  // namespace
}  // namespace vrs::test

namespace vrs::test {
namespace {

TEST_F(EndToEnd, ASingleFrameFromASilentCameraFailsAfterFourAttempts) {
    geometry(1, false, 0, 0, 2048, 64, VRS_RAW16);
    cam->model->setBulkFault(sim::BulkFault::Silent, 1);
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_TRUE(capturingEnds(60s));
    EXPECT_EQ(core->exposureState, ExposureState::Failed);
    EXPECT_TRUE(runsDry(0));
    cam->model->clearBulkFaults();
    EXPECT_EQ(single(), expected()) << "the next exposure works";
}

TEST_F(EndToEnd, ACameraLeavingTheBusDuringASingleFrameFailsIt) {
    geometry(1, false, 0, 0, 2048, 64, VRS_RAW16);
    cam->model->bulkFaultOnce(sim::BulkFault::Unplug);
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_TRUE(capturingEnds(60s));
    EXPECT_EQ(core->exposureState, ExposureState::Failed);
    EXPECT_TRUE(runsDry(100));
    core.reset();
    EXPECT_EQ(VRSGetCameraCount(), 0);
}

}  // namespace
}  // namespace vrs::test
