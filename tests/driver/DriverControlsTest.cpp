// Temperature, fan and guide relays reach the camera; two instances keep to their
// own cameras; host calls from several threads see consistent wrapper state.
#include <atomic>
#include <chrono>
#include <thread>

#include "DriverFixture.h"
#include "HostExposure.h"
#include "x2/PixelSizeInterface.h"

namespace vrs::test {
namespace {

using namespace std::chrono_literals;

class DriverControls : public DriverTest {
  protected:
    void linkTo(uint16_t pid) {
        cam = &plug(pid);
        id = idOf(serialFor(pid, 1));
        ASSERT_EQ(driver().camera().CCEstablishLink(0), 0);
    }
    // The ST4 requests the camera saw (0xA6: wValue on, wIndex direction), in order.
    std::vector<std::pair<int, bool>> st4Requests() {
        std::vector<std::pair<int, bool>> out;
        for (const auto& r : cam->model->traffic())
            if (r.setup.bRequest == 0xA6) out.emplace_back(r.setup.wIndex, r.setup.wValue != 0);
        return out;
    }
    int id = -1;
    RigCamera* cam = nullptr;
};

constexpr int kEast = 0, kWest = 1, kNorth = 2, kSouth = 3;  // the camera's ST4 lines

// Regulation on: the camera's cooling thread drives the cooler and the fan runs;
// the host's fan switch sets the fan's power between the camera's least and most;
// regulation off stops the fan.
TEST_F(DriverControls, TemperatureRegulationAndTheFanReachTheCamera) {
    linkTo(kColour);
    CameraDriverInterface& c = driver().camera();
    ASSERT_EQ(c.CCRegulateTemp(true, -15.5), 0);
    EXPECT_EQ(configInt(id, VRS_TARGET_TEMP), -15);
    EXPECT_EQ(configInt(id, VRS_COOLER_ON), 1);
    // The cooling thread's next turn (every two seconds) drives the cooler.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (cam->model->coolerDuty() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    EXPECT_GT(cam->model->coolerDuty(), 0) << "a sensor at room temperature is cooled towards -15";

    double t = 0, power = -1, target = 0;
    bool on = false;
    ASSERT_EQ(c.CCQueryTemperature(t, power, nullptr, 0, on, target), 0);
    EXPECT_GT(t, -100.0) << "a reading, not the failure value";
    EXPECT_TRUE(on);
    EXPECT_EQ(target, -15.0);
    EXPECT_GE(power, 0.0);

    _VRSConfigAttributes fan{};
    ASSERT_EQ(VRSGetConfigAttributesByConfigID(id, VRS_FAN_POWER_PERC, &fan), VRS_OK);
    ASSERT_EQ(c.CCSetFan(false), 0);
    EXPECT_EQ(configInt(id, VRS_FAN_POWER_PERC), fan.minValue.intValue);
    const uint8_t least = cam->model->fanDuty();
    ASSERT_EQ(c.CCSetFan(true), 0);
    EXPECT_EQ(configInt(id, VRS_FAN_POWER_PERC), fan.maxValue.intValue);
    EXPECT_EQ(cam->model->fanDuty(), 255) << "full power";
    EXPECT_LT(least, cam->model->fanDuty());

    ASSERT_EQ(c.CCRegulateTemp(false, -15), 0);
    EXPECT_EQ(configInt(id, VRS_COOLER_ON), 0);
    EXPECT_EQ(cam->model->fanDuty(), 0);
    double setPoint = 0;
    EXPECT_EQ(c.CCGetRecommendedSetpoint(setPoint), 0);
    EXPECT_EQ(setPoint, 100.0);
}

TEST_F(DriverControls, RelayPulsesReachTheSt4Port) {
    linkTo(kMono);
    CameraDriverInterface& c = driver().camera();
    cam->model->clearTraffic();

    // Without waiting: east on (1234 tenths of a millisecond, 123 ms), then all zero switches it off.
    ASSERT_EQ(c.CCActivateRelays(1234, 0, 0, 0, false, false, false), 0);
    EXPECT_EQ(cam->model->st4Mask(), 1u << kEast);
    ASSERT_EQ(c.CCActivateRelays(0, 0, 0, 0, false, false, false), 0);
    EXPECT_EQ(cam->model->st4Mask(), 0u);
    EXPECT_EQ(st4Requests(), (std::vector<std::pair<int, bool>>{{kEast, true}, {kEast, false}}));

    // Waiting: west 30 ms and north 60 ms together; west ends first, and the call
    // returns only after the longer pulse.
    cam->model->clearTraffic();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(c.CCActivateRelays(0, 300, 600, 0, true, false, false), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
    EXPECT_EQ(cam->model->st4Mask(), 0u);
    EXPECT_EQ(st4Requests(), (std::vector<std::pair<int, bool>>{
                                 {kWest, true}, {kNorth, true}, {kWest, false}, {kNorth, false}}));

    // Abort switches every line off.
    ASSERT_EQ(c.CCActivateRelays(0, 0, 0, 5000, false, false, false), 0);
    EXPECT_EQ(cam->model->st4Mask(), 1u << kSouth);
    ASSERT_EQ(c.CCActivateRelays(0, 0, 0, 0, false, true, false), 0);
    EXPECT_EQ(cam->model->st4Mask(), 0u);

    // Contradictory directions are refused, not reported as done.
    EXPECT_EQ(c.CCActivateRelays(0, 0, 2000, 1000, false, false, false), 228);
}

TEST_F(DriverControls, ACameraWithoutSt4PortRefusesRelays) {
    linkTo(kColour);
    EXPECT_EQ(driver().camera().CCActivateRelays(1000, 0, 0, 0, false, false, false), 228);
    EXPECT_EQ(driver().camera().CCActivateRelays(1000, 0, 0, 0, true, false, false), 228);
}

// Two instances, each linked to its own camera of two: binning, subframes and
// exposures of one never reach the other's camera.
TEST_F(DriverControls, TwoInstancesKeepToTheirOwnCameras) {
    plug(kColour, 1);
    plug(kColour, 2);
    std::string serials[2];
    DriverSession* d[] = {&newDriver(), &newDriver()};
    for (int i = 0; i < 2; ++i) {
        DialogPlan pick;
        pick.edits = {{"comboBox", i}};
        pick.pressOk = true;
        ASSERT_EQ(runDialog(*d[i], pick), 0);
        ASSERT_EQ(d[i]->camera().CCEstablishLink(0), 0);
        HostString name;
        d[i]->camera().deviceInfoNameLong(name);
        const size_t open = name.str().find('(');
        ASSERT_NE(open, std::string::npos) << name.str();
        serials[i] = name.str().substr(open + 1, name.str().size() - open - 2);
    }
    ASSERT_NE(serials[0], serials[1]);

    const ExposureRequest requests[] = {
        {.seconds = 0.01, .bin = 2, .subframe = std::vector<int>{8, 8, 64, 32}},
        {.seconds = 0.01, .bin = 1, .subframe = std::vector<int>{100, 50, 48, 24}},
    };
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 2; ++i) {
            const ExposureOutcome e = takeExposure(
                d[i]->camera(), d[i]->query<SubframeInterface>(SubframeInterface_Name), nullptr, requests[i]);
            ASSERT_EQ(e.result, 0) << e.where;
            EXPECT_EQ(e.frame.width, (*requests[i].subframe)[2]);
        }
    // The camera reports where its image starts: the sensor's window begins on steps
    // of 16 sensor pixels, so x = 100 at bin 1 starts at 96 and is 52 wide to hold the
    // 48 columns asked for (8 at bin 2 is 16 already).
    const int startX[] = {8, 96};
    const int readWidth[] = {64, 52};
    for (int i = 0; i < 2; ++i) {
        const int camId = idOf(serials[i]);
        int x = 0, y = 0, w = 0, h = 0, bin = 0;
        VRSGetImageStartPos(camId, &x, &y);
        VRSGetImageSize(camId, &w, &h);
        VRSGetImageBin(camId, &bin);
        EXPECT_EQ(std::vector<int>({x, y, w, h, bin}),
                  std::vector<int>({startX[i], (*requests[i].subframe)[1], readWidth[i],
                                    (*requests[i].subframe)[3], requests[i].bin}))
            << serials[i];
    }
}

// Linking refills the wrapper's lists while other host threads ask for readout
// choices, key values and identity; every such call runs under the host mutex.
TEST_F(DriverControls, HostThreadsReadWhileAnotherLinks) {
    plug(kColour);
    DriverSession& d = driver();
    auto* ext = queried<CameraDependentSettingInterface>(d, CameraDependentSettingInterface_Name);
    auto* keys = queried<AddFITSKeyInterface>(d, AddFITSKeyInterface_Name);
    auto* pixel = queried<PixelSizeInterface>(d, PixelSizeInterface_Name);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            int count = 0;
            ext->CCGetExtendedValueCount(0, CCD::Imager, count);
            for (int i = 0; i < count; ++i) {
                HostString label;
                ext->CCGetExtendedValueName(0, CCD::Imager, i, label);
                EXPECT_FALSE(label.str().empty());
            }
            HostString key, comment, value, name;
            keys->valueForStringField(3, key, comment, value);
            keys->valueForStringField(0, key, comment, value);
            int number = 0;
            keys->valueForIntegerField(0, key, comment, number);
            d.camera().deviceInfoNameLong(name);
            double x = 0, y = 0;
            if (pixel) pixel->PixelSize1x1InMicrons(0, 0, x, y);
            unsigned long range = 0;
            d.camera().CCGetFullDynamicRange(0, CCD::Imager, range);
            EXPECT_TRUE(range == 256 || range == 65536) << range;
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(d.camera().CCEstablishLink(0), 0);
        EXPECT_EQ(d.camera().CCDisconnect(false), 0);
    }
    // The reader has had its turns when it read at least once after the links.
    const int before = reads.load();
    while (reads.load() == before) std::this_thread::yield();
    done = true;
    reader.join();
}

}  // namespace
}  // namespace vrs::test
