// The usbdevfs side of one plugged device: every ioctl libusb makes on its node,
// served on umockdev's worker thread. Standard control requests are answered from
// the descriptors; everything else goes to the UsbDevice.
//
// Bulk IN URBs on 0x81 are filled by calling bulkIn() repeatedly with the room left,
// as packets arrive on the wire: a URB completes when it is full, when a chunk is a
// short packet (not a multiple of wMaxPacketSize, including zero length), or when
// the device stalls. Pending keeps the URB, with what it holds so far, until the
// device wakes the bus. A stall halts the endpoint: every URB on it then fails with
// -EPIPE until the host clears the halt.
//
// Interface 0 is held by one open file at a time, as the kernel keeps it: another
// file's claim fails with EBUSY, and so does setting the configuration while any
// file holds it. Releasing gives it up, and so does closing the file once the bus
// hears of the close (umockdev 0.17 does not tell of a close within a process whose
// preload keeps the file's socket).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ClientMemory.h"
#include "PtyNode.h"
#include "StandardRequests.h"
#include "UsbDescriptors.h"
#include "UsbDevice.h"
#include "UsbfsClient.h"
#include "VirtualBus.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vrs::sim {

struct DeviceLink {
    std::shared_ptr<UsbDevice> device;
    UsbDescriptors descriptors;
    UsbSpeed speed = UsbSpeed::High;
    uint8_t address = 0;
};

class UsbfsDispatcher {
  public:
    UsbfsDispatcher(DeviceLink link, PtyNode node, pid_t clientPid);

    void handleIoctl(UMockdevIoctlClient* client);
    void clientConnected(UMockdevIoctlClient* client);
    void clientClosed(UMockdevIoctlClient* client);
    // Retries pending bulk URBs; worker thread only.
    void pump();

    // Any thread.
    void unplug();
    // A controller that never gives a discarded URB back: it stays in flight and
    // is filled as if never discarded.
    void setDiscardsIgnored(bool on) { discardsIgnored_ = on; }
    void setClientPid(pid_t pid) { memory_.setPid(pid); }
    BusStats stats() const;
    UsbDevice& device() const { return *link_.device; }

  private:
    struct Result {
        long value = 0;
        int error = 0;
    };
    static Result fail(int error) { return {-1, error}; }

    Result dispatch(UsbfsClient& c, UMockdevIoctlClient* client, unsigned long request,
                    UMockdevIoctlData* arg);
    Result submit(UsbfsClient& c, UMockdevIoctlData* arg);
    Result submitControl(UsbfsClient& c, Urb urb);
    Result reap(UsbfsClient& c, UMockdevIoctlData* arg);
    Result discard(UsbfsClient& c, uint64_t address);
    Result clearHalt(unsigned endpoint);
    // Interface 0 belongs to one open file at a time; a second claim is EBUSY.
    Result claim(UsbfsClient& c, uint32_t interface);
    bool interfaceClaimed() const;
    ControlReply answer(const SetupPacket& setup, std::span<const uint8_t> out);
    // True when the URB is complete.
    bool fill(Urb& urb);
    void pumpLocked();
    void updateFlow();

    DeviceLink link_;
    StandardRequests standard_;
    PtyNode node_;
    ClientMemory memory_;
    mutable std::mutex mutex_;
    std::atomic<bool> discardsIgnored_{false};
    std::unordered_map<UMockdevIoctlClient*, UsbfsClient> clients_;
    bool unplugged_ = false;
    bool bulkHalted_ = false;
    BusStats stats_;
};

}  // namespace vrs::sim
