// Device addresses of one bus, handed out as a host controller does: the next free
// number after the last one given, wrapping at 127, so a re-plugged device gets a
// new address.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

namespace vrs::sim {

class AddressAllocator {
  public:
    // `wanted` 0: the next free address; otherwise exactly that one, if free.
    std::optional<uint8_t> take(uint8_t wanted = 0);
    void release(uint8_t address);

  private:
    static constexpr unsigned kLast = 127;
    std::bitset<kLast + 1> used_;
    unsigned next_ = 1;
};

}  // namespace vrs::sim
