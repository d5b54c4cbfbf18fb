// The SDK's model table and the virtual camera's own product list describe the same
// cameras: every product ID, its name, and the geometry the sensor class gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ProductModel.h"
#include "VRSCameraFactory.h"
#include "VRSModelTable.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Compares two independently kept lists, first as sorted product IDs, vendor ID and names, then
// through a camera object built for each plugged model. Sorting makes table order irrelevant,
// while a missing or duplicated ID on one side still fails. The geometry test keeps one device on
// the bus at a time and unplugs it before the next.
TEST(ProductList, TheVirtualCameraKnowsEveryModelByItsName) {
    std::vector<uint16_t> sdk, sim;
    for (const auto& m : kModelNames) sdk.push_back(m.productId);
    for (const uint16_t id : sim::ProductModel::productIds()) sim.push_back(id);
    std::sort(sdk.begin(), sdk.end());
    std::sort(sim.begin(), sim.end());
    EXPECT_EQ(sdk, sim);
    EXPECT_EQ(sim::kVendorId, kVendorId);
    for (const auto& m : kModelNames)
        EXPECT_EQ(sim::ProductModel::of(m.productId).name, m.name) << m.productId;
}

TEST(ProductList, TheVirtualSensorHasTheGeometryOfTheSensorClass) {
    VirtualRig rig{false};
    for (const auto& m : kModelNames) {
        SCOPED_TRACE(std::string(m.name));
        const sim::ProductModel model = sim::ProductModel::of(m.productId);
        RigCamera& plugged = rig.plug({.productId = m.productId, .serial = serialFor(m.productId, 1)});
        // With exactly one camera listed, index 0 below can only mean the model just plugged in.
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        {
            // The inner block destroys the camera object before its device is unplugged.
            const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(0, m.productId);
            ASSERT_NE(cam, nullptr);
            EXPECT_EQ(cam->maxWidth, model.width);
            EXPECT_EQ(cam->maxHeight, model.height);
            EXPECT_EQ(bool(cam->isColor), model.isColor);
            EXPECT_EQ(cam->bitDepth, model.bitDepth);
            EXPECT_EQ(bool(cam->hasFrameMemory), model.hasFrameMemory);
            // The model's value is narrowed to float so that both sides carry the same rounding.
            EXPECT_FLOAT_EQ(cam->ePerAduAtMinGain, float(model.ePerAduAtMinGain));
        }
        rig.unplug(plugged);
    }
}

}  // namespace
}  // namespace vrs::test
