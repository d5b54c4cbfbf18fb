// Faults of the bulk stream a test or the launcher arms: each hits every Nth frame
// from when it is set (N ≥ 1), or once, the next frame begun. Frames resent from the
// frame memory are not counted and never damaged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vrs::sim {

enum class BulkFault : uint8_t {
    DropChunk,   // a piece inside the frame is never sent: the frame arrives short
    ShortFrame,  // the frame's last quarter is never sent
    LongFrame,   // extra bytes follow the tail
    BadHead,     // head mark damaged
    BadTail,     // tail mark damaged
    BadTag,      // the tail's tag differs from the head's
    Problem,     // the problem flag is set
    Stall,       // the endpoint stalls halfway through the frame, which is dropped
    Silent,      // from this frame on nothing is sent until the fault is cleared
    Unplug,      // the camera leaves the bus halfway through the frame
};
inline constexpr size_t kBulkFaultKinds = 10;

struct BulkFaultSetting {
    BulkFault kind = BulkFault::DropChunk;
    unsigned every = 1;
};

class BulkFaults {
  public:
    // every = 0 turns the kind off.
    void set(BulkFault kind, unsigned every);
    void once(BulkFault kind);
    void clear();

    // The kinds hitting the frame about to begin, as a mask of 1 << kind; counts it.
    uint32_t nextFrame();

    static std::string_view name(BulkFault kind);
    static std::optional<BulkFault> parse(std::string_view name);
    static constexpr uint32_t bit(BulkFault kind) { return uint32_t{1} << unsigned(kind); }

  private:
    struct Slot {
        unsigned every = 0;
        unsigned counted = 0;
        bool once = false;
    };
    std::array<Slot, kBulkFaultKinds> slots_{};
};

}  // namespace vrs::sim
