// A virtual bus with Varenstar cameras on it, and a registry whose factory makes
// plain camera objects for every model, so that tests see the listing, the slots
// and the link through the real libusb.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VRSCamera.h"
#include "VRSPendingSensor.h"
#include "VRSUsb.h"
#include "VirtualBus.h"
#include "VirtualCamera.h"

namespace vrs::test {

// A camera object with the identity a sensor class reads at construction and no
// sensor behind it: every sensor operation refuses.
class ListedCamera : public VRSPendingSensor {
  public:
    ListedCamera(int index, uint16_t pid) : VRSPendingSensor(index, pid) { ReadListedIdentity(); }
    void CamAttributesInit() override {}
};

// A camera whose sensor operations all succeed without traffic, recording the
// order of the calls; `shape` sets its attributes as a sensor class would.
class StubCamera : public ListedCamera {
  public:
    using Shape = std::function<void(StubCamera&)>;
    StubCamera(int index, uint16_t pid, const Shape& shape = {}) : ListedCamera(index, pid) {
        maxWidth = 3856;
        maxHeight = 2180;
        if (shape) shape(*this);
    }
    ~StubCamera() override { StopThreads(); }
    bool CamInit() override { return note("init"); }
    bool CamStop() override { return true; }
    bool CamStart() override { return true; }
    bool CamGainSet(unsigned) override { return true; }
    bool CamOffSet(unsigned) override { return true; }
    bool CamLowPowerSet(bool) override { return true; }
    bool CamExpTimeSet() override { return note("exp"); }
    bool CamLongExpFinishOpt() override { return true; }
    bool CamStartPosSet() override {
        sensorStartX = uint32_t(startX) * bin;
        sensorStartY = uint32_t(startY) * bin;
        hwStartX = uint32_t(startX);
        hwStartY = uint32_t(startY);
        return note("pos");
    }
    bool CamResolutionSet() override { return note("res"); }
    float CamTemperatureGet() override { return 21.5f; }

    std::string calls;   // "res pos exp " …
    std::string failOn;  // a call name that returns false
  private:
    bool note(const char* what) {
        calls += what;
        calls += ' ';
        return failOn != what;
    }
};

struct RigCamera {
    std::shared_ptr<sim::VirtualCamera> model;
    std::shared_ptr<sim::PluggedDevice> plug;
};

class VirtualRig {
  public:
    // `withFactory`: the registry makes ListedCamera objects (else the built-in factory).
    explicit VirtualRig(bool withFactory = true);
    ~VirtualRig();  // unplugs everything and lets the registry drop its objects first

    RigCamera& plug(sim::CameraOptions options, sim::PlugPoint where = {});
    void unplug(RigCamera& camera);
    // The same camera back on the bus (unplugged first if it is not yet): powered on
    // again, its flash kept, at the next free address. `camera` then names the new plug.
    void replug(RigCamera& camera);
    sim::VirtualBus& bus() { return *bus_; }

  private:
    std::unique_ptr<sim::VirtualBus> bus_;
    std::vector<std::unique_ptr<RigCamera>> cameras_;
};

// One camera on the bus, listed and opened through a bare link.
class OpenLink : public testing::Test {
  protected:
    void SetUp() override {
        cam = &rig.plug(options());
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        ASSERT_TRUE(usb.OpenDevice(0));
    }
    virtual sim::CameraOptions options() { return {.productId = 0x5854}; }

    VirtualRig rig{false};  // outlives the link's libusb context
    RigCamera* cam = nullptr;
    VRSUsb usb;
};

// Serials that tell cameras of one model apart.
std::string serialFor(uint16_t pid, int n);

}  // namespace vrs::test
