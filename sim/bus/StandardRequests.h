// Endpoint zero's standard requests, answered by the bus from the descriptor set.
#pragma once

#include "UsbDescriptors.h"
#include "UsbDevice.h"

namespace vrs::sim {

class StandardRequests {
  public:
    explicit StandardRequests(const UsbDescriptors& descriptors) : descriptors_(descriptors) {}

    static bool isStandard(const SetupPacket& setup) { return (setup.bmRequestType & 0x60) == 0; }
    // CLEAR_FEATURE / SET_FEATURE (ENDPOINT_HALT) on the bulk endpoint.
    static bool clearsHalt(const SetupPacket& setup);
    static bool setsHalt(const SetupPacket& setup);

    // Unknown requests stall, as a device's firmware does.
    ControlReply answer(const SetupPacket& setup, bool bulkHalted) const;

  private:
    ControlReply descriptor(const SetupPacket& setup) const;

    const UsbDescriptors& descriptors_;
};

}  // namespace vrs::sim
