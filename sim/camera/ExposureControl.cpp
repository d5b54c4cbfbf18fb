#include "ExposureControl.h"

#include <algorithm>

namespace vrs::sim {

void ExposureControl::streamStarted(const Timing& timing, Clock::time_point now) {
    due_ = now + timing.framePeriod;
}

void ExposureControl::control(uint8_t value, bool sensorOperating, const Timing& timing,
                              Clock::time_point now) {
    advance(sensorOperating, now);
    // A release while no exposure runs starts one: after an exposure ran out the bit
    // may still read set, and the next trigger writes it again. A reconnect pulse
    // carries the bits as they stand and releases nothing.
    const bool rise = (value & kRelease) && !(value & kReconnect) && (!(reg6_ & kRelease) || !exposureStart_);
    const bool fall = !(value & kRelease) && (reg6_ & kRelease);
    reg6_ = value & ~kReconnect;
    if ((value & kLowPower) && timing.lowPowerDropsLink) {
        linkUp_ = false;
        reconnects_ = 0;
    }
    const bool released = (value & (kDriveStop | kLowPower)) == 0 && sensorOperating;
    if (released && !linkUp_) {
        if (!linkNeedsReconnect_)
            linkUp_ = true;
        else if ((value & kReconnect) && ++reconnects_ == reconnectsNeeded_)
            linkUp_ = true;
    }
    if (awaitingLink_) {
        if (!released) {
            awaitingLink_ = false;  // back to sleep before the link returned
            ++lost_;
        } else if (linkUp_) {
            awaitingLink_ = false;
            readoutPending_ = true;
        }
    }
    if (rise && triggerInput_ && timing.fpgaTimed && timing.shutter) {
        // Armed again while armed (the bit written again) is one arming.
        if (!armed_) ++armings_;
        armed_ = true;
    } else if (rise) {
        begin(timing, now);
    } else if (fall) {
        armed_ = false;
        if (exposureStart_) readout(sensorOperating, now);
    }
}

void ExposureControl::begin(const Timing& timing, Clock::time_point now) {
    if (awaitingLink_) ++lost_;
    awaitingLink_ = false;
    exposureStart_ = now;
    // Longer than any exposure: only the trigger's fall ends it.
    exposure_ = timing.triggerWidth ? Clock::duration(std::chrono::hours(24 * 365)) : timing.exposure;
    readoutPending_ = false;
    ++released_;
}

bool ExposureControl::pulse(bool sensorOperating, const Timing& timing, Clock::time_point now) {
    if (!triggerInput_) return false;
    advance(sensorOperating, now);
    if (!armed_) {
        ++pulsesIgnored_;
        return false;
    }
    armed_ = false;
    begin(timing, now);
    return true;
}

void ExposureControl::advance(bool sensorOperating, Clock::time_point now) {
    if (exposureStart_ && now >= *exposureStart_ + exposure_) readout(sensorOperating, now);
}

void ExposureControl::readout(bool sensorOperating, Clock::time_point now) {
    lastExposure_ = std::min(now - *exposureStart_, exposure_);
    exposureStart_.reset();
    const bool awake = sensorOperating && (reg6_ & (kDriveStop | kLowPower)) == 0;
    if (canDeliver(sensorOperating))
        readoutPending_ = true;
    else if (readoutWaitsForLink_ && awake)
        awaitingLink_ = true;
    else
        ++lost_;
}

ExposureControl::Poll ExposureControl::poll(bool sensorOperating, const Timing& timing,
                                            Clock::time_point now) {
    advance(sensorOperating, now);
    if (timing.fpgaTimed) {
        if (readoutPending_) {
            readoutPending_ = false;
            return {true, std::nullopt};
        }
        if (exposureStart_) return {false, *exposureStart_ + exposure_};
        return {};
    }
    if (now < due_) return {false, due_};
    // The sensor emits nothing; a request that brings it back lets the bus ask again.
    if (!canDeliver(sensorOperating)) return {};
    due_ = std::max(due_ + timing.framePeriod, now);
    return {true, std::nullopt};
}

void ExposureControl::fpgaReset() {
    reg6_ = 0;
    linkUp_ = true;
    exposureStart_.reset();
    readoutPending_ = false;
    awaitingLink_ = false;
    armed_ = false;
}

}  // namespace vrs::sim
