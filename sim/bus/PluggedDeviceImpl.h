// What the bus keeps of a plugged device.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "SysfsTopology.h"
#include "UsbfsEngine.h"
#include "VirtualBus.h"

namespace vrs::sim {

struct PluggedDevice::Impl {
    std::shared_ptr<UsbDevice> device;
    Attachment attachment;
    std::string devNode;
    std::string nodeTarget;  // the pty the node leads to while access is allowed
    std::unique_ptr<UsbfsEngine> engine;
    std::atomic<bool> plugged{true};
};

}  // namespace vrs::sim
