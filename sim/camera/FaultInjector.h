// Faults a test arms on the camera: stalls, silence and damaged IN replies. They
// shape replies only; the camera's state does not know about them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vrs::sim {

class FaultInjector {
  public:
    void setStall(uint8_t request, bool on);
    void setSilent(bool on) { silent_ = on; }
    void setReplyLength(uint8_t request, std::optional<size_t> bytes);
    void setGarbage(uint8_t request, bool on);

    bool silent() const { return silent_; }
    bool stalls(uint8_t request) const { return stalled_.contains(request); }

    // Replaces an IN reply with garbage of the asked length and/or cuts or zero-pads it.
    void shapeInReply(uint8_t request, uint16_t wLength, std::vector<uint8_t>& data);

    // A hostile camera for the next `turns` control requests and bulk reads: each
    // request, at random, stalls, answers random bytes, answers a random length or is
    // answered truly; each bulk read gets random bytes of a random length. Seeded: a
    // seed gives the same behaviour on every run.
    enum class HostileTurn { Off, True, Stall, Garbage, Length };
    void setHostile(uint32_t seed, unsigned turns);
    // The next control request's turn (Off once the turns are used up).
    HostileTurn nextHostileTurn();
    void hostileReply(HostileTurn turn, uint16_t wLength, std::vector<uint8_t>& data);
    // False once the turns are used up; else `out` holds the bulk data to send (maybe none).
    bool hostileBulk(size_t maxLength, std::vector<uint8_t>& out);

  private:
    uint8_t nextRandom();

    std::set<uint8_t> stalled_;
    bool silent_ = false;
    std::map<uint8_t, size_t> replyLength_;
    std::set<uint8_t> garbage_;
    // Fixed seed: a failing garbage test fails the same way every run.
    uint32_t random_ = 0x2545F491;
    uint32_t hostileRandom_ = 1;
    unsigned hostileTurns_ = 0;
};

}  // namespace vrs::sim
