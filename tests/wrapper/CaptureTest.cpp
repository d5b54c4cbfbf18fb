// Exposures and frames through the wrapper, with every delivered frame compared,
// pixel for pixel, with the virtual camera's rendering of what it read out.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Imx455Window.h"
#include "WrapperFixture.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kFill = 0xA5;

class CaptureTest : public WrapperTest {
  protected:
    void SetUp() override { plugAndConnect(); }

    // Polls readiness as the host does.
    bool becomesAvailable(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            if (wrapper.isFrameAvailable()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    _VRSCameraState state() {
        _VRSCameraState s = VRS_STATE_CLOSED;
        EXPECT_EQ(VRSGetCameraState(cameraId, &s), VRS_OK);
        return s;
    }
    bool becomesIdle(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        while (state() != VRS_STATE_OPENED && Clock::now() < end) std::this_thread::sleep_for(5ms);
        return state() == VRS_STATE_OPENED;
    }
    // The packed frame the camera rendered for its current readout.
    std::vector<uint8_t> rendered() { return cam->model->render(cam->model->readout(), 0); }
    // Of that, the subframe at (x, y) of width w and height h, in binned pixels; the
    // readout begins where the camera says its region does.
    std::vector<uint8_t> renderedSubframe(int x, int y, int w, int h) {
        const std::vector<uint8_t> frame = rendered();
        int rx = 0, ry = 0, rw = 0, rh = 0;
        EXPECT_EQ(VRSGetImageStartPos(cameraId, &rx, &ry), VRS_OK);
        EXPECT_EQ(VRSGetImageSize(cameraId, &rw, &rh), VRS_OK);
        EXPECT_TRUE(rx <= x && ry <= y && x + w <= rx + rw && y + h <= ry + rh)
            << "the readout holds the subframe";
        EXPECT_EQ(frame.size(), size_t(rw) * size_t(rh) * 2);
        std::vector<uint8_t> cut;
        for (int r = 0; r < h; ++r) {
            const auto row = frame.begin() + (ptrdiff_t(y - ry + r) * rw + (x - rx)) * 2;
            cut.insert(cut.end(), row, row + ptrdiff_t(w) * 2);
        }
        return cut;
    }

    // Checks a host buffer: the first rows carry the frame's rows cut to the pitch, and
    // nothing else was written.
    void expectHostRows(const std::vector<uint8_t>& host, int rows, int pitch,
                        const std::vector<uint8_t>& frame, int frameWidth, int frameHeight) {
        const size_t rowBytes = size_t(frameWidth) * 2;
        ASSERT_EQ(frame.size(), rowBytes * size_t(frameHeight));
        const size_t copied = std::min(rowBytes, size_t(pitch));
        for (int r = 0; r < rows; ++r) {
            const uint8_t* row = host.data() + size_t(r) * size_t(pitch);
            if (r < frameHeight) {
                ASSERT_EQ(std::memcmp(row, frame.data() + size_t(r) * rowBytes, copied), 0) << "row " << r;
            }
            for (size_t b = r < frameHeight ? copied : 0; b < size_t(pitch); ++b)
                ASSERT_EQ(row[b], kFill) << "row " << r << " byte " << b << " lies outside the frame";
        }
    }
};

TEST_F(CaptureTest, FramesLandInTheHostBufferAtItsRowPitch) {
    struct Case {
        int bin;
        bool hardBin;
        int x, y, w, h;  // requested subframe, binned pixels
        int pitchExtra;  // host pitch beyond the requested row
        int rowsExtra;   // host rows beyond the requested height
    };
    const Case cases[] = {
        {1, false, 1000, 600, 512, 256, 0, 0},   // host layout equals the frame
        {1, false, 1000, 600, 512, 256, 64, 0},  // padded rows
        {2, false, 500, 300, 256, 128, 6, 0},    // software binning
        {2, true, 500, 300, 256, 128, 0, -20},   // hardware binning, host short of rows
        {3, true, 333, 201, 200, 100, 2, 5},     // more host rows than the frame has
        {4, false, 200, 100, 128, 64, -56, 0},   // host rows narrower than the frame's
        {1, false, 1001, 3, 1001, 503, 0, 0},    // the camera reads 1012 x 504 at (992, 2) for it
        {3, false, 333, 201, 201, 101, 0, 0},    // odd sizes at an odd start, binned
        {1, false, 9575, 6387, 1, 1, 0, 0},      // the sensor's last pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << c.bin << (c.hardBin ? " hw" : "") << " at " << c.x << "," << c.y << " "
                     << c.w << "x" << c.h << " pitch+" << c.pitchExtra << " rows+" << c.rowsExtra);
        ASSERT_EQ(wrapper.setHardwareBinOn(c.hardBin), PLUGIN_OK);
        ASSERT_EQ(wrapper.setBinSize(c.bin), PLUGIN_OK);
        ASSERT_EQ(wrapper.setROI(c.x, c.y, c.w, c.h), PLUGIN_OK);
        int rx = 0, ry = 0, rw = 0, rh = 0;
        ASSERT_EQ(wrapper.getROI(rx, ry, rw, rh), PLUGIN_OK);

        ASSERT_EQ(wrapper.startCapture(0.001), PLUGIN_OK);
        ASSERT_TRUE(becomesAvailable(60s));
        const int pitch = c.w * 2 + c.pitchExtra, rows = c.h + c.rowsExtra;
        std::vector<uint8_t> host(size_t(pitch) * size_t(rows), kFill);
        ASSERT_EQ(wrapper.getFrame(rows, pitch, host.data()), PLUGIN_OK);

        // The camera reads the region its own rules give for some request holding the
        // subframe, and reports it; the host gets the subframe alone.
        const Window want = windowFor({c.bin, c.hardBin, rx, ry, rw, rh});
        EXPECT_EQ(std::vector<int>({rx, ry, rw, rh}),
                  std::vector<int>({want.startX, want.startY, int(want.width), int(want.height)}))
            << "the wrapper reports the region the camera reads";
        EXPECT_TRUE(rx <= c.x && ry <= c.y && c.x + c.w <= rx + rw && c.y + c.h <= ry + rh);
        EXPECT_LT(rw, c.w + 48) << "no wider than the request and the alignment";
        EXPECT_LT(rh, c.h + 4);
        const sim::ReadoutSettings r = cam->model->readout();
        ASSERT_EQ(r.outWidth(), want.width) << "the camera read out that region";
        ASSERT_EQ(r.outHeight(), want.height);
        EXPECT_EQ(uint32_t(r.hwX), want.sensorX / want.hardBin);
        EXPECT_EQ(uint32_t(r.hwY), want.sensorY / want.hardBin);
        expectHostRows(host, rows, pitch, renderedSubframe(c.x, c.y, c.w, c.h), c.w, c.h);
    }
}

// A subframe the camera cannot read at its bin is refused, and the one before stays.
TEST_F(CaptureTest, SubframesBeyondTheSensorAreRefused) {
    struct Case {
        int bin;
        int x, y, w, h;
    };
    const Case cases[] = {
        {1, 9000, 6000, 2000, 2000},  // partly beyond
        {1, 9576, 0, 4, 2},           // wholly beyond
        {2, 4700, 3000, 100, 100},    // beyond at bin 2 only
        {3, 0, 0, 3192, 2129},        // the last binned row is out of the camera's reach
        {1, -2, 0, 100, 100},        {1, 0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bin " << c.bin << " at " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        ASSERT_EQ(wrapper.setBinSize(c.bin), PLUGIN_OK);
        ASSERT_EQ(wrapper.setROI(16, 8, 64, 32), PLUGIN_OK);
        EXPECT_EQ(wrapper.setROI(c.x, c.y, c.w, c.h), PLUGIN_ERR_COMMAND);
        const vrs::client::Region kept = wrapper.getSubframe();
        EXPECT_EQ(std::vector<int>({kept.x, kept.y, kept.width, kept.height}),
                  std::vector<int>({16, 8, 64, 32}));
        const vrs::client::Region bounds = wrapper.getSubframeBounds();
        EXPECT_EQ(std::vector<int>({bounds.width, bounds.height}),
                  std::vector<int>({9576 / c.bin / 4 * 4, 6388 / c.bin / 2 * 2}));
        ASSERT_EQ(wrapper.startCapture(0.001), PLUGIN_OK);
        ASSERT_TRUE(becomesAvailable(60s));
        std::vector<uint8_t> host(64 * 2 * 32, kFill);
        ASSERT_EQ(wrapper.getFrame(32, 128, host.data()), PLUGIN_OK);
        EXPECT_EQ(host, renderedSubframe(16, 8, 64, 32));
    }
}

TEST_F(CaptureTest, ExposureLengthIsClampedToTheCameraLimits) {
    const _VRSConfigAttributes limits = attributes(VRS_EXP_SEC);
    struct Case {
        double requested;
        double started;
    };
    const Case cases[] = {
        {0.0, limits.minValue.floatValue},
        {-3.0, limits.minValue.floatValue},
        {0.25, 0.25},
        {1e6, limits.maxValue.floatValue},
    };
    ASSERT_EQ(wrapper.setROI(0, 0, 64, 64), PLUGIN_OK);
    // No frame can complete while the stream is held, so every capture is still running
    // when the second start comes, however short its exposure.
    cam->model->pauseStream(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_EQ(wrapper.startCapture(c.requested), PLUGIN_OK);
        EXPECT_DOUBLE_EQ(configDouble(VRS_EXP_SEC), c.started);
        int exposing = -1;
        EXPECT_EQ(wrapper.getCameraState(exposing), 1);
        EXPECT_EQ(wrapper.startCapture(1), PLUGIN_ERR_NOT_IDLE) << "a capture is running";
        EXPECT_EQ(wrapper.abortCapture(), VRS_OK);
        ASSERT_TRUE(becomesIdle(60s));
    }
    cam->model->pauseStream(false);
}

TEST_F(CaptureTest, ReadinessWaitsForTheWallClockThenForTheFrame) {
    ASSERT_EQ(wrapper.setROI(100, 100, 256, 128), PLUGIN_OK);
    const auto start = Clock::now();
    ASSERT_EQ(wrapper.startCapture(0.3), PLUGIN_OK);
    int exposing = 0;
    EXPECT_EQ(wrapper.getCameraState(exposing), 1);
    EXPECT_FALSE(wrapper.isFrameAvailable());
    ASSERT_TRUE(becomesAvailable(60s));
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_EQ(state(), VRS_STATE_OPENED) << "a ready frame ends the capture";
    std::vector<uint8_t> host(256 * 2 * 128, kFill);
    ASSERT_EQ(wrapper.getFrame(128, 512, host.data()), PLUGIN_OK);
    EXPECT_EQ(host, renderedSubframe(100, 100, 256, 128));
}

TEST_F(CaptureTest, AnAbortedExposureIsAvailableOnceItsLengthHasPassed) {
    const auto start = Clock::now();
    ASSERT_EQ(wrapper.startCapture(0.3), PLUGIN_OK);
    EXPECT_EQ(wrapper.abortCapture(), VRS_OK);
    EXPECT_TRUE(becomesIdle(60s));
    // Before the nominal length the answer is no; a machine that took longer than the
    // length to get here has nothing left to show of that.
    const bool available = wrapper.isFrameAvailable();
    if (Clock::now() - start < 300ms) {
        EXPECT_FALSE(available) << "the nominal length has not passed";
    }
    ASSERT_TRUE(becomesAvailable(60s));
    EXPECT_GE(Clock::now() - start, 300ms);
    ASSERT_EQ(wrapper.startCapture(0.3), PLUGIN_OK) << "an abort leaves the camera idle";
    wrapper.abortCapture();
}

TEST_F(CaptureTest, AFrameLateForTheFirstReadIsTakenByTheRetry) {
    ASSERT_EQ(wrapper.setROI(300, 200, 128, 64), PLUGIN_OK);
    // Longer than the first read's 500 ms, so the first read misses it on any machine,
    // and well before the retry begins at 1.5 s.
    ASSERT_EQ(wrapper.startCapture(0.7), PLUGIN_OK);
    const auto start = Clock::now();
    std::vector<uint8_t> host(128 * 2 * 64, kFill);
    ASSERT_EQ(wrapper.getFrame(64, 256, host.data()), PLUGIN_OK);
    EXPECT_GE(Clock::now() - start, 1400ms) << "one timed-out read and the pause before the second";
    EXPECT_EQ(host, renderedSubframe(300, 200, 128, 64));
}

TEST_F(CaptureTest, NoFrameAtAllFailsAfterTwoReads) {
    ASSERT_EQ(wrapper.setROI(0, 0, 64, 64), PLUGIN_OK);
    // A capture runs but the camera sends nothing: each read waits out its time-out.
    cam->model->setBulkFault(sim::BulkFault::Silent, 1);
    ASSERT_EQ(VRSStartExposure(cameraId, VRS_FALSE), VRS_OK);
    std::vector<uint8_t> host(64 * 2 * 64, kFill);
    const auto start = Clock::now();
    EXPECT_EQ(wrapper.getFrame(64, 128, host.data()), PLUGIN_ERR_READ_FAILED);
    EXPECT_GE(Clock::now() - start, 1800ms) << "two reads and the pause between";
    VRSStopExposure(cameraId);
    cam->model->clearBulkFaults();
    EXPECT_EQ(host, std::vector<uint8_t>(host.size(), kFill));
    EXPECT_EQ(wrapper.getFrame(64, 0, host.data()), PLUGIN_ERR_NO_BUFFER) << "no row pitch";
    EXPECT_EQ(wrapper.getFrame(-1, 128, host.data()), PLUGIN_ERR_NO_BUFFER) << "no rows";
}

TEST_F(CaptureTest, BinningAndSubframesFollowTheCamera) {
    struct Case {
        int bin;
        int result;
        int clearedWidth, clearedHeight;  // the full frame at the wrapper's bin, as the camera aligns it
    };
    const Case cases[] = {
        {2, PLUGIN_OK, 4788, 3194},
        {4, PLUGIN_OK, 2392, 1596},
        {5, PLUGIN_ERR_COMMAND, 1912, 1276},  // refused: the camera stays at bin 4, the wrapper keeps 5
        {3, PLUGIN_OK, 3192, 2128},
        {0, PLUGIN_ERR_COMMAND, 3192, 2128},  // refused: clearing must not divide by it
        {1, PLUGIN_OK, 9576, 6388},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(wrapper.setBinSize(c.bin), c.result);
        EXPECT_EQ(wrapper.getCurrentBin(), c.bin) << "kept even when refused";
        ASSERT_EQ(wrapper.clearROI(), PLUGIN_OK);
        int w = 0, h = 0, x = -1, y = -1;
        ASSERT_EQ(VRSGetImageSize(cameraId, &w, &h), VRS_OK);
        ASSERT_EQ(VRSGetImageStartPos(cameraId, &x, &y), VRS_OK);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, c.clearedWidth, c.clearedHeight}));

        ASSERT_EQ(wrapper.setROI(101, 51, 401, 301), PLUGIN_OK);
        int rx, ry, rw, rh;
        ASSERT_EQ(wrapper.getROI(rx, ry, rw, rh), PLUGIN_OK);
        ASSERT_EQ(VRSGetImageSize(cameraId, &w, &h), VRS_OK);
        ASSERT_EQ(VRSGetImageStartPos(cameraId, &x, &y), VRS_OK);
        EXPECT_EQ(std::vector<int>({rx, ry, rw, rh}), std::vector<int>({x, y, w, h}));
    }
    EXPECT_EQ(wrapper.setROI(0, 0, 0, 10), PLUGIN_ERR_COMMAND);
}

TEST_F(CaptureTest, ExposureLimitsComeFromTheSecondsControl) {
    double min = -1, max = -1;
    ASSERT_EQ(wrapper.getExposureMinMax(min, max), 0);
    const _VRSConfigAttributes a = attributes(VRS_EXP_SEC);
    EXPECT_DOUBLE_EQ(min, a.minValue.floatValue);
    EXPECT_DOUBLE_EQ(max, a.maxValue.floatValue);
    wrapper.Disconnect();
    min = max = -1;
    EXPECT_EQ(wrapper.getExposureMinMax(min, max), VALUE_NOT_AVAILABLE);
    EXPECT_EQ(min, -1) << "outputs untouched";
}

}  // namespace
}  // namespace vrs::test
