// One USB device in umockdev's text format: the uevent properties and the sysfs
// attributes libusb reads (busnum, devnum, speed, descriptors, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UsbDevice.h"

namespace vrs::sim {

struct SysfsRecord {
    std::string path;     // below /sys, e.g. /devices/usb2/2-1/2-1.3
    std::string devpath;  // port chain "1.3", "0" for a root hub
    uint8_t bus = 0, address = 0;
    UsbSpeed speed = UsbSpeed::High;
    uint16_t vendorId = 0, productId = 0, bcdDevice = 0;
    std::string manufacturer, product, serial;
    uint8_t hubPorts = 0;  // maxchild
    std::vector<uint8_t> descriptors;

    std::string text() const;
    static std::string devNode(uint8_t bus, uint8_t address);  // "/dev/bus/usb/BBB/DDD"
};

}  // namespace vrs::sim
