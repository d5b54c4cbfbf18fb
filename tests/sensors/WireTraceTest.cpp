// Every model's control traffic for one fixed session (open, init, gain, offset,
// exposure, region, bin, a capture, cooling, close), request by request with the
// values sent, against the trace recorded in wire-traces/. A change anywhere in
// the SDK that alters what goes on the wire shows here as the first request that
// differs, with its step.
//
// A deliberate wire change is recorded anew (README.md in wire-traces/):
//   VRS_RECORD_WIRE_TRACES=1 ctest --test-dir build -R WireTrace
// and the difference in the trace files is part of the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProductModel.h"
#include "VRSCameraFactory.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// One request per line: request type and request, value, index; an IN request
// then its length ("<14"), an OUT request its payload ("=0A0B", with "#n" where
// the length field says otherwise). An IN reply is the device's, not the SDK's, so
// only its request is kept; a request the camera refused ends in " !".
std::string line(const sim::ControlRecord& r) {
    const auto& s = r.setup;
    char field[40];
    std::snprintf(field, sizeof field, "%02X%02X %04X %04X", s.bmRequestType, s.bRequest, s.wValue, s.wIndex);
    std::string out = field;
    if (s.bmRequestType & 0x80) {
        std::snprintf(field, sizeof field, " <%X", s.wLength);
        out += field;
    } else {
        if (!r.data.empty()) out += " =";
        for (const uint8_t byte : r.data) {
            std::snprintf(field, sizeof field, "%02X", byte);
            out += field;
        }
        if (s.wLength != r.data.size()) {
            std::snprintf(field, sizeof field, " #%X", s.wLength);
            out += field;
        }
    }
    if (r.status != sim::ControlReply::Status::Ack) out += " !";
    return out;
}

std::string tracePath(uint16_t pid) {
    char name[16];
    std::snprintf(name, sizeof name, "/%04X.trace", pid);
    return std::string(VRS_WIRE_TRACE_DIR) + name;
}

bool recording() {
    const char* v = std::getenv("VRS_RECORD_WIRE_TRACES");
    return v && *v && std::string(v) != "0";
}

class WireTrace : public testing::TestWithParam<uint16_t> {
  protected:
    // The requests since the last step, under the step's name.
    void step(const char* name) {
        trace_ << "# " << name << '\n';
        for (const auto& r : camera_->model->traffic()) trace_ << line(r) << '\n';
        camera_->model->clearTraffic();
    }

    VirtualRig rig_{false};
    RigCamera* camera_ = nullptr;
    std::ostringstream trace_;
};

TEST_P(WireTrace, EveryRequestOfASessionIsTheRecordedOne) {
    const uint16_t pid = GetParam();
    camera_ = &rig_.plug({.productId = pid, .serial = serialFor(pid, 1), .noise = false});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    camera_->model->clearTraffic();
    {
        const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(0, pid);
        ASSERT_NE(cam, nullptr);
        ASSERT_TRUE(cam->OpenCamera(0));
        step("open");

        // The cooling loop reads and drives on the clock; with it left out, every
        // request below comes from a call made here, in the order made.
        cam->isCoolThreadRunning = 1;
        ASSERT_TRUE(cam->InitCamera());
        step("init");

        cam->SetGain(unsigned(cam->gainMax));
        cam->SetGain(unsigned(std::max(cam->gainHCG - 1, 0)));
        cam->SetGain(unsigned(cam->gainHCG + 1));
        step("gain");

        cam->SetOffset(unsigned(cam->offsetMax / 2));
        cam->SetOffset(0);
        step("offset");

        cam->SetExposure(2'500'000);
        cam->SetExposure(250);
        cam->SetExposure(5'000);
        step("exposure");

        cam->SetImgSize(cam->maxWidth / 4, cam->maxHeight / 4);
        cam->SetImgStartPixel(int(cam->maxWidth / 8), int(cam->maxHeight / 8));
        cam->SetImgType(FMT_RAW16);
        step("region");

        cam->SetHardBin(true);
        cam->SetBin(2);
        cam->SetHardBin(false);
        step("bin");

        // A single frame of one bulk chunk, so that only the first wait applies,
        // and that wait stretched far past the frame's time: a receive that times
        // out on a loaded host recovers with requests of its own, which would show
        // here as a difference the SDK did not make. The caller waits without a
        // limit: a capture that fails ends by itself and the wait with it.
        cam->SetImgSize(256, 128);
        cam->SetExposure(100'000);
        cam->timeoutFrameFactor = 255;
        std::vector<unsigned char> frame(size_t(cam->maxWidth) * cam->maxHeight * 2);
        ASSERT_TRUE(cam->StartExposure(true));
        cam->GetImageData(frame.data(), unsigned(frame.size()), -1);
        cam->StopExposure();
        step("capture");

        cam->SetTargetTemperature(-10);
        cam->SetFanPower(60);
        cam->SetCoolerOn(true);
        cam->SetCoolerPower(40);
        cam->SetLensHeaterPower(30);
        cam->SetLensHeaterOn(true);
        cam->SetCoolerOn(false);
        cam->GetTemperature();
        step("cooling");

        cam->CloseCamera();
        step("close");
    }

    const std::string path = tracePath(pid);
    if (recording()) {
        std::ofstream(path) << trace_.str();
        GTEST_SKIP() << "recorded " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no recorded trace " << path << " (VRS_RECORD_WIRE_TRACES=1 records it)";
    std::vector<std::string> want, got;
    for (std::string l; std::getline(in, l);) want.push_back(l);
    std::istringstream now(trace_.str());
    for (std::string l; std::getline(now, l);) got.push_back(l);

    // The first difference, with the step it falls in, says more than two dumps.
    std::string stepName;
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        ASSERT_EQ(got[i], want[i]) << "line " << i + 1 << " of " << path << ", in step '" << stepName << "'";
        if (want[i].rfind("# ", 0) == 0) stepName = want[i].substr(2);
    }
    ASSERT_EQ(got.size(), want.size()) << "the session sent " << (got.size() > want.size() ? "more" : "fewer")
                                       << " requests than " << path << " holds";
}

std::vector<uint16_t> everyModel() {
    std::vector<uint16_t> ids(sim::ProductModel::productIds().begin(), sim::ProductModel::productIds().end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, WireTrace, testing::ValuesIn(everyModel()),
                         [](const testing::TestParamInfo<uint16_t>& info) {
                             char s[8];
                             std::snprintf(s, sizeof s, "%04X", info.param);
                             return std::string(s);
                         });

TEST(WireTrace, CoversEveryModel) {
    EXPECT_EQ(everyModel().size(), 48u);
}

}  // namespace
}  // namespace vrs::test
