// Waiting for frames while other threads change, stop or close the camera, and
// after the camera has left the bus: the image call never writes past the
// caller's buffer, never holds up a stop, and never waits for a frame that
// cannot come.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether a thread of this process sleeps in the kernel (state S): a reader that
// reached its wait for a frame. Only the odds of the interleaving depend on it;
// every test below holds whatever the interleaving.
bool sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

// A thread running one call (or a loop of them) on the camera.
class Caller {
  public:
    explicit Caller(std::function<_VRSErrorCode()> call)
        : thread_([this, call = std::move(call)] {
              tid_ = gettid();
              result_ = call();
              done_ = true;
          }) {}
    ~Caller() {
        if (thread_.joinable()) thread_.join();
    }
    // Until the call sleeps in its wait; a generous limit no correct run reaches.
    bool waits() const {
        const auto end = Clock::now() + 20s;
        while (Clock::now() < end) {
            if (done_) return false;
            if (tid_ && sleeping(tid_)) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    _VRSErrorCode result() {
        thread_.join();
        return result_;
    }

  private:
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> done_{false};
    _VRSErrorCode result_ = VRS_OK;
    std::thread thread_;
};

// A buffer with a fenced tail: bytes past the size handed to the call must stay.
class FencedBuffer {
  public:
    static constexpr uint8_t kFence = 0x5A;
    explicit FencedBuffer(size_t size) : size_(size), bytes_(size * 5, kFence) {}
    unsigned char* data() { return bytes_.data(); }
    long size() const { return long(size_); }
    bool fenceIntact() const {
        return std::all_of(bytes_.begin() + long(size_), bytes_.end(), [](uint8_t b) { return b == kFence; });
    }

  private:
    size_t size_;
    std::vector<uint8_t> bytes_;
};

class ImageWait : public testing::Test {
  protected:
    void SetUp() override {
        cam = &rig.plug({.productId = 0x4554, .noise = false});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        openAndInit();
    }
    void TearDown() override {
        core.reset();
        VRSCloseCamera(0);
    }
    void openAndInit() {
        ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
        ASSERT_EQ(VRSInitCamera(0), VRS_OK);
        core = VRSCamerasManager::GetInstance()->AcquireCamera(0);
        ASSERT_TRUE(core);
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, 0.005, VRS_FALSE), VRS_OK);
        shape(128, 64, VRS_RAW8);
    }
    void shape(int w, int h, _VRSImageFormat format) {
        ASSERT_EQ(VRSSetImageFormat(0, format), VRS_OK);
        ASSERT_EQ(VRSSetImageSize(0, w, h), VRS_OK);
    }
    size_t bytes() const {
        const size_t pixels = size_t(core->imgWidth) * core->imgHeight;
        return core->imgFormat == FMT_RAW16 ? pixels * 2 : core->imgFormat == FMT_RGB24 ? pixels * 3 : pixels;
    }
    _VRSErrorCode read(int timeoutMs) {
        std::vector<uint8_t> image(bytes());
        return VRSGetImageData(0, image.data(), long(image.size()), timeoutMs);
    }
    // Pauses the stream and empties the ring: a receive timed out on the silent
    // stream, so no frame is on its way, and the frames before it are taken.
    void dry() {
        const uint32_t errors = core->rcvErrorCount;
        cam->model->pauseStream(true);
        const auto end = Clock::now() + 20s;
        while (core->rcvErrorCount == errors && Clock::now() < end) std::this_thread::sleep_for(1ms);
        ASSERT_GT(core->rcvErrorCount, errors);
        while (read(0) == VRS_OK) {
        }
    }
    void startVideo() {
        ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
        ASSERT_EQ(read(5000), VRS_OK) << "the stream runs";
    }

    VirtualRig rig{false};
    RigCamera* cam = nullptr;
    std::shared_ptr<VRSCamera> core;
};

// Whether the change restarts the capture (16-bit, a region) or not (colour), the
// wait goes on to the first frame of the new shape, which the buffer cannot hold.
TEST_F(ImageWait, AFrameThatNoLongerFitsTheBufferIsRefusedNotWritten) {
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"8-bit to colour", [] { VRSSetImageFormat(0, VRS_RGB24); }},
        {"8-bit to 16-bit", [] { VRSSetImageFormat(0, VRS_RAW16); }},
        {"a larger region", [] { VRSSetImageSize(0, 256, 128); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        shape(128, 64, VRS_RAW8);
        startVideo();
        dry();
        FencedBuffer buffer(128 * 64);
        Caller reader([&] { return VRSGetImageData(0, buffer.data(), buffer.size(), 10000); });
        EXPECT_TRUE(reader.waits());
        c.apply();
        cam->model->pauseStream(false);
        EXPECT_EQ(reader.result(), VRS_ERROR_BUFFER_TOO_SMALL);
        EXPECT_TRUE(buffer.fenceIntact()) << "written past the buffer";
        EXPECT_EQ(read(5000), VRS_OK) << "a buffer for the new shape takes the frame";
        ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    }
}

// A change that stops and restarts the video is no end of the capture for a caller
// waiting for a frame: the restarted capture's frame is delivered. A single frame
// the change stops is not resumed, and the wait, without end, ends with it.
TEST_F(ImageWait, AWaitSpansTheRestartAroundAChange) {
    // From 128 x 64 8-bit frames at bin 1, or at bin 2 for the hardware binning,
    // which changes nothing at bin 1.
    const struct {
        const char* change;
        int bin;
        std::function<void()> apply;
    } changes[] = {
        {"binning", 1, [] { VRSSetImageBin(0, 2); }},
        {"hardware binning", 2, [] { VRSSetConfig_M(0, VRS_HARDWARE_BIN, 1, VRS_FALSE); }},
        {"region", 1, [] { VRSSetImageSize(0, 64, 32); }},
        {"16-bit", 1, [] { VRSSetImageFormat(0, VRS_RAW16); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        for (const bool video : {true, false}) {
            SCOPED_TRACE(video ? "video" : "single frame");
            ASSERT_EQ(VRSSetConfig_M(0, VRS_HARDWARE_BIN, 0, VRS_FALSE), VRS_OK);
            ASSERT_EQ(VRSSetImageBin(0, c.bin), VRS_OK);
            shape(128, 64, VRS_RAW8);
            if (video) {
                startVideo();
                dry();
            } else {
                cam->model->pauseStream(true);
                ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
            }
            FencedBuffer buffer(128 * 64 * 2);  // every shape of the change fits
            Caller reader([&] { return VRSGetImageData(0, buffer.data(), buffer.size(), -1); });
            EXPECT_TRUE(reader.waits());
            c.apply();
            cam->model->pauseStream(false);
            EXPECT_EQ(reader.result(), video ? VRS_OK : VRS_ERROR_OPERATION_FAILED);
            EXPECT_TRUE(buffer.fenceIntact());
            ASSERT_EQ(VRSStopExposure(0), VRS_OK);
        }
    }
}

TEST_F(ImageWait, AWaitWithNoCaptureRunningFailsAtOnce) {
    // Each wait below is without end: only the capture's absence ends it.
    EXPECT_EQ(read(-1), VRS_ERROR_OPERATION_FAILED) << "never started";

    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_EQ(read(-1), VRS_OK);
    EXPECT_EQ(read(-1), VRS_ERROR_OPERATION_FAILED) << "the single frame was taken";

    startVideo();
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    int left = 0;
    while (read(-1) == VRS_OK) ++left;
    EXPECT_LE(left, 3) << "frames already in the ring are still delivered, then none";
}

TEST_F(ImageWait, StopAndCloseReleaseEveryWaitingCaller) {
    struct Case {
        const char* call;
        _VRSErrorCode (*release)(int);
    };
    for (const Case c : {Case{"stop", &VRSStopExposure}, Case{"close", &VRSCloseCamera}}) {
        SCOPED_TRACE(c.call);
        startVideo();
        dry();  // no frame comes while they wait
        std::vector<std::unique_ptr<Caller>> readers;
        for (int i = 0; i < 3; ++i) readers.push_back(std::make_unique<Caller>([this] { return read(-1); }));
        for (auto& r : readers) EXPECT_TRUE(r->waits());
        EXPECT_EQ(c.release(0), VRS_OK);
        for (auto& r : readers) EXPECT_EQ(r->result(), VRS_ERROR_OPERATION_FAILED);
        cam->model->pauseStream(false);
    }
}

TEST_F(ImageWait, AReaderLoopCannotHoldOffStopStartOrClose) {
    // The usual video loop, back to back.
    std::atomic<bool> quit{false};
    std::atomic<unsigned> delivered{0};
    std::thread reader([&] {
        std::vector<uint8_t> image(128 * 64);
        while (!quit)
            if (VRSGetImageData(0, image.data(), long(image.size()), 500) == VRS_OK) ++delivered;
    });
    auto delivers = [&] {
        const unsigned from = delivered;
        const auto end = Clock::now() + 20s;
        while (delivered < from + 3 && Clock::now() < end) std::this_thread::sleep_for(1ms);
        return delivered >= from + 3;
    };
    // Frames the capture published while the call ran: one at most, the frame
    // whose receive was under way when the stop came.
    auto publishedDuring = [this](auto call) {
        const uint32_t before = core->framesPublished;
        EXPECT_EQ(call(), VRS_OK);
        return core->framesPublished - before;
    };

    ASSERT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    ASSERT_TRUE(delivers());
    EXPECT_LE(publishedDuring([] { return VRSStopExposure(0); }), 1u);
    EXPECT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
    EXPECT_TRUE(delivers()) << "the loop goes on with the new capture";
    EXPECT_LE(publishedDuring([] { return VRSCloseCamera(0); }), 1u);
    quit = true;
    reader.join();
}

// The camera leaves the bus while idle, or while a reader waits on a running capture.
class Unplugged : public ImageWait, public testing::WithParamInterface<bool> {};

TEST_P(Unplugged, EveryCallSaysNotConnectedAtOnceAndTheListingDropsIt) {
    const bool streaming = GetParam();
    std::unique_ptr<Caller> reader;
    if (streaming) {
        startVideo();
        reader = std::make_unique<Caller>([this] {
            _VRSErrorCode rc;
            while ((rc = read(-1)) == VRS_OK) {
            }
            return rc;
        });
    }
    rig.unplug(*cam);
    if (reader) {
        EXPECT_EQ(reader->result(), VRS_ERROR_NOT_CONNECTED) << "the waiting reader";
    }

    _VRSBool enable = VRS_TRUE, ready = VRS_FALSE;
    _VRSCameraState state;
    int frames = 4, used = 0;
    const struct {
        const char* call;
        std::function<_VRSErrorCode()> run;
    } calls[] = {
        {"VRSInitCamera", [] { return VRSInitCamera(0); }},
        {"VRSStartExposure", [] { return VRSStartExposure(0, VRS_FALSE); }},
        {"gain", [] { return VRSSetConfig_M(0, VRS_GAIN, 120, VRS_FALSE); }},
        {"exposure", [] { return VRSSetConfig_M(0, VRS_EXP_SEC, 0.02, VRS_FALSE); }},
        {"cooler", [] { return VRSSetConfig_M(0, VRS_COOLER_ON, 1, VRS_FALSE); }},
        {"fan", [] { return VRSSetConfig_M(0, VRS_FAN_POWER_PERC, 50, VRS_FALSE); }},
        {"VRSSetImageSize", [] { return VRSSetImageSize(0, 64, 32); }},
        {"VRSSetImageBin", [] { return VRSSetImageBin(0, 2); }},
        {"VRSSetImageFormat", [] { return VRSSetImageFormat(0, VRS_RGB24); }},
        {"VRSSetSensorMode", [] { return VRSSetSensorMode(0, 1); }},
        {"VRSSetMakeDark", [&] { return VRSSetMakeDark(0, &enable, &frames, &used); }},
        {"VRSImageReady", [&] { return VRSImageReady(0, &ready); }},
        {"VRSGetImageData", [this] { return read(-1); }},
        {"VRSStopExposure", [] { return VRSStopExposure(0); }},
        {"VRSGetCameraState", [&] { return VRSGetCameraState(0, &state); }},
    };
    for (const auto& c : calls) EXPECT_EQ(c.run(), VRS_ERROR_NOT_CONNECTED) << c.call;

    core.reset();
    EXPECT_EQ(VRSGetCameraCount(), 0);
    _VRSCameraProperties p;
    EXPECT_EQ(VRSGetCameraPropertiesByID(0, &p), VRS_ERROR_INVALID_ID);
}

INSTANTIATE_TEST_SUITE_P(Capture, Unplugged, testing::Bool(),
                         [](const auto& info) { return info.param ? "WhileStreaming" : "WhileIdle"; });

}  // namespace
}  // namespace vrs::test

namespace vrs::test {
namespace {

// Readers, geometry and control setters, starts and stops, and close with open,
// all on one camera at once. Run under AddressSanitizer and ThreadSanitizer this
// is the check that no interleaving corrupts memory or races; stops issued in the
// middle of it return, and the camera is sound afterwards.
TEST_F(ImageWait, EveryKindOfCallFromManyThreadsAtOnce) {
    std::atomic<bool> quit{false};
    std::atomic<unsigned> delivered{0}, fenceBreaks{0};
    std::vector<std::thread> threads;
    // Each loop paces itself a little so that two cores still run all of them.
    auto loop = [&](auto body) {
        threads.emplace_back([&quit, body] {
            for (unsigned i = 0; !quit; ++i) {
                body(i);
                std::this_thread::sleep_for(1ms);
            }
        });
    };
    for (int r = 0; r < 2; ++r)
        loop([&, r](unsigned i) {
            // One reader's buffer fits every shape below, the other's only the smallest.
            FencedBuffer buffer(r == 0 ? 256 * 128 * 3 : 64 * 32);
            const int timeouts[] = {0, 200, -1};
            if (VRSGetImageData(0, buffer.data(), buffer.size(), timeouts[i % 3]) == VRS_OK) ++delivered;
            if (!buffer.fenceIntact()) ++fenceBreaks;
        });
    loop([](unsigned i) {
        const _VRSImageFormat formats[] = {VRS_RAW8, VRS_RAW16, VRS_RGB24, VRS_MONO8};
        VRSSetImageFormat(0, formats[i % 4]);
        const int sizes[][2] = {{64, 32}, {128, 64}, {256, 128}};
        VRSSetImageSize(0, sizes[i % 3][0], sizes[i % 3][1]);
        VRSSetImageBin(0, int(1 + i % 3));
        VRSSetConfig_M(0, VRS_HARDWARE_BIN, i % 2, VRS_FALSE);
        VRSSetImageStartPos(0, int(i * 16 % 512), int(i * 8 % 256));
    });
    loop([](unsigned i) {
        VRSSetConfig_M(0, VRS_GAIN, i % 300, VRS_FALSE);
        VRSSetConfig_M(0, VRS_EXP_SEC, 0.001 + (i % 4) * 0.001, VRS_FALSE);
        VRSSetConfig_M(0, _VRSConfig(VRS_FLIP_NONE + i % 4), 1, VRS_FALSE);
        VRSSetConfig_M(0, VRS_OFFSET, i % 50, VRS_FALSE);
        _VRSConfigValue v;
        VRSGetConfig(0, VRS_TEMPERATURE, &v, nullptr);
    });
    std::atomic<unsigned> started{0}, reopened{0};
    loop([&](unsigned i) {
        if (i % 3 == 2) {
            VRSStopExposure(0);
        } else {
            VRSStartExposure(0, i % 3 ? VRS_TRUE : VRS_FALSE);
            ++started;
        }
        _VRSBool ready;
        VRSImageReady(0, &ready);
        _VRSCameraState state;
        VRSGetCameraState(0, &state);
    });
    loop([&](unsigned i) {
        if (reopened > 0 || started < 10 || i % 4 != 3) return;
        VRSCloseCamera(0);
        VRSOpenCamera(0);
        VRSInitCamera(0);
        ++reopened;
    });
    // Stops from one more caller in the middle of it all, before and after the
    // reopening; each must return.
    auto until = [](const std::atomic<unsigned>& n, unsigned at) {
        const auto end = Clock::now() + 60s;
        while (n < at && Clock::now() < end) std::this_thread::sleep_for(1ms);
    };
    for (const auto* counter : {&started, &reopened}) {
        until(*counter, counter == &started ? 5 : 1);
        const _VRSErrorCode rc = VRSStopExposure(0);
        EXPECT_TRUE(rc == VRS_OK || rc == VRS_ERROR_NOT_OPENED) << rc;
    }
    until(started, 12);
    quit = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(fenceBreaks, 0u);
    RecordProperty("framesDelivered", int(delivered));

    // Sound afterwards: a plain capture of a known shape.
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    ASSERT_EQ(VRSInitCamera(0), VRS_OK);
    ASSERT_EQ(VRSSetImageBin(0, 1), VRS_OK);
    shape(128, 64, VRS_RAW16);
    ASSERT_EQ(VRSStartExposure(0, VRS_TRUE), VRS_OK);
    EXPECT_EQ(read(5000), VRS_OK);
    EXPECT_EQ(cam->model->readout().outWidth(), 128u);
    EXPECT_EQ(cam->model->readout().outHeight(), 64u);
}

// Frames lent in place of copied (VRSLendImageData): what a loan holds, and that
// it holds it whatever the capture does meanwhile.
class LentFrames : public ImageWait {
  protected:
    std::vector<uint8_t> take() {
        std::vector<uint8_t> image(bytes());
        EXPECT_EQ(VRSGetImageData(0, image.data(), long(image.size()), 5000), VRS_OK);
        return image;
    }
    _VRSConfigValue flag(bool on) {
        _VRSConfigValue v{};
        v.boolValue = on ? VRS_TRUE : VRS_FALSE;
        return v;
    }
};

// A lent frame is the frame VRSGetImageData delivers, the work done in place
// (flips) included; the frames of one setting are the same bytes, so the frame
// before it shows what it must hold. Formats made by converting the mosaic are
// refused, and the frame is still there for VRSGetImageData.
TEST_F(LentFrames, ALoanHoldsWhatTheCopyWouldAndConvertedFormatsAreRefused) {
    const struct {
        const char* name;
        _VRSImageFormat format;
        _VRSConfig flip;
        bool lent;
    } cases[] = {
        {"8-bit", VRS_RAW8, VRS_FLIP_NONE, true},
        {"16-bit", VRS_RAW16, VRS_FLIP_NONE, true},
        {"16-bit turned", VRS_RAW16, VRS_FLIP_BOTH, true},
        {"8-bit mirrored", VRS_RAW8, VRS_FLIP_HORI, true},
        {"demosaiced", VRS_RGB24, VRS_FLIP_NONE, false},
        {"grey of a colour camera", VRS_MONO8, VRS_FLIP_NONE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VRSSetConfig(0, c.flip, flag(true), VRS_FALSE), VRS_OK);
        shape(128, 64, c.format);
        startVideo();
        const std::vector<uint8_t> copied = take();
        const unsigned char* data = nullptr;
        long size = 0;
        if (!c.lent) {
            EXPECT_EQ(VRSLendImageData(0, &data, &size, 5000), VRS_ERROR_OPERATION_FAILED);
            EXPECT_EQ(read(0), VRS_OK) << "the refused frame is still in the ring";
        } else {
            ASSERT_EQ(VRSLendImageData(0, &data, &size, 5000), VRS_OK);
            ASSERT_EQ(size, long(copied.size()));
            EXPECT_TRUE(std::equal(copied.begin(), copied.end(), data)) << "the lent frame differs";
            EXPECT_EQ(VRSReturnImageData(0, data), VRS_OK);
            EXPECT_EQ(VRSReturnImageData(0, data), VRS_ERROR_INVALID_ARGUMENT) << "returned twice";
        }
        ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    }
    const unsigned char* data = nullptr;
    long size = 0;
    EXPECT_EQ(VRSLendImageData(0, nullptr, &size, 0), VRS_ERROR_NULL_POINTER);
    EXPECT_EQ(VRSLendImageData(0, &data, nullptr, 0), VRS_ERROR_NULL_POINTER);
    EXPECT_EQ(VRSLendImageData(0, &data, &size, 0), VRS_ERROR_OPERATION_FAILED) << "no capture runs";
    EXPECT_EQ(VRSReturnImageData(0, nullptr), VRS_ERROR_NULL_POINTER);
}

// While a frame is lent the camera streams into other memory: brighter frames of a
// longer exposure, a restart for a new region, a stop and a close all leave the
// lent bytes as they were, and the loan is given back after the close. One loan
// per camera at a time; a loan given back makes room for the next.
TEST_F(LentFrames, ALoanOutlastsRestartsStopsAndTheClose) {
    shape(128, 64, VRS_RAW16);
    startVideo();
    const unsigned char* lent = nullptr;
    long size = 0;
    ASSERT_EQ(VRSLendImageData(0, &lent, &size, 5000), VRS_OK);
    const std::vector<uint8_t> held(lent, lent + size);
    const unsigned char* second = nullptr;
    long secondSize = 0;
    EXPECT_EQ(VRSLendImageData(0, &second, &secondSize, 5000), VRS_ERROR_OPERATION_FAILED) << "two at once";

    // More frames than the ring has slots, each of another exposure: the lent
    // memory, were it still a slot, would have been written.
    const double exposures[] = {0.02, 0.04, 0.005, 0.03, 0.01};
    std::vector<uint8_t> last;
    for (const double s : exposures) {
        ASSERT_EQ(VRSSetConfig_M(0, VRS_EXP_SEC, s, VRS_FALSE), VRS_OK);
        for (int i = 0; i < 2; ++i) last = take();
    }
    EXPECT_NE(last, held) << "the later frames differ from the lent one";
    shape(64, 32, VRS_RAW16);  // restarts the capture
    ASSERT_EQ(read(5000), VRS_OK);
    ASSERT_EQ(VRSStopExposure(0), VRS_OK);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), lent)) << "written while lent, during the capture";
    VRSCloseCamera(0);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), lent)) << "written or freed by the close";
    EXPECT_EQ(VRSReturnImageData(0, lent), VRS_OK) << "given back after the close";

    openAndInit();
    startVideo();
    ASSERT_EQ(VRSLendImageData(0, &second, &secondSize, 5000), VRS_OK) << "a new loan once the last is back";
    EXPECT_EQ(VRSReturnImageData(1, second), VRS_ERROR_INVALID_ARGUMENT) << "another camera's";
    EXPECT_EQ(VRSReturnImageData(0, second), VRS_OK);
}

// Lending and giving back in a loop while another thread stops, restarts and
// reshapes the capture, each change made while a frame is lent: every loan's
// bytes stay the same from lending to return (read again after the change), and
// every loan is taken back.
TEST_F(LentFrames, LendingRacesStopsAndRestarts) {
    shape(128, 64, VRS_RAW16);
    startVideo();
    std::atomic<bool> quit{false};
    std::atomic<unsigned> changes{0}, lends{0}, unstable{0}, returnsRefused{0};
    std::thread lender([&] {
        while (!quit) {
            const unsigned char* data = nullptr;
            long size = 0;
            const unsigned seen = changes;
            if (VRSLendImageData(0, &data, &size, 200) != VRS_OK) continue;
            const std::vector<uint8_t> first(data, data + size);
            ++lends;
            const auto end = Clock::now() + 20s;
            while (changes == seen && !quit && Clock::now() < end) std::this_thread::sleep_for(1ms);
            if (!std::equal(first.begin(), first.end(), data)) ++unstable;
            if (VRSReturnImageData(0, data) != VRS_OK) ++returnsRefused;
        }
    });
    for (int i = 0; i < 12; ++i) {
        // Until a frame is lent, then a stop and a start, or a new region, which
        // restarts the video itself.
        const auto end = Clock::now() + 20s;
        while (lends <= unsigned(i) && Clock::now() < end) std::this_thread::sleep_for(1ms);
        EXPECT_GT(lends, unsigned(i)) << "no frame lent after change " << i;
        if (i % 3 == 0) {
            EXPECT_EQ(VRSStopExposure(0), VRS_OK);
            EXPECT_EQ(VRSStartExposure(0, VRS_FALSE), VRS_OK);
        } else {
            EXPECT_EQ(VRSSetImageSize(0, i % 2 ? 64 : 128, 64), VRS_OK);
        }
        ++changes;
    }
    quit = true;
    lender.join();
    EXPECT_EQ(unstable, 0u);
    EXPECT_EQ(returnsRefused, 0u);
}

}  // namespace
}  // namespace vrs::test
