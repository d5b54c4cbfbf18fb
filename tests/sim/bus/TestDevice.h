// A small device for exercising the bus: vendor requests that echo, store, stall or
// never answer, and a bulk IN stream of a position-dependent byte pattern.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "UsbDevice.h"

namespace vrs::sim::test {

// Answers vendor control requests and produces an endless patterned bulk stream on endpoint 0x81,
// while a test steers and inspects it from outside. The bus side enters through control, bulkIn
// and the on... hooks; the test side sets pause, chunk size and stall, and reads payloads and
// counters. Both sides share the state under mutex_, except the reset and clear-halt counters,
// which are atomic. Resuming from a pause calls the function stored by setWake.
class TestDevice : public UsbDevice {
  public:
    enum Request : uint8_t {
        kEcho = 0x01,    // IN: LE32(wValue << 16 | wIndex)
        kRead = 0x02,    // IN: the last OUT payload of kWrite
        kWrite = 0x03,   // OUT: payload stored
        kLong = 0x04,    // IN: 64 bytes 0..63, whatever wLength asks
        kWhoAmI = 0x05,  // IN: the device's tag
        kSilent = 0x7E,  // never answered
        kStall = 0x7F,   // stalls
    };

    static UsbIdentity defaultIdentity(UsbSpeed speed = UsbSpeed::Super) {
        return {0xA0A0, 0x1234, 0x0102, speed, "Test Maker", "Test Device", "T0001"};
    }
    static uint8_t patternAt(uint64_t position) {
        // The first term repeats every 256 bytes, and the second adds one for each 2048-byte
        // block, so a lost or repeated block shows. Position 0 gives 0, while position 2048 gives
        // 0 + 1 = 1.
        return static_cast<uint8_t>(position * 7 + (position >> 11));
    }

    explicit TestDevice(UsbIdentity id = defaultIdentity(), std::string tag = "dev")
        : id_(std::move(id)), tag_(tag) {}

    UsbIdentity identity() const override { return id_; }

    ControlReply control(const SetupPacket& s, std::span<const uint8_t> out) override {
        std::lock_guard lock(mutex_);
        ++requests_;
        const bool in = s.bmRequestType == 0xC0, outgoing = s.bmRequestType == 0x40;
        if (in && s.bRequest == kEcho) {
            // With wValue 0x0102 and wIndex 0x0304, v is 0x01020304 and the reply is 04 03 02 01.
            const uint32_t v = uint32_t(s.wValue) << 16 | s.wIndex;
            return {ControlReply::Status::Ack,
                    {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
        }
        if (in && s.bRequest == kRead) return {ControlReply::Status::Ack, stored_};
        if (outgoing && s.bRequest == kWrite) {
            stored_.assign(out.begin(), out.end());
            return {};
        }
        if (in && s.bRequest == kLong) {
            std::vector<uint8_t> d(64);
            for (size_t i = 0; i < d.size(); ++i) d[i] = uint8_t(i);
            return {ControlReply::Status::Ack, d};
        }
        if (in && s.bRequest == kWhoAmI) return {ControlReply::Status::Ack, {tag_.begin(), tag_.end()}};
        if (s.bRequest == kSilent) return {ControlReply::Status::NoAnswer, {}};
        // kStall has no branch of its own: it ends here, as do unknown requests and known ones
        // sent in the wrong direction, such as kEcho with 0x40.
        return {ControlReply::Status::Stall, {}};
    }

    BulkChunk bulkIn(uint8_t endpoint, size_t maxLength) override {
        std::lock_guard lock(mutex_);
        ++bulkCalls_;
        // The stall is tested before the pause, so a device that is both stalls. It lasts until
        // onClearHalt(0x81) or setBulkStall(false).
        if (endpoint != 0x81 || bulkStall_) return {BulkChunk::Status::Stall};
        if (paused_) return {BulkChunk::Status::Pending};
        // A chunk_ of 0 means no cap. The position moves on only when data is returned, so stalls
        // and pauses leave no gap in the pattern.
        const size_t n = chunk_ ? std::min(chunk_, maxLength) : maxLength;
        chunkBuffer_.resize(n);
        for (size_t i = 0; i < n; ++i) chunkBuffer_[i] = patternAt(position_ + i);
        position_ += n;
        // The chunk points into chunkBuffer_, so its bytes hold only until the next bulkIn
        // rewrites them.
        return {BulkChunk::Status::Data, chunkBuffer_.data(), n};
    }

    void onReset() override { ++resets_; }
    void onClearHalt(uint8_t endpoint) override {
        if (endpoint == 0x81) {
            std::lock_guard lock(mutex_);
            bulkStall_ = false;
        }
        ++clearHalts_;
    }
    void setWake(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    // Test side, any thread.
    void setPaused(bool on) {
        // Copied under the lock but called after its release: a wake leading straight into bulkIn
        // would otherwise deadlock on mutex_, which is not recursive.
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            paused_ = on;
            wake = wake_;
        }
        if (!on && wake) wake();
    }
    void setChunk(size_t bytes) {
        std::lock_guard lock(mutex_);
        chunk_ = bytes;
    }
    void setBulkStall(bool on) {
        std::lock_guard lock(mutex_);
        bulkStall_ = on;
    }
    std::vector<uint8_t> stored() const {
        std::lock_guard lock(mutex_);
        return stored_;
    }
    unsigned requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    unsigned bulkCalls() const {
        std::lock_guard lock(mutex_);
        return bulkCalls_;
    }
    unsigned resets() const { return resets_; }
    unsigned clearHalts() const { return clearHalts_; }

  private:
    UsbIdentity id_;
    std::string tag_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> stored_, chunkBuffer_;
    std::function<void()> wake_;
    bool paused_ = false, bulkStall_ = false;
    size_t chunk_ = 0;
    // Nothing sets this back, not even onReset, so the pattern runs on across resets.
    uint64_t position_ = 0;
    unsigned requests_ = 0, bulkCalls_ = 0;
    std::atomic<unsigned> resets_{0}, clearHalts_{0};
};

}  // namespace vrs::sim::test
