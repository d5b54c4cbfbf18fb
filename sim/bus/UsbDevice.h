// The device side of the virtual USB bus: what a simulated device must answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vrs::sim {

enum class UsbSpeed { High, Super };

// Fixed identity of a device; the bus builds its descriptors and sysfs entry from it.
struct UsbIdentity {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t bcdDevice = 0x0100;
    UsbSpeed speed = UsbSpeed::Super;
    std::string manufacturer;
    std::string product;  // empty: the device has no product string (iProduct 0)
    std::string serial;
};

struct SetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

// Outcome of one control request.
struct ControlReply {
    enum class Status {
        Ack,       // data stage done; for IN, `data` is the reply (the bus sends at most wLength)
        Stall,     // the host sees a pipe error
        NoAnswer,  // the device never answers; the host's transfer times out
    };
    Status status = Status::Ack;
    std::vector<uint8_t> data;
};

// One chunk of bulk IN data. `data` stays valid until the next bulkIn() call.
struct BulkChunk {
    enum class Status { Data, Pending, Stall };
    Status status = Status::Pending;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// A device on the virtual bus. Every virtual is called on the bus's worker thread,
// one at a time; implementations guard state they share with other threads.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    virtual UsbIdentity identity() const = 0;

    // Every request that is not a standard request to the device (descriptors and
    // status are answered by the bus). `out` holds the OUT data stage.
    virtual ControlReply control(const SetupPacket& setup, std::span<const uint8_t> out) = 0;

    // Bulk IN on `endpoint`: at most `maxLength` bytes, or Pending when there is
    // nothing to send now (the device calls the wake function once there is).
    // The bus fills one URB by calling this again with the room left, as packets
    // arrive: the URB completes when it is full, on a chunk that is a short packet
    // (length 0 or not a multiple of wMaxPacketSize: 1024 at SuperSpeed, 512 at high
    // speed), or on Stall. Pending keeps the URB with what it holds so far. A Stall
    // halts the endpoint: URBs fail with a pipe error, without asking the device,
    // until the host clears the halt (onClearHalt).
    virtual BulkChunk bulkIn(uint8_t endpoint, size_t maxLength) {
        (void)endpoint;
        (void)maxLength;
        return {};
    }

    // USBDEVFS_RESET and CLEAR_HALT reach the device as these.
    virtual void onReset() {}
    virtual void onClearHalt(uint8_t endpoint) { (void)endpoint; }
    // A host program claimed the interface. No real device learns of this; a
    // simulated one may, to tell a program's use of it from a mere listing.
    virtual void onClaim(uint8_t interface) { (void)interface; }

    // The bus hands over a function that makes it retry pending bulk URBs; a device
    // calls it from any thread when bulkIn() would now return data.
    virtual void setWake(std::function<void()> wake) { (void)wake; }
};

}  // namespace vrs::sim
