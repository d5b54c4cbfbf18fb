// Sends vendor requests to a VirtualCamera the way the bus hands them over.
#pragma once

#include <cstdint>
#include <vector>

#include "VirtualCamera.h"

namespace vrs::sim::test {

using Status = ControlReply::Status;
using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kOut = 0x40;
inline constexpr uint8_t kIn = 0xC0;

// Options differing from the defaults in what `set` changes.
template <typename Set>
CameraOptions optionsWith(Set set) {
    CameraOptions options;
    set(options);
    return options;
}

inline ControlReply sendOut(VirtualCamera& camera, uint8_t request, uint16_t value, uint16_t index,
                            const Bytes& payload = {}) {
    const SetupPacket setup{kOut, request, value, index, static_cast<uint16_t>(payload.size())};
    return camera.control(setup, payload);
}

inline ControlReply sendIn(VirtualCamera& camera, uint8_t request, uint16_t value, uint16_t index,
                           uint16_t length) {
    return camera.control(SetupPacket{kIn, request, value, index, length}, {});
}

}  // namespace vrs::sim::test
