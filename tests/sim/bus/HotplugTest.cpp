// Devices arriving and leaving while libusb runs.
#include <fcntl.h>
#include <unistd.h>

#include "BusFixture.h"

namespace vrs::sim::test {
namespace {

// Plugs and unplugs a TestDevice on the virtual bus while libusb runs, and checks what libusb
// reports and how an open handle fails afterwards. The tests call initLibusb and then watch(),
// which registers callback() on ctx_ with the fixture as user data. The callback appends the
// device address to arrived_ or left_, and the tests wait in pumpUntil until those lists have the
// expected length.
class Hotplug : public BusFixture {
  protected:
    void watch(libusb_hotplug_event events) {
        // Flags of 0 leave out LIBUSB_HOTPLUG_ENUMERATE, so devices already present are not
        // reported as arrivals. The ASSERT macro returns without a value, so this helper has to be
        // void.
        ASSERT_EQ(libusb_hotplug_register_callback(ctx_, events, 0, 0xA0A0, LIBUSB_HOTPLUG_MATCH_ANY,
                                                   LIBUSB_HOTPLUG_MATCH_ANY, callback, this, nullptr),
                  0);
    }
    static int LIBUSB_CALL callback(libusb_context*, libusb_device* d, libusb_hotplug_event e, void* self) {
        auto* me = static_cast<Hotplug*>(self);
        (e == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? me->arrived_ : me->left_)
            .push_back(libusb_get_device_address(d));
        // Zero keeps the callback registered; any other value would deregister it after the first
        // event.
        return 0;
    }

    std::vector<uint8_t> arrived_, left_;
};

TEST_F(Hotplug, ArrivalAfterInitAndReplugWithANewAddress) {
    initLibusb();
    watch(static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                            LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT));
    auto device = std::make_shared<TestDevice>();
    auto plugged = plug(device);
    ASSERT_TRUE(plugged);
    ASSERT_TRUE(pumpUntil([&] { return arrived_.size() == 1; }));
    EXPECT_EQ(arrived_[0], plugged->where().address);
    libusb_device_handle* h = open(*plugged);
    ASSERT_NE(h, nullptr);
    unsigned char b[4];
    EXPECT_EQ(libusb_control_transfer(h, 0xC0, TestDevice::kEcho, 0, 5, b, 4, 500), 4);
    close(h);

    const uint8_t oldAddress = plugged->where().address;
    bus_->unplug(*plugged);
    ASSERT_TRUE(pumpUntil([&] { return left_.size() == 1; }));
    auto again = plug(device);
    ASSERT_TRUE(again);
    ASSERT_TRUE(pumpUntil([&] { return arrived_.size() == 2; }));
    EXPECT_NE(arrived_[1], oldAddress);
    EXPECT_EQ(arrived_[1], again->where().address);
    auto found = list();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(libusb_get_device_address(found[0]), again->where().address);
    h = open(*again);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(libusb_control_transfer(h, 0xC0, TestDevice::kEcho, 0, 6, b, 4, 500), 4);
}

TEST_F(Hotplug, UnplugWhileOpenEndsEverythingWithNoDevice) {
    auto device = std::make_shared<TestDevice>();
    auto plugged = plug(device);
    ASSERT_TRUE(plugged);
    // Paused, the device answers bulk reads with Pending, so the transfer below is still in flight
    // when the device leaves.
    device->setPaused(true);
    initLibusb();
    watch(LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    libusb_device_handle* h = open(*plugged);
    ASSERT_NE(h, nullptr);
    // libusb_get_device adds no reference. This one keeps the libusb_device valid for the later
    // attempt to open it, and is given back after that.
    libusb_device* gone = libusb_ref_device(libusb_get_device(h));
    BulkTransfer t(h, 1u << 20);
    ASSERT_EQ(t.submit(), 0);

    bus_->unplug(*plugged);
    EXPECT_FALSE(plugged->plugged());
    // The failed transfer and the departure event may come in either order, so both are awaited.
    ASSERT_TRUE(pumpUntil([&] { return t.done() && left_.size() == 1; }));
    EXPECT_EQ(t.status(), LIBUSB_TRANSFER_NO_DEVICE);
    unsigned char b[4];
    EXPECT_EQ(libusb_control_transfer(h, 0xC0, TestDevice::kEcho, 0, 0, b, 4, 500), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(t.submit(), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(list().empty());

    libusb_device_handle* reopened = nullptr;
    EXPECT_NE(libusb_open(gone, &reopened), 0);
    libusb_unref_device(gone);
    const int fd = ::open(plugged->devNode().c_str(), O_RDWR);
    EXPECT_LT(fd, 0) << "the node must not open, nor reach the host's /dev";
    if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace vrs::sim::test
