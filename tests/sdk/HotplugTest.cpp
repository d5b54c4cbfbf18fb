// A camera pulled off the bus in each phase of its use and plugged back in: the call
// in progress fails, the identifier it had keeps failing as not connected, the next
// listing drops it and then lists the camera that came back (a new address, the same
// serial, powered on again with its flash kept), which opens and captures. Another
// camera on the same bus captures throughout. Fifty departures leave nothing behind.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ProcessFootprint.h"
#include "VRSApi.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::CameraPhase;

// Outer limits only: a sound product is done long before them, loaded or not.
constexpr auto kPatience = 120s;
constexpr int kW = 256, kH = 128;
constexpr const char* kSerial = "HOTPLUG01";
constexpr const char* kWitnessSerial = "WITNESS01";
constexpr const char* kCustomId = "PIER2";

int idOf(const char* serial) {
    const int n = VRSGetCameraCount();
    for (int i = 0; i < n; ++i) {
        _VRSCameraProperties p{};
        if (VRSGetCameraProperties(i, &p) == VRS_OK && strcmp(p.serialNumber, serial) == 0) return p.cameraID;
    }
    return -1;
}

_VRSCameraProperties propertiesOf(int id) {
    _VRSCameraProperties p{};
    EXPECT_EQ(VRSGetCameraPropertiesByID(id, &p), VRS_OK);
    return p;
}

void smallVideo(int id, double seconds) {
    ASSERT_EQ(VRSSetImageFormat(id, VRS_RAW16), VRS_OK);
    ASSERT_EQ(VRSSetImageSize(id, kW, kH), VRS_OK);
    ASSERT_EQ(VRSSetConfig_M(id, VRS_EXP_SEC, seconds, VRS_FALSE), VRS_OK);
}

// Reads frames until the capture fails; the result is that failure.
_VRSErrorCode readUntilFailure(int id) {
    std::vector<unsigned char> image(size_t(kW) * kH * 2);
    _VRSErrorCode rc;
    while ((rc = VRSGetImageData(id, image.data(), long(image.size()), -1)) == VRS_OK) {
    }
    return rc;
}

// The other camera on the bus: streams video from its own thread for the whole test
// and counts what it gets.
class Witness {
  public:
    void start(int id) {
        id_ = id;
        ASSERT_EQ(VRSOpenCamera(id), VRS_OK);
        ASSERT_EQ(VRSInitCamera(id), VRS_OK);
        smallVideo(id, 0.002);
        ASSERT_EQ(VRSStartExposure(id, VRS_FALSE), VRS_OK);
        thread_ = std::jthread([this](std::stop_token stop) {
            std::vector<unsigned char> image(size_t(kW) * kH * 2);
            while (!stop.stop_requested()) {
                const _VRSErrorCode rc = VRSGetImageData(id_, image.data(), long(image.size()), 2000);
                if (rc == VRS_OK)
                    ++frames_;
                else
                    lastError_ = rc, ++failures_;
            }
        });
    }
    void stop() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        thread_.join();
        VRSStopExposure(id_);
        VRSCloseCamera(id_);
    }
    ~Witness() { stop(); }
    unsigned frames() const { return frames_; }
    unsigned failures() const { return failures_; }
    _VRSErrorCode lastError() const { return lastError_; }
    // True once `more` frames beyond `seen` arrived.
    bool gets(unsigned seen, unsigned more) const {
        const auto end = Clock::now() + kPatience;
        while (frames_ < seen + more && Clock::now() < end) std::this_thread::sleep_for(2ms);
        return frames_ >= seen + more;
    }

  private:
    int id_ = -1;
    std::atomic<unsigned> frames_{0}, failures_{0};
    std::atomic<_VRSErrorCode> lastError_{VRS_OK};
    std::jthread thread_;
};

struct Phase {
    const char* name;
    CameraPhase signal;  // what the camera shows once the client is in the phase
    bool callMustFail;   // the call in progress cannot have finished before the camera left
    // Brings the camera with identifier `id` towards the phase and starts the call the
    // unplug will interrupt.
    std::function<std::future<_VRSErrorCode>(int id)> enter;
};

std::future<_VRSErrorCode> openAndInit(int id) {
    EXPECT_EQ(VRSOpenCamera(id), VRS_OK);
    EXPECT_EQ(VRSInitCamera(id), VRS_OK);
    return {};
}

const Phase kPhases[] = {
    {"open", CameraPhase::Open, false,
     [](int id) { return std::async(std::launch::async, [id] { return VRSOpenCamera(id); }); }},
    // Open and idle when it leaves: no call has failed yet to tell the SDK.
    {"opened", CameraPhase::Open, false,
     [](int id) {
         EXPECT_EQ(VRSOpenCamera(id), VRS_OK);
         return std::future<_VRSErrorCode>{};
     }},
    {"init", CameraPhase::Init, false,
     [](int id) {
         EXPECT_EQ(VRSOpenCamera(id), VRS_OK);
         return std::async(std::launch::async, [id] { return VRSInitCamera(id); });
     }},
    {"single exposure", CameraPhase::Exposure, true,
     [](int id) {
         openAndInit(id);
         // Below a second the sensor times the exposure while the stream runs.
         smallVideo(id, 0.9);
         return std::async(std::launch::async, [id] {
             const _VRSErrorCode rc = VRSStartExposure(id, VRS_TRUE);
             return rc == VRS_OK ? readUntilFailure(id) : rc;
         });
     }},
    {"long exposure", CameraPhase::LongExposure, true,
     [](int id) {
         openAndInit(id);
         smallVideo(id, 30);
         return std::async(std::launch::async, [id] {
             const _VRSErrorCode rc = VRSStartExposure(id, VRS_TRUE);
             return rc == VRS_OK ? readUntilFailure(id) : rc;
         });
     }},
    {"video", CameraPhase::Video, true,
     [](int id) {
         openAndInit(id);
         smallVideo(id, 0.002);
         return std::async(std::launch::async, [id] {
             const _VRSErrorCode rc = VRSStartExposure(id, VRS_FALSE);
             return rc == VRS_OK ? readUntilFailure(id) : rc;
         });
     }},
    {"cooling", CameraPhase::Cooling, true,
     [](int id) {
         openAndInit(id);
         EXPECT_EQ(VRSSetConfig_M(id, VRS_TARGET_TEMP, -10, VRS_FALSE), VRS_OK);
         EXPECT_EQ(VRSSetConfig_M(id, VRS_COOLER_ON, 1, VRS_FALSE), VRS_OK);
         // A client watching the temperature as it falls, once a second or so.
         return std::async(std::launch::async, [id] {
             for (;;) {
                 _VRSConfigValue v{};
                 _VRSBool autoMode = VRS_FALSE;
                 if (const _VRSErrorCode rc = VRSGetConfig(id, VRS_TEMPERATURE, &v, &autoMode); rc != VRS_OK)
                     return rc;
                 std::this_thread::sleep_for(5ms);
             }
         });
     }},
};

void PrintTo(const Phase& phase, std::ostream* os) {
    *os << phase.name;
}

bool isDeparture(_VRSErrorCode rc) {
    return rc == VRS_ERROR_NOT_CONNECTED || rc == VRS_ERROR_OPERATION_FAILED ||
           rc == VRS_ERROR_EXPOSURE_FAILED || rc == VRS_ERROR_TIMEOUT;
}

// One departure in `phase` and the return, as a client sees it; `id` is the camera's
// identifier before and after.
void leaveAndReturn(VirtualRig& rig, RigCamera& camera, const Phase& phase, int& id) {
    const std::string oldPath = propertiesOf(id).usbPath;
    std::future<_VRSErrorCode> call = phase.enter(id);
    ASSERT_TRUE(camera.model->awaitPhase(phase.signal, Clock::now() + kPatience))
        << "the camera saw the phase";
    rig.unplug(camera);

    ASSERT_TRUE(!call.valid() || call.wait_for(kPatience) == std::future_status::ready) << "the call ends";
    if (call.valid()) {
        const _VRSErrorCode rc = call.get();
        if (phase.callMustFail)
            EXPECT_TRUE(isDeparture(rc)) << VRSGetErrorString(rc);
        else
            EXPECT_TRUE(rc == VRS_OK || isDeparture(rc)) << VRSGetErrorString(rc);
    }
    // Until the bus is listed again the identifier stands for a camera that is gone.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(VRSOpenCamera(id), VRS_ERROR_NOT_CONNECTED);
    EXPECT_EQ(VRSCloseCamera(id), VRS_OK);
    EXPECT_EQ(idOf(kSerial), -1) << "the listing drops the camera";
    EXPECT_EQ(VRSOpenCamera(id), VRS_ERROR_INVALID_ID);

    rig.replug(camera);
    id = idOf(kSerial);
    ASSERT_GE(id, 0) << "the listing finds the camera that came back";
    const _VRSCameraProperties back = propertiesOf(id);
    EXPECT_NE(oldPath, back.usbPath) << "a new address";
    EXPECT_NE(std::string_view(back.modelName).find(std::string(" [") + kCustomId + "]"),
              std::string_view::npos)
        << back.modelName << ": the flash kept the custom ID";
    EXPECT_FALSE(camera.model->fpgaRunning()) << "powered on again";
    EXPECT_EQ(camera.model->coolerDuty(), 0) << "powered on again";

    ASSERT_EQ(VRSOpenCamera(id), VRS_OK);
    ASSERT_EQ(VRSInitCamera(id), VRS_OK);
    smallVideo(id, 0.002);
    ASSERT_EQ(VRSStartExposure(id, VRS_TRUE), VRS_OK);
    std::vector<unsigned char> image(size_t(kW) * kH * 2);
    EXPECT_EQ(VRSGetImageData(id, image.data(), long(image.size()), 60000), VRS_OK) << "it captures";
    EXPECT_EQ(VRSCloseCamera(id), VRS_OK);
}

class HotplugRig : public testing::Test {
  protected:
    void SetUp() override {
        camera = &rig.plug({.productId = 0x4555, .serial = kSerial, .noise = false, .thermalSpeed = 100});
        witnessCamera = &rig.plug({.productId = 0x4623, .serial = kWitnessSerial, .noise = false});
        id = idOf(kSerial);
        ASSERT_GE(id, 0);
        ASSERT_EQ(VRSOpenCamera(id), VRS_OK);
        ASSERT_EQ(VRSSetUserCustomID(id, kCustomId, int(strlen(kCustomId))), VRS_OK);
        ASSERT_EQ(VRSCloseCamera(id), VRS_OK);
        const int witnessId = idOf(kWitnessSerial);
        ASSERT_GE(witnessId, 0);
        witness.start(witnessId);
    }
    void TearDown() override { witness.stop(); }

    // Frames keep coming from the other camera, none of its calls failed.
    void expectWitnessUndisturbed(unsigned before) {
        EXPECT_TRUE(witness.gets(before, 3)) << "the other camera keeps capturing";
        EXPECT_EQ(witness.failures(), 0u) << VRSGetErrorString(witness.lastError());
    }

    VirtualRig rig{false};
    RigCamera* camera = nullptr;
    RigCamera* witnessCamera = nullptr;
    Witness witness;
    int id = -1;
};

class HotplugIn : public HotplugRig, public testing::WithParamInterface<Phase> {};

TEST_P(HotplugIn, TheClientRecoversAndTheOtherCameraCapturesThroughout) {
    const unsigned before = witness.frames();
    leaveAndReturn(rig, *camera, GetParam(), id);
    expectWitnessUndisturbed(before);
}

INSTANTIATE_TEST_SUITE_P(Phases, HotplugIn, testing::ValuesIn(kPhases), [](const auto& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.name)) {
        if (c == ' ') {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
});

// The SDK's threads, the process's descriptors by kind (ProcessFootprint.h), and the
// heap in use.
struct Footprint : Descriptors {
    int threads = 0;
    double heapMiB = 0;

    static Footprint now() {
        Footprint f;
        static_cast<Descriptors&>(f) = Descriptors::now();
        f.threads = SdkThreads();
        const struct mallinfo2 m = mallinfo2();
        f.heapMiB = double(m.uordblks + m.hblkhd) / 1048576.0;
        return f;
    }
};

TEST_F(HotplugRig, FiftyDeparturesInEveryPhaseLeaveNothingBehind) {
    constexpr int kCycles = 50, kWarmUp = 6;
    Footprint start;
    // The heap after each cycle. Besides what the SDK holds, the process holds the
    // virtual cameras' renderings, which come and go in the background with the
    // readouts (those of the 61-megapixel model are over 100 MiB each), so a single
    // sample may catch one more or one fewer. Two rounds of every phase at the start
    // and two at the end are compared by their medians, which a small ring left behind
    // per departure raises by one ring for each of the thirty departures between them.
    std::vector<double> heapAfter;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle == kWarmUp) start = Footprint::now();
        const Phase& phase = kPhases[cycle % std::size(kPhases)];
        SCOPED_TRACE(std::string("cycle ") + std::to_string(cycle) + ", " + phase.name);
        const unsigned before = witness.frames();
        leaveAndReturn(rig, *camera, phase, id);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(witness.gets(before, 1));
        heapAfter.push_back(Footprint::now().heapMiB);
    }
    EXPECT_EQ(witness.failures(), 0u) << VRSGetErrorString(witness.lastError());
    // What a closed camera held may take a moment to go.
    Footprint end = Footprint::now();
    const auto settled = Clock::now() + 30s;
    while (end.events > start.events && Clock::now() < settled) {
        std::this_thread::sleep_for(5ms);
        end = Footprint::now();
    }
    EXPECT_EQ(end.threads, start.threads) << "no thread left behind";
    const int plugs = kCycles - kWarmUp;
    EXPECT_LE(end.events, start.events) << "no libusb context left behind; before:\n"
                                        << start.listing << "after:\n"
                                        << end.listing;
    EXPECT_LE(end.other, start.other) << "before:\n" << start.listing << "after:\n" << end.listing;
    EXPECT_LE(end.ptys, start.ptys + plugs) << "no device node left open beyond what the bus keeps";
    // A frame ring of this region is a few MiB and the camera object holds more: one
    // left behind per departure would be well over this.
    constexpr long kRounds = 2 * long(std::size(kPhases));
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double first = median({heapAfter.begin() + kWarmUp, heapAfter.begin() + kWarmUp + kRounds});
    const double last = median({heapAfter.end() - kRounds, heapAfter.end()});
    EXPECT_LT(last - first, 8.0) << first << " MiB in use (median) in the first two rounds, " << last
                                 << " in the last two";
    RecordProperty("heap_in_use_start_MiB", std::to_string(first));
    RecordProperty("heap_in_use_end_MiB", std::to_string(last));
    std::printf(
        "after %d departures: SDK threads %d -> %d, eventfds and timerfds %d -> %d, ptys %d -> %d, "
        "sockets %d -> %d, heap in use %.1f -> %.1f MiB\n",
        plugs, start.threads, end.threads, start.events, end.events, start.ptys, end.ptys, start.sockets,
        end.sockets, first, last);
}

}  // namespace
}  // namespace vrs::test
