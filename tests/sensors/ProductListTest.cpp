// The SDK's model table and the virtual camera's own product list describe the same
// cameras: every product ID, its name, and the geometry the sensor class gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ProductModel.h"
#include "VRSCameraFactory.h"
#include "VRSProductTable.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Both ID lists are sorted before they are compared, so a difference in order passes here and is
// left to the row-by-row test. They are vectors, not sets, so an ID listed twice on one side only
// still fails.
TEST(ProductList, TheVirtualCameraKnowsEveryModelByItsName) {
    std::vector<uint16_t> sdk, sim;
    for (const auto& m : kProducts) sdk.push_back(m.productId);
    for (const uint16_t id : sim::ProductModel::productIds()) sim.push_back(id);
    std::sort(sdk.begin(), sdk.end());
    std::sort(sim.begin(), sim.end());
    EXPECT_EQ(sdk, sim);
    EXPECT_EQ(sim::kVendorId, kVendorId);
    // Looks each model up by its ID, not by position: the sorted copies no longer line up with
    // kProducts.
    for (const auto& m : kProducts) EXPECT_EQ(sim::ProductModel::of(m.productId).name, m.name) << m.productId;
}

// The virtual sensor that answers each sensor class: one model stands for a few alike.
sim::SensorKind kindOf(SensorClass c) {
    using K = sim::SensorKind;
    // There is no default case: a sensor class without a case of its own falls through to Pattern,
    // and the row test then fails unless the virtual model is a Pattern too.
    switch (c) {
        case SensorClass::Ar0130:
            return K::Ar0130;
        case SensorClass::Imx178:
            return K::Imx178;
        case SensorClass::Imx183:
            return K::Imx183;
        case SensorClass::Imx224:
            return K::Imx224;
        case SensorClass::Imx249:
            return K::Imx249;
        case SensorClass::Imx294:
            return K::Imx294;
        // Imx428, Imx429 and Imx432 all map to the one virtual Imx429, just as Imx678 shares
        // Imx664 below; width, height and bit depth are therefore compared separately, row by row.
        case SensorClass::Imx428:
            return K::Imx429;
        case SensorClass::Imx429:
            return K::Imx429;
        case SensorClass::Imx432:
            return K::Imx429;
        case SensorClass::Imx455:
            return K::Imx455;
        case SensorClass::Imx462:
            return K::Imx462;
        case SensorClass::Imx464:
            return K::Imx464;
        case SensorClass::Imx533:
            return K::Imx533;
        case SensorClass::Imx568:
            return K::Imx568;
        case SensorClass::Imx571:
            return K::Imx571;
        case SensorClass::Imx585:
            return K::Imx585;
        case SensorClass::Imx662:
            return K::Imx662;
        case SensorClass::Imx664:
            return K::Imx664;
        case SensorClass::Imx678:
            return K::Imx664;
    }
    return K::Pattern;
}

// Row by row, in the family's listing order (both lists show it): product ID, name,
// and what the virtual camera models of the sensor and the model.
TEST(ProductList, TheTwoTablesAgreeRowByRow) {
    const auto simIds = sim::ProductModel::productIds();
    // Must stop the test on a mismatch: the loop indexes simIds by kProducts' positions and would
    // read past the end of a shorter list.
    ASSERT_EQ(simIds.size(), kProducts.size());
    for (size_t i = 0; i < kProducts.size(); ++i) {
        const Product& row = kProducts[i];
        const SensorProfile& sensor = sensorProfileOf(row.sensor);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(simIds[i], row.productId) << "row " << i;
        const sim::ProductModel model = sim::ProductModel::of(row.productId);
        EXPECT_EQ(model.name, row.name);
        EXPECT_EQ(model.sensor, kindOf(row.sensorClass));
        EXPECT_EQ(model.width, sensor.width);
        EXPECT_EQ(model.height, sensor.height);
        EXPECT_EQ(model.bitDepth, sensor.bitDepth);
        // The virtual value is narrowed to float first, so digits that only a wider type can hold
        // do not count as a difference.
        EXPECT_FLOAT_EQ(float(model.ePerAduAtMinGain), sensor.ePerAduAtMinGain);
        EXPECT_EQ(model.isColor, row.colour);
        EXPECT_EQ(model.hasFrameMemory, row.frameMemory);
    }
}

// Checks the attributes of a constructed camera object, where the row test compares only table
// entries.
TEST(ProductList, TheVirtualSensorHasTheGeometryOfTheSensorClass) {
    VirtualRig rig{false};
    for (const auto& m : kProducts) {
        SCOPED_TRACE(std::string(m.name));
        const sim::ProductModel model = sim::ProductModel::of(m.productId);
        RigCamera& plugged = rig.plug({.productId = m.productId, .serial = serialFor(m.productId, 1)});
        // Each pass plugs in one camera and unplugs it at the end, so position 0 is the model
        // under test. A failure here ends the whole test, not just this model.
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        {
            // The inner block destroys the camera object before rig.unplug, while its virtual
            // device is still on the bus.
            const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(0, m.productId);
            ASSERT_NE(cam, nullptr);
            EXPECT_EQ(cam->maxWidth, model.width);
            EXPECT_EQ(cam->maxHeight, model.height);
            // The cast compares the flag as true or false, so any nonzero value counts as set.
            EXPECT_EQ(bool(cam->isColor), model.isColor);
            EXPECT_EQ(cam->bitDepth, model.bitDepth);
            EXPECT_EQ(bool(cam->hasFrameMemory), model.hasFrameMemory);
            EXPECT_FLOAT_EQ(cam->ePerAduAtMinGain, float(model.ePerAduAtMinGain));
        }
        rig.unplug(plugged);
    }
}

}  // namespace
}  // namespace vrs::test
