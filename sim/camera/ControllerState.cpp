/*
 * Holds the controller's own state and packs it into the fixed byte layouts a host reads. Setters
 * only store values; serialField(), temperatureBlock() and statusBlock() build a fresh copy from
 * the current state on each call.
 */
#include "ControllerState.h"

#include <algorithm>

namespace vrs::sim {

namespace {

constexpr size_t kRegulationOffset = 8;
constexpr size_t kRegulationFlagsOffset = 12;
constexpr size_t kMirroredReadings = 4;

}  // namespace

ControllerState::ControllerState(uint8_t firmwareVersion, std::string serial)
    : firmwareVersion_(firmwareVersion), serial_(std::move(serial)) {
    // Cutting the text here is what lets serialField() copy it whole without overrunning its
    // array.
    serial_.resize(std::min(serial_.size(), kSerialSize));
}

std::array<uint8_t, ControllerState::kSerialSize> ControllerState::serialField() const {
    std::array<uint8_t, kSerialSize> field{};
    std::copy(serial_.begin(), serial_.end(), field.begin());
    return field;
}

bool ControllerState::setSt4(uint8_t direction, bool on) {
    if (direction > kSt4AllOff) return false;
    // The all-off direction clears the mask whatever `on` says. Otherwise one bit changes:
    // direction 2 switched on sets 0x04.
    if (direction == kSt4AllOff) {
        st4Mask_ = 0;
    } else if (on) {
        st4Mask_ |= static_cast<uint8_t>(1u << direction);
    } else {
        st4Mask_ &= static_cast<uint8_t>(~(1u << direction));
    }
    return true;
}

void ControllerState::setTemperatures(std::span<const int16_t> tenthsOfDegree) {
    temperatures_.assign(tenthsOfDegree.begin(), tenthsOfDegree.end());
}

void ControllerState::setSensorTemperature(int16_t tenthsOfDegree) {
    // An empty list gets a first entry, so index 0 exists.
    if (temperatures_.empty()) temperatures_.push_back(0);
    temperatures_[0] = tenthsOfDegree;
}

std::vector<uint8_t> ControllerState::temperatureBlock(size_t length) const {
    std::vector<uint8_t> out(length, 0);
    const auto put = [&](size_t offset, uint8_t byte) {
        // Bytes past the requested length are dropped, so a short request gets a truncated block
        // and a long one trailing zeros.
        if (offset < length) out[offset] = byte;
    };
    for (size_t i = 0; i < temperatures_.size(); ++i) {
        const auto raw = static_cast<uint16_t>(temperatures_[i]);
        // Low byte first: 250 (25.0 °C) is sent as FA 00.
        put(2 * i, static_cast<uint8_t>(raw));
        put(2 * i + 1, static_cast<uint8_t>(raw >> 8));
    }
    // Four readings fill bytes 0 to 7. A fifth would occupy bytes 8 and 9, where the target goes,
    // so the mirror is left out then.
    if (temperatures_.size() <= kMirroredReadings) {
        put(kRegulationOffset, static_cast<uint8_t>(static_cast<int8_t>(targetTemperature_)));
        put(kRegulationFlagsOffset, cooling_ ? 1 : 0);
    }
    return out;
}

std::array<uint8_t, ControllerState::kStatusSize> ControllerState::statusBlock() const {
    std::array<uint8_t, kStatusSize> block{};
    block[0] = streaming_ ? 1 : 0;
    block[1] = cooling_ ? 1 : 0;
    block[2] = st4Mask_;
    block[3] = firmwareVersion_;
    for (size_t i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(resets_ >> (8 * i));
    return block;
}

void ControllerState::reset() {
    // Cooling, target and temperatures survive a reset.
    ++resets_;
    streaming_ = false;
    st4Mask_ = 0;
}

}  // namespace vrs::sim
