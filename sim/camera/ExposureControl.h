// When the FPGA reads a frame out, and whether the sensor can deliver it.
//
// Sensor-timed (register 3 bit 0 clear): frames back to back at the frame period,
// the first one a period after the stream starts; a host slower than that gets the
// next frame as soon as the previous one is out. FPGA-timed (bit 0 set): a write of
// register 6 with bit 0 set (not a reconnect pulse) while none runs starts an exposure, read out when the bit
// falls or when the exposure (register 32) has elapsed since the rise, whichever comes first.
//
// A sensor that times its own frames may ask for a trigger-width exposure instead:
// it lasts from the rise to the fall, whatever register 32 holds.
//
// A trigger input, where one is attached (setTriggerInput): an FPGA-timed exposure
// with the sensor's shutter (register 3 bit 1 as well, how trigger mode is programmed)
// does not begin at the rise but arms the camera, and begins on the next pulse on the
// input (pulse()); the fall, an FPGA stop or reset withdraws the arming. A pulse with
// nothing armed does nothing (counted). A long exposure (bit 1 clear) begins at the
// rise as without an input: the host times it.
//
// The sensor link: register 6 bit 2 (sensor low power) drops it (unless the sensor
// has no link that drops, Timing::lowPowerDropsLink); a reconnect pulse
// (bit 3) brings it back once low power and drive stop are off and the sensor is
// operating, or, for a sensor whose link needs no reconnect, clearing both does. A readout while the sensor
// cannot deliver (not operating, low power, link down) is lost: no frame; except that a
// sensor whose readout waits for its link, awake with the link down, is read out when a
// reconnect brings the link back (lost if it goes back to sleep first). A link may need
// several reconnect pulses, or never come back (setReconnectsNeeded). Not thread safe:
// the owner serialises calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vrs::sim {

class ExposureControl {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr uint8_t kRelease = 0x01, kDriveStop = 0x02, kLowPower = 0x04, kReconnect = 0x08;

    // The FPGA's timing registers as they stand.
    struct Timing {
        bool fpgaTimed = false;
        Clock::duration framePeriod{};  // sensor-timed; 0 = as fast as the bus takes them
        Clock::duration exposure{};     // FPGA-timed
        // FPGA-timed by the trigger alone: the exposure lasts while bit 0 is held.
        bool triggerWidth = false;
        // Low power takes the sensor's link down (a sensor with a serial link).
        bool lowPowerDropsLink = true;
        // FPGA-timed with the sensor's shutter: the trigger input, if any, starts it.
        bool shutter = false;
    };

    struct Poll {
        bool frame = false;                       // read one out now
        std::optional<Clock::time_point> wakeAt;  // nothing before then
    };

    // False: the link comes back by itself when low power and drive stop are off.
    void setLinkNeedsReconnect(bool needs) { linkNeedsReconnect_ = needs; }
    // Reconnect pulses a dropped link takes to come back; 0: it never does.
    void setReconnectsNeeded(unsigned pulses) { reconnectsNeeded_ = pulses; }
    // True: an exposure that ends with the sensor awake but its link down is read out
    // once the link is back (the sensor keeps its charge); else it is lost.
    void setReadoutWaitsForLink(bool waits) { readoutWaitsForLink_ = waits; }
    // Something drives the camera's trigger input (a camera without one takes no pulses).
    void setTriggerInput(bool attached) { triggerInput_ = attached; }
    bool triggerInput() const { return triggerInput_; }

    void streamStarted(const Timing& timing, Clock::time_point now);
    // Register 6 written; `sensorOperating` as the sensor stands after the write.
    void control(uint8_t value, bool sensorOperating, const Timing& timing, Clock::time_point now);
    // An exposure whose time ran out is read out; call before anything that may
    // change what the readout sees.
    void advance(bool sensorOperating, Clock::time_point now);
    // Whether the next frame is due; a due frame counts as begun.
    Poll poll(bool sensorOperating, const Timing& timing, Clock::time_point now);
    void fpgaReset();
    // The FPGA stopped: an exposure armed is withdrawn.
    void disarm() { armed_ = false; }
    // An edge on the trigger input: begins the armed exposure (true), timed by the
    // registers as they stand at the edge; else nothing.
    bool pulse(bool sensorOperating, const Timing& timing, Clock::time_point now);

    bool linkUp() const { return linkUp_; }
    bool lowPower() const { return (reg6_ & kLowPower) != 0; }
    bool exposing() const { return exposureStart_.has_value(); }
    unsigned released() const { return released_; }
    unsigned lost() const { return lost_; }
    bool armed() const { return armed_; }
    unsigned armings() const { return armings_; }
    unsigned pulsesIgnored() const { return pulsesIgnored_; }
    // From release to readout, of the last FPGA-timed exposure read out.
    Clock::duration lastExposure() const { return lastExposure_; }

  private:
    bool canDeliver(bool sensorOperating) const {
        return sensorOperating && linkUp_ && (reg6_ & (kDriveStop | kLowPower)) == 0;
    }
    void readout(bool sensorOperating, Clock::time_point now);
    void begin(const Timing& timing, Clock::time_point now);

    uint8_t reg6_ = 0;
    bool linkUp_ = true;
    bool linkNeedsReconnect_ = true;
    unsigned reconnectsNeeded_ = 1;
    unsigned reconnects_ = 0;  // since the link dropped
    bool readoutWaitsForLink_ = false;
    bool awaitingLink_ = false;  // an ended exposure held for the link
    std::optional<Clock::time_point> exposureStart_;
    Clock::duration exposure_{};
    Clock::duration lastExposure_{};
    bool readoutPending_ = false;
    Clock::time_point due_{};
    unsigned released_ = 0;
    unsigned lost_ = 0;
    bool triggerInput_ = false;
    bool armed_ = false;
    unsigned armings_ = 0;
    unsigned pulsesIgnored_ = 0;
};

}  // namespace vrs::sim
