// Discovery and the registry through the virtual bus: what is listed, which slot
// each camera gets and keeps, and what unplugging and re-plugging do.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VRSDiscovery.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Looks the path up by identifier, not by position in the list. EXPECT is used because ASSERT
// needs a function returning void, so a refused call is recorded and the test goes on with p,
// which starts zeroed.
std::string pathOf(int id) {
    _VRSCameraProperties p{};
    EXPECT_EQ(VRSGetCameraPropertiesByID(id, &p), VRS_OK);
    return p.usbPath;
}

// Three devices are plugged in and two records are expected: 0x5852 carries the vendor's number
// but is not in the model table, so it is left out.
TEST(Discovery, ListsModelsAndSkipsOtherDevices) {
    VirtualRig rig(false);
    rig.plug({.productId = 0x5854});
    rig.plug({.productId = 0x5852});  // our vendor, not a model of ours
    sim::PlugPoint root{.ports = {3}};
    rig.plug({.productId = 0x1302}, root);
    ASSERT_EQ(cyusb_list_vrs_cameras(), 2);
    // The order of the records is not assumed, so the product numbers are gathered in a set. One
    // camera reported twice would leave a single element and fail the comparison after the loop.
    std::set<uint16_t> pids;
    for (int i = 0; i < 2; ++i) {
        const vrs_dev_info* rec = get_vrs_dev_info(i);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->vendorID, 0xA0A0);
        pids.insert(rec->productID);
        // Vendor, product, bus and address groups of four hex digits, then one group per port,
        // with at least one port.
        const std::regex form("a0a0:[0-9a-f]{4}:[0-9a-f]{4}:[0-9a-f]{4}(:[0-9a-f]{4})+");
        EXPECT_TRUE(std::regex_match(rec->path, form)) << rec->path;
        if (rec->productID == 0x1302) {
            EXPECT_STREQ(rec->modelName, "VRS130C");
            // Straight on a root port: exactly one port group.
            EXPECT_TRUE(std::regex_match(rec->path, std::regex("a0a0:1302:[0-9a-f]{4}:[0-9a-f]{4}:0003")))
                << rec->path;
        }
    }
    EXPECT_EQ(pids, (std::set<uint16_t>{0x5854, 0x1302}));
    // With two records the valid indexes are 0 and 1; the first index past the end and a negative
    // one both give null.
    EXPECT_EQ(get_vrs_dev_info(2), nullptr);
    EXPECT_EQ(get_vrs_dev_info(-1), nullptr);
}

TEST(Discovery, PathIsVendorProductBusAddressAndPorts) {
    VirtualRig rig(false);
    rig.plug({.productId = 0x6620}, {.bus = 2, .address = 5, .ports = {1, 3}});
    ASSERT_EQ(cyusb_list_vrs_cameras(), 1);
    EXPECT_STREQ(get_vrs_dev_info(0)->path, "a0a0:6620:0002:0005:0001:0003");
    EXPECT_STREQ(get_vrs_dev_info(0)->modelName, "Brel-C II");
}

TEST(Discovery, SameModelTwiceAndStablePaths) {
    VirtualRig rig(false);
    rig.plug({.productId = 0x5334});
    rig.plug({.productId = 0x5334});
    // Two cameras of one model share the model name, so only the path tells them apart. The paths
    // are copied into strings so that the second listing is compared with the first one's result.
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 2);
    const std::string a = VRSUsb::ConnectedCamerasPathArray[0], b = VRSUsb::ConnectedCamerasPathArray[1];
    EXPECT_NE(a, b);
    EXPECT_STREQ(get_vrs_dev_info(0)->modelName, get_vrs_dev_info(1)->modelName);
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 2);
    EXPECT_EQ(VRSUsb::ConnectedCamerasPathArray[0], a);
    EXPECT_EQ(VRSUsb::ConnectedCamerasPathArray[1], b);
}

TEST(Discovery, UnrelatedBusLeavesEarlierEntriesAlone) {
    VirtualRig rig(false);
    RigCamera& cam = rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    const std::string before = VRSUsb::ConnectedCamerasPathArray[0];
    rig.unplug(cam);
    rig.plug({.productId = 0x0001, .serial = "OTHER"});
    // The bus is not empty here, but no device on it is a listed model. The count drops to 0 while
    // entry 0 keeps its old path, so the count and not the array says which entries are current.
    EXPECT_EQ(VRSUsb::GetCamerasCount(), 0);
    EXPECT_EQ(VRSUsb::ConnectedCamerasPathArray[0], before);
}

TEST(Discovery, SeventeenCamerasFitSixteenRecords) {
    VirtualRig rig(false);
    for (int i = 0; i < 17; ++i) rig.plug({.productId = 0x5854, .serial = serialFor(0x5854, i)});
    // The seventeenth camera is dropped without an error, and the registry's count stops at the
    // same 16.
    EXPECT_EQ(cyusb_list_vrs_cameras(), 16);
    EXPECT_EQ(VRSGetCameraCount(), 16);
}

TEST(Discovery, ModelTableIsRebuiltEachRun) {
    VirtualRig rig(false);
    cyusb_list_vrs_cameras();
    int count = 0;
    const vrs_model_entry* table = vrs_model_table(&count);
    // Asserted first because the checks below index up to entry 47.
    ASSERT_EQ(count, 48);
    EXPECT_EQ(table[0].productID, 0x4620);
    EXPECT_STREQ(table[0].name, "Brel-C");
    EXPECT_STREQ(table[42].name, "Hestor 428M MAX PRO");
    EXPECT_STREQ(table[47].name, "Rosk-C PRO");
    // Entries 34 and 47 carry the same name, so a name does not identify one table entry.
    EXPECT_STREQ(table[34].name, "Rosk-C PRO");
    for (int i = 0; i < count; ++i) EXPECT_EQ(table[i].vendorID, 0xA0A0);
    EXPECT_STREQ(get_vrs_usb_error(-7), "Operation timed out\n");
    EXPECT_STREQ(get_vrs_usb_error(-99), "Unknown internal error\n");

    // A table damaged between runs is whole again after the next one, which still
    // finds a camera by it, and runs never add entries.
    rig.plug({.productId = 0x4620});
    // The pointer leads to the table the listing itself uses, so these writes change what the next
    // run starts from. The first and the last entry are damaged to show that the rebuild covers
    // both ends.
    auto* damaged = const_cast<vrs_model_entry*>(table);
    damaged[0].productID = 0x0001;
    std::strcpy(damaged[0].name, "scribbled");
    damaged[47].vendorID = 0;
    EXPECT_EQ(cyusb_list_vrs_cameras(), 1) << "the Brel-C is found by the rebuilt table";
    // A second run in a row would show entries being appended, either as a double match here or as
    // a count above 48 below.
    EXPECT_EQ(cyusb_list_vrs_cameras(), 1);
    table = vrs_model_table(&count);
    ASSERT_EQ(count, 48);
    EXPECT_EQ(table[0].productID, 0x4620);
    EXPECT_STREQ(table[0].name, "Brel-C");
    EXPECT_EQ(table[47].vendorID, 0xA0A0);
}

TEST(Registry, NoCameraNoSlots) {
    VirtualRig rig;
    EXPECT_EQ(VRSGetCameraCount(), 0);
    auto registry = VRSCamerasManager::GetInstance();
    for (int id = 0; id < 16; ++id) EXPECT_FALSE(registry->isIDUseable(id));
    EXPECT_FALSE(registry->isIDUseable(16));
    EXPECT_EQ(registry->GetVRSCamera(16), nullptr);
    // FindCameraID turns a position in the list into an identifier, and gives -1 when no camera is
    // at that position.
    EXPECT_EQ(registry->FindCameraID(0), -1);
    EXPECT_EQ(registry->FindCameraID(-1), -1);
    EXPECT_EQ(registry->GetMaxCapactiy(), 16);
}

TEST(Registry, BuiltInFactoryMakesTheModelsSensorClass) {
    VirtualRig rig(false);
    rig.plug({.productId = 0x4555});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    _VRSCameraProperties p;
    ASSERT_EQ(VRSGetCameraProperties(0, &p), VRS_OK);
    EXPECT_STREQ(p.sensorName, "IMX455");
    EXPECT_EQ(p.maxWidth, 9576);
    EXPECT_EQ(VRSOpenCamera(0), VRS_OK);
}

std::string serialOf(int id) {
    _VRSCameraProperties p{};
    EXPECT_EQ(VRSGetCameraPropertiesByID(id, &p), VRS_OK);
    return p.serialNumber;
}

// An identifier is a slot number that a camera keeps, while an index is its position among the
// cameras present. The two agree at first and part once slot 0 is emptied.
TEST(Registry, IdentifiersFollowTheCameraAcrossEnumerations) {
    VirtualRig rig;
    RigCamera* cams[] = {&rig.plug({.productId = 0x5854, .serial = "CAM-A"}),
                         &rig.plug({.productId = 0x5854, .serial = "CAM-B"})};
    ASSERT_EQ(VRSGetCameraCount(), 2);
    auto registry = VRSCamerasManager::GetInstance();
    ASSERT_EQ(registry->FindCameraID(0), 0);
    ASSERT_EQ(registry->FindCameraID(1), 1);
    EXPECT_EQ(registry->FindCameraID(2), -1);
    // Which camera was listed first is not assumed; the serial number read from slot 0 decides
    // which one to unplug.
    RigCamera& atZero = serialOf(0) == "CAM-A" ? *cams[0] : *cams[1];
    const std::string oneSerial = serialOf(1);
    const std::string onePath = pathOf(1);

    // Camera 1 is open; the camera with identifier 0 goes away.
    ASSERT_EQ(VRSOpenCamera(1), VRS_OK);
    // Kept only to compare addresses: the same pointer after later listings means the object was
    // kept and not rebuilt.
    VRSCamera* survivor = registry->GetVRSCamera(1);
    ASSERT_EQ(VRSGetCameraCount(), 2) << "nothing changed yet";
    EXPECT_EQ(registry->GetVRSCamera(1), survivor);
    rig.unplug(atZero);
    ASSERT_EQ(VRSGetCameraCount(), 1);
    EXPECT_FALSE(registry->isIDUseable(0));
    EXPECT_EQ(registry->GetVRSCamera(1), survivor) << "the remaining camera keeps its object";
    EXPECT_EQ(pathOf(1), onePath);
    _VRSCameraState state;
    EXPECT_EQ(VRSGetCameraState(1, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_OPENED) << "and its open state";
    EXPECT_EQ(VRSGetCameraState(0, &state), VRS_ERROR_INVALID_ID);
    EXPECT_EQ(VRSOpenCamera(0), VRS_ERROR_INVALID_ID);
    // Slot 0 is empty, so the first camera present, index 0, is the one with identifier 1.
    EXPECT_EQ(registry->FindCameraID(0), 1);

    // A new camera takes the lowest free slot.
    rig.plug({.productId = 0x1302, .serial = "CAM-C"});
    ASSERT_EQ(VRSGetCameraCount(), 2);
    EXPECT_EQ(serialOf(0), "CAM-C");
    EXPECT_EQ(serialOf(1), oneSerial);

    // Re-plugging gives a new path, so a new object; slot 1 is the lowest free one again.
    RigCamera& atOne = oneSerial == "CAM-A" ? *cams[0] : *cams[1];
    // No listing runs between the unplug and the plug, so one enumeration sees both. Slot 0 holds
    // CAM-C, so the old camera must leave slot 1 before the new one is placed, or it would land in
    // slot 2.
    rig.unplug(atOne);
    rig.plug({.productId = 0x5854, .serial = oneSerial});
    ASSERT_EQ(VRSGetCameraCount(), 2);
    ASSERT_TRUE(registry->isIDUseable(1));
    EXPECT_NE(pathOf(1), onePath);
    EXPECT_EQ(serialOf(1), oneSerial);
    EXPECT_EQ(VRSGetCameraState(1, &state), VRS_OK);
    // The old object in this slot was still open when its camera left, so a closed state shows
    // that a matching serial number does not carry the object over.
    EXPECT_EQ(state, VRS_STATE_CLOSED) << "a new object starts closed";
}

TEST(Registry, EmptyListingClosesAndDropsEveryCamera) {
    VirtualRig rig;
    RigCamera& cam = rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    ASSERT_EQ(VRSOpenCamera(0), VRS_OK);
    rig.unplug(cam);
    // The camera is still open and nobody has called VRSCloseCamera; a listing that finds nothing
    // must still empty the slot.
    EXPECT_EQ(VRSGetCameraCount(), 0);
    EXPECT_FALSE(VRSCamerasManager::GetInstance()->isIDUseable(0));
}

}  // namespace
}  // namespace vrs::test
