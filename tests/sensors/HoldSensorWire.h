// One virtual camera and the register-hold sensor class that drives it, made by the
// factory from the product ID, with the wire read back as tokens (SensorWire.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SensorWire.h"
#include "VRSCameraFactory.h"
#include "VRSHoldSensor.h"
#include "VirtualRig.h"

namespace vrs::test {

using Tokens = std::vector<std::string>;

inline Tokens operator+(Tokens a, const Tokens& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes between the hold's on and off, the hold register given as "3001".
inline Tokens held(const std::string& hold, const Tokens& writes) {
    return Tokens{"sen " + hold + "=1"} + writes + Tokens{"sen " + hold + "=0"};
}

class HoldSensorWire : public testing::Test {
  protected:
    void TearDown() override {
        sensor = nullptr;
        created.reset();
    }

    void open(uint16_t pid, uint8_t fpgaVersion = sim::FpgaRegisterFile::kVersionMajor) {
        sensor = nullptr;
        created.reset();
        if (plugged) rig.unplug(*plugged);
        plugged = &rig.plug({.productId = pid, .serial = serialFor(pid, 1), .fpgaVersion = fpgaVersion});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        created = VRSCameraFactory::Create(0, pid);
        sensor = dynamic_cast<VRSHoldSensor*>(created.get());
        ASSERT_NE(sensor, nullptr) << "a register-hold class drives " << pid;
        ASSERT_TRUE(sensor->OpenCamera());
        model().clearTraffic();
    }
    sim::VirtualCamera& model() { return *plugged->model; }
    Tokens sent() { return tokensWithoutHold(model()); }
    void setGeometry(uint32_t w, uint32_t h, uint8_t soft, uint8_t hard, bool wide = false, int mode = 0) {
        sensor->imgWidth = w;
        sensor->imgHeight = h;
        sensor->softBin = soft;
        sensor->hardBin = hard;
        sensor->bin = uint8_t(soft * hard);
        sensor->is16Bit = wide;
        sensor->sensorModeId = mode;
    }

    VirtualRig rig{false};
    RigCamera* plugged = nullptr;
    std::unique_ptr<VRSCamera> created;
    VRSHoldSensor* sensor = nullptr;
};

// The same for one class's own cases: `cam` is the class itself, opened on `Pid`.
template <class Sensor, uint16_t Pid>
class ClassWire : public HoldSensorWire {
  protected:
    void SetUp() override { open(Pid); }
    void open(uint16_t pid, uint8_t fpgaVersion = sim::FpgaRegisterFile::kVersionMajor) {
        cam = nullptr;
        HoldSensorWire::open(pid, fpgaVersion);
        cam = dynamic_cast<Sensor*>(sensor);
        ASSERT_NE(cam, nullptr);
    }

    Sensor* cam = nullptr;
};

}  // namespace vrs::test
