// The descriptor set of a device on the virtual bus, built from its identity and
// the speed of the link it sits on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "UsbDevice.h"

namespace vrs::sim {

class UsbDescriptors {
  public:
    static constexpr uint8_t kBulkInEndpoint = 0x81;

    // Configuration 1, interface 0 of vendor class 0xFF with bulk IN 0x81.
    static UsbDescriptors forDevice(const UsbIdentity& identity, UsbSpeed link);
    // A hub (or a root hub) with an interrupt status endpoint.
    static UsbDescriptors forHub(UsbSpeed link, uint16_t vendorId, uint16_t productId);

    const std::vector<uint8_t>& device() const { return device_; }
    const std::vector<uint8_t>& configuration() const { return configuration_; }
    // Empty when the device has none (high-speed devices).
    const std::vector<uint8_t>& bos() const { return bos_; }
    // Index 0 is the language table; nullopt for an index the device does not have.
    std::optional<std::vector<uint8_t>> string(uint8_t index) const;
    // sysfs `descriptors`: the device descriptor followed by the configuration.
    std::vector<uint8_t> sysfsBlob() const;

    uint16_t bulkMaxPacket() const { return bulkMaxPacket_; }

  private:
    std::vector<uint8_t> device_, configuration_, bos_;
    std::vector<std::string> strings_;  // index 1..n
    uint16_t bulkMaxPacket_ = 512;
};

}  // namespace vrs::sim
