// What libusb sees of the bus: identities, buses, addresses, port chains, speeds.
#include <algorithm>
#include <cstring>

#include "BusFixture.h"

namespace vrs::sim::test {
namespace {

// Plugs devices at chosen and automatic places and compares what libusb reports with what the bus
// says through where() and sysPath(). The speed cases check one device in full, down to its
// endpoint; the other tests cover address and port assignment, refused places, twins told apart by
// path, and string descriptors. The devices are plugged before initLibusb, so libusb finds them in
// its first enumeration. This helper turns libusb's port chain into a vector for comparing, empty
// on error.
std::vector<uint8_t> portsOf(libusb_device* d) {
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(d, ports, sizeof ports);
    return n < 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(ports, ports + n);
}

using Topology = BusFixture;

struct SpeedCase {
    UsbSpeed speed;
    uint8_t bus;
    libusb_speed libusbSpeed;
    uint16_t bcdUsb, maxPacket;
    // Length of the endpoint's extra bytes: 6 for the SuperSpeed endpoint companion descriptor, 0
    // at high speed, which has none.
    int companionBytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SpeedCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << (c.speed == UsbSpeed::Super ? "SuperSpeed" : "high speed");
}

class Speeds : public BusFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speeds, EnumeratesWithIdentityTopologyAndDescriptors) {
    const SpeedCase& c = GetParam();
    auto plugged = plug(std::make_shared<TestDevice>(TestDevice::defaultIdentity(c.speed)));
    ASSERT_TRUE(plugged);
    initLibusb();
    auto found = list();
    ASSERT_EQ(found.size(), 1u);
    libusb_device* d = found[0];

    libusb_device_descriptor desc{};
    ASSERT_EQ(libusb_get_device_descriptor(d, &desc), 0);
    EXPECT_EQ(desc.idProduct, 0x1234);
    EXPECT_EQ(desc.bcdDevice, 0x0102);
    EXPECT_EQ(desc.bcdUSB, c.bcdUsb);
    EXPECT_EQ(libusb_get_bus_number(d), c.bus);
    // Root hub 1, external hub 2: the first device takes 3.
    EXPECT_EQ(libusb_get_device_address(d), 3);
    // The first 1 is the root port holding the external hub, the second the hub's port holding the
    // device. On bus 2 this gives the path /sys/devices/usb2/2-1/2-1.1.
    EXPECT_EQ(portsOf(d), (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(libusb_get_device_speed(d), c.libusbSpeed);
    EXPECT_EQ(plugged->where().bus, c.bus);
    EXPECT_EQ(plugged->where().address, 3);
    EXPECT_EQ(plugged->sysPath(), "/sys/devices/usb" + std::to_string(c.bus) + "/" + std::to_string(c.bus) +
                                      "-1/" + std::to_string(c.bus) + "-1.1");

    libusb_device* hub = libusb_get_parent(d);
    ASSERT_NE(hub, nullptr);
    libusb_device_descriptor hubDesc{};
    libusb_get_device_descriptor(hub, &hubDesc);
    EXPECT_EQ(hubDesc.bDeviceClass, LIBUSB_CLASS_HUB);
    EXPECT_EQ(libusb_get_device_address(hub), 2);

    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(d, &config), 0);
    EXPECT_EQ(config->bConfigurationValue, 1);
    ASSERT_EQ(config->bNumInterfaces, 1);
    const libusb_interface_descriptor& iface = config->interface[0].altsetting[0];
    EXPECT_EQ(iface.bInterfaceClass, 0xFF);
    ASSERT_EQ(iface.bNumEndpoints, 1);
    EXPECT_EQ(iface.endpoint[0].bEndpointAddress, 0x81);
    // The low two bits of bmAttributes hold the transfer type.
    EXPECT_EQ(iface.endpoint[0].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_BULK);
    EXPECT_EQ(iface.endpoint[0].wMaxPacketSize, c.maxPacket);
    EXPECT_EQ(iface.endpoint[0].extra_length, c.companionBytes);
    // iface refers into config, so the release has to follow its last use.
    libusb_free_config_descriptor(config);
}

INSTANTIATE_TEST_SUITE_P(Bus, Speeds,
                         ::testing::Values(SpeedCase{UsbSpeed::Super, 2, LIBUSB_SPEED_SUPER, 0x0320, 1024, 6},
                                           SpeedCase{UsbSpeed::High, 1, LIBUSB_SPEED_HIGH, 0x0200, 512, 0}),
                         [](const auto& info) {
                             // The returned text becomes part of the test name, so it must be
                             // unique among the cases and free of spaces.
                             return info.param.speed == UsbSpeed::Super ? "Super" : "High";
                         });

TEST_F(Topology, AddressesAndPortsAsAHostControllerGivesThem) {
    auto first = std::make_shared<TestDevice>();
    // The declarators are initialized from left to right, so a is plugged first and gets the lower
    // address.
    auto a = plug(first), b = plug(std::make_shared<TestDevice>());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->where().address, 3);
    EXPECT_EQ(b->where().address, 4);
    EXPECT_EQ(b->where().ports, (std::vector<uint8_t>{1, 2}));

    // Re-plugged: the port is free again, its old address is not reused.
    bus_->unplug(*a);
    EXPECT_FALSE(a->plugged());
    auto again = plug(first);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->where().ports, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(again->where().address, 5);

    // Explicit places: a root port, a chain through a hub the bus adds, a chosen address.
    auto root = plug(std::make_shared<TestDevice>(), {0, 0, {3}});
    // The fields are bus, address and port chain, and an address of 0 takes the next one. Root
    // port 2 has no hub yet, so the bus adds one at address 7 and puts the device on its port 4 at
    // address 8.
    auto chained = plug(std::make_shared<TestDevice>(), {2, 0, {2, 4}});
    auto fixed = plug(std::make_shared<TestDevice>(), {2, 40, {1, 5}});
    auto usb2 = plug(std::make_shared<TestDevice>(TestDevice::defaultIdentity(UsbSpeed::High)));
    ASSERT_TRUE(root && chained && fixed && usb2);
    EXPECT_EQ(root->where().address, 6);
    EXPECT_EQ(chained->where().address, 8);  // the new hub on root port 2 took 7
    EXPECT_EQ(fixed->where().address, 40);
    EXPECT_EQ(usb2->where().bus, 1);
    EXPECT_EQ(usb2->where().address, 3);  // each bus counts on its own
    EXPECT_EQ(chained->sysPath(), "/sys/devices/usb2/2-2/2-2.4");

    // These depend on the plugs above: b holds port 1.2, root sits on root port 3, and fixed has
    // address 40. Each entry breaks one rule only; 1.6, for example, is free, so just the address
    // can be the reason.
    const std::vector<PlugPoint> refused = {
        {2, 0, {1, 2}},   // port taken
        {2, 0, {3, 1}},   // behind a device, not a hub
        {2, 40, {1, 6}},  // address in use
        {2, 0, {1, 8}},   // the hub has 7 ports
        {2, 0, {5}},      // the root hub has 4
        {9, 0, {}},       // no such bus
    };
    for (const PlugPoint& p : refused)
        EXPECT_FALSE(plug(std::make_shared<TestDevice>(), p))
            << "bus " << int(p.bus) << ", " << p.ports.size() << " ports";
    // An empty port chain leaves the port to the bus, so only the mismatch of speed and bus is
    // left to refuse.
    EXPECT_FALSE(plug(std::make_shared<TestDevice>(TestDevice::defaultIdentity(UsbSpeed::High)), {2, 0, {}}))
        << "a high-speed device on the SuperSpeed bus";

    initLibusb();
    // The first plug of the device, a, is left out because again has taken its port. Equal counts
    // also show that the refused plugs left no device behind; list() does not count the hubs.
    std::vector<std::shared_ptr<PluggedDevice>> all = {b, again, root, chained, fixed, usb2};
    EXPECT_EQ(list().size(), all.size());
    for (const auto& p : all) {
        libusb_device* d = find(*p);
        ASSERT_NE(d, nullptr) << p->sysPath();
        EXPECT_EQ(portsOf(d), p->where().ports) << p->sysPath();
    }
}

TEST_F(Topology, IdenticalDevicesAreToldApartByPath) {
    // The two share one identity, serial included. Only the tag differs, and it is reachable only
    // by asking the device with kWhoAmI.
    auto a = plug(std::make_shared<TestDevice>(TestDevice::defaultIdentity(), "left"));
    auto b = plug(std::make_shared<TestDevice>(TestDevice::defaultIdentity(), "right"));
    ASSERT_TRUE(a && b);
    initLibusb();
    auto found = list();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(portsOf(found[0]), portsOf(found[1]));
    for (const auto& [plugged, tag] : {std::pair{a, "left"}, std::pair{b, "right"}}) {
        libusb_device_handle* h = open(*plugged);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(portsOf(libusb_get_device(h)), plugged->where().ports);
        // The tag is sent without a terminator, 4 bytes for "left" and 5 for "right". The zeroed
        // buffer supplies the NUL that the string comparison needs.
        unsigned char reply[16] = {};
        ASSERT_EQ(libusb_control_transfer(h, 0xC0, TestDevice::kWhoAmI, 0, 0, reply, sizeof reply, 500),
                  int(strlen(tag)));
        EXPECT_STREQ(reinterpret_cast<char*>(reply), tag);
    }
}

TEST_F(Topology, StringDescriptorsFromTheIdentity) {
    struct Case {
        UsbIdentity id;
        bool hasProduct;
    };
    UsbIdentity noProduct = TestDevice::defaultIdentity();
    // An empty product makes the device descriptor carry index 0, which in USB means that there is
    // no such string.
    noProduct.product.clear();
    noProduct.serial = "VS5854000123";
    const std::vector<Case> cases = {{TestDevice::defaultIdentity(), true}, {noProduct, false}};
    std::vector<std::shared_ptr<PluggedDevice>> plugged;
    for (const Case& c : cases) plugged.push_back(plug(std::make_shared<TestDevice>(c.id)));
    initLibusb();
    for (size_t i = 0; i < cases.size(); ++i) {
        const UsbIdentity& id = cases[i].id;
        libusb_device_handle* h = open(*plugged[i]);
        ASSERT_NE(h, nullptr);
        libusb_device_descriptor d{};
        libusb_get_device_descriptor(libusb_get_device(h), &d);
        // An error comes back as text with libusb's name for it, so a failed comparison shows the
        // cause instead of an empty string.
        auto text = [&](uint8_t index) {
            unsigned char s[128] = {};
            const int n = libusb_get_string_descriptor_ascii(h, index, s, sizeof s);
            return n < 0 ? std::string("error ") + libusb_error_name(n)
                         : std::string(reinterpret_cast<char*>(s));
        };
        EXPECT_EQ(text(d.iManufacturer), id.manufacturer);
        EXPECT_EQ(text(d.iSerialNumber), id.serial);
        if (cases[i].hasProduct)
            EXPECT_EQ(text(d.iProduct), id.product);
        else
            EXPECT_EQ(d.iProduct, 0);
        unsigned char junk[8];
        // No string has index 9; the device stalls the request, which libusb reports as a pipe
        // error.
        EXPECT_EQ(libusb_get_string_descriptor_ascii(h, 9, junk, sizeof junk), LIBUSB_ERROR_PIPE);
    }
}

}  // namespace
}  // namespace vrs::sim::test
