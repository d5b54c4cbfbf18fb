/*
 * Serves a device node's ioctls by moving URBs between per-client queues. A submitted bulk URB
 * waits in its client's bulk queue until pumpLocked() has filled it from the device, then sits in
 * done until a reap hands it back; a control URB is answered during submit, or parked in held if
 * the device stays silent. Client memory is reached either directly by address or through
 * umockdev's resolved data, a choice made at each client's first URB. One mutex guards the client
 * table, halt flag and counters, and it stays locked during calls into the device. Entry points
 * that can change a done queue finish with updateFlow(), so that poll() on the node agrees with
 * the queues.
 */
#include "UsbfsDispatcher.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace vrs::sim {
namespace {

constexpr size_t kSetupSize = 8;
constexpr size_t kBufferField = offsetof(usbdevfs_urb, buffer);
// Without scatter-gather libusb cuts bulk transfers into 16 KiB URBs.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr long kSpeedHigh = 3, kSpeedSuper = 5;  // enum usb_device_speed

// Setup fields are little-endian: bytes 80 06 00 01 00 00 12 00 give wValue 0x0100 and wLength 18.
// The caller must have checked that eight bytes are there.
SetupPacket parseSetup(const uint8_t* b) {
    return {b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8), static_cast<uint16_t>(b[4] | b[5] << 8),
            static_cast<uint16_t>(b[6] | b[7] << 8)};
}

// Gives back an empty reference when the client's pointer cannot be followed, so callers test the
// result and pick their own errno. The GError is freed here because nobody else sees it.
GObjectRef<UMockdevIoctlData> resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* r = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (!r) g_clear_error(&error);
    return GObjectRef<UMockdevIoctlData>::adopt(r);
}

}  // namespace

// standard_ reads link_.descriptors rather than the parameter, which has been moved from by then.
// This relies on link_ being declared before standard_ in the class.
UsbfsDispatcher::UsbfsDispatcher(DeviceLink link, PtyNode node, pid_t clientPid)
    : link_(std::move(link)), standard_(link_.descriptors), node_(std::move(node)), memory_(clientPid) {}

void UsbfsDispatcher::handleIoctl(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    Result r;
    {
        // The lock covers the queue work and the node's poll state, and is dropped before the
        // reply goes out. Because updateFlow() runs first, a client that polls right after its
        // ioctl returns sees a state that includes this request.
        std::lock_guard lock(mutex_);
        // Adds the client if its connection was not announced before its first ioctl; otherwise
        // the existing entry is kept.
        auto it = clients_.try_emplace(client, client).first;
        ++stats_.ioctls;
        r = dispatch(it->second, client, request, arg);
        updateFlow();
    }
    umockdev_ioctl_client_complete(client, r.value, r.error);
}

UsbfsDispatcher::Result UsbfsDispatcher::dispatch(UsbfsClient& c, UMockdevIoctlClient*, unsigned long request,
                                                  UMockdevIoctlData* arg) {
    // For these ioctls arg holds the raw argument word: a pointer for most requests, but for
    // DISCARDURB the URB's address itself, used only as a lookup key.
    uint64_t argValue = 0;
    memcpy(&argValue, arg->data, std::min<size_t>(sizeof argValue, arg->data_len));
    // Reap and discard come before the unplugged check, so a client can still collect URBs that
    // ended at unplug. Other requests get ENODEV from then on.
    switch (request) {
        case USBDEVFS_REAPURB:  // libusb never blocks in a reap; answered like the non-blocking one
        case USBDEVFS_REAPURBNDELAY:
            return reap(c, arg);
        case USBDEVFS_DISCARDURB:
            return discard(c, argValue);
        default:
            break;
    }
    if (unplugged_) return fail(ENODEV);
    if (request == USBDEVFS_SUBMITURB) return submit(c, arg);
    if (request == USBDEVFS_GET_SPEED) return {link_.speed == UsbSpeed::Super ? kSpeedSuper : kSpeedHigh, 0};
    if (request == USBDEVFS_RESET) {
        ++stats_.resets;
        bulkHalted_ = false;
        link_.device->onReset();
        return {};
    }
    if (request == USBDEVFS_GETDRIVER || request == USBDEVFS_IOCTL) return fail(ENODATA);  // no kernel driver
    // The size is encoded in the request number. RESET and GET_SPEED carry none, so they have to
    // be handled above or they would end here as ENOTTY.
    const size_t size = _IOC_SIZE(request);
    if (size == 0 || argValue == 0) return fail(ENOTTY);
    auto data = resolve(arg, 0, size);
    if (!data) return fail(EFAULT);
    // The first four bytes of the argument serve as the configuration, interface or endpoint
    // number, depending on the request; structures are read again through their own type.
    uint32_t value = 0;
    memcpy(&value, data.get()->data, std::min<size_t>(sizeof value, size));
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES:
            memcpy(data.get()->data, &kCapabilities, sizeof kCapabilities);
            return {};
        case USBDEVFS_CONNECTINFO: {
            auto* info = reinterpret_cast<usbdevfs_connectinfo*>(data.get()->data);
            info->devnum = link_.address;
            info->slow = 0;
            return {};
        }
        case USBDEVFS_SETCONFIGURATION: {
            // The cast brings back the sign: -1, which asks for the unconfigured state, arrives as
            // 0xFFFFFFFF.
            const int configuration = static_cast<int>(value);
            if (configuration != 1 && configuration != 0 && configuration != -1) return fail(EINVAL);
            // As the kernel: no configuration change while any file holds an interface.
            return interfaceClaimed() ? fail(EBUSY) : Result{};
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM: {
            const Result r = claim(c, value);
            if (r.error == 0) link_.device->onClaim(static_cast<uint8_t>(value));
            return r;
        }
        case USBDEVFS_RELEASEINTERFACE:
            if (value != 0 || !c.claimsInterface) return fail(EINVAL);
            c.claimsInterface = false;
            return {};
        case USBDEVFS_SETINTERFACE: {
            auto* s = reinterpret_cast<usbdevfs_setinterface*>(data.get()->data);
            return s->interface == 0 && s->altsetting == 0 ? Result{} : fail(EINVAL);
        }
        case USBDEVFS_CLEAR_HALT:
            return clearHalt(value);
        default:
            return fail(ENOTTY);
    }
}

bool UsbfsDispatcher::interfaceClaimed() const {
    return std::any_of(clients_.begin(), clients_.end(),
                       [](const auto& e) { return e.second.claimsInterface; });
}

UsbfsDispatcher::Result UsbfsDispatcher::claim(UsbfsClient& c, uint32_t interface) {
    if (interface != 0) return fail(ENOENT);
    // A file that already holds the interface may claim it again and succeeds; only a claim held
    // by a different file gives EBUSY.
    if (!c.claimsInterface && interfaceClaimed()) return fail(EBUSY);  // another program holds it
    c.claimsInterface = true;
    return {};
}

UsbfsDispatcher::Result UsbfsDispatcher::submit(UsbfsClient& c, UMockdevIoctlData* arg) {
    uint64_t address = 0;
    memcpy(&address, arg->data, sizeof address);
    usbdevfs_urb raw{};
    Urb urb;
    // Once a client is known to be Direct, the URB header is read straight from its memory. Until
    // then, and for Socket clients, it is resolved through umockdev, and Socket URBs keep that
    // resolved data because reap writes the results through it.
    if (c.path == UsbfsClient::Path::Direct) {
        if (!memory_.read(address, &raw, sizeof raw)) return fail(EFAULT);
    } else {
        auto data = resolve(arg, 0, sizeof raw);
        if (!data) return fail(EFAULT);
        memcpy(&raw, data.get()->data, sizeof raw);
        // The first URB decides whether the client is the process we may write into.
        if (c.path == UsbfsClient::Path::Unknown)
            c.path = memory_.owns(data.get()) ? UsbfsClient::Path::Direct : UsbfsClient::Path::Socket;
        if (c.path == UsbfsClient::Path::Socket) urb.resolved = std::move(data);
    }
    urb.address = address;
    urb.buffer = reinterpret_cast<uint64_t>(raw.buffer);
    urb.length = raw.buffer_length;
    urb.type = raw.type;
    urb.endpoint = raw.endpoint;
    urb.flags = raw.flags;
    ++stats_.submits;
    if (urb.length < 0) return fail(EINVAL);

    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) return submitControl(c, std::move(urb));
    if (urb.endpoint != UsbDescriptors::kBulkInEndpoint) return fail(ENOENT);
    if (urb.type != USBDEVFS_URB_TYPE_BULK) return fail(EINVAL);
    c.bulk.push_back(std::move(urb));
    // Data may be waiting already, so the URB can complete within its own submit. Queueing it
    // first keeps it behind older URBs of the same client.
    pumpLocked();
    return {};
}

// The URB's length counts the 8 setup bytes, while actual counts the data stage alone. With length
// 26 and wLength 64 the stage is min(64, 18) = 18, so a 25-byte IN reply is cut to 18 bytes,
// stored from offset 8.
UsbfsDispatcher::Result UsbfsDispatcher::submitControl(UsbfsClient& c, Urb urb) {
    if (urb.length < static_cast<int>(kSetupSize)) return fail(EINVAL);
    std::vector<uint8_t> direct;
    GObjectRef<UMockdevIoctlData> socket;
    uint8_t* buffer = nullptr;
    if (urb.direct()) {
        direct.resize(urb.length);
        if (!memory_.read(urb.buffer, direct.data(), direct.size())) return fail(EFAULT);
        buffer = direct.data();
    } else {
        // Written into the client when the URB (its parent) is flushed at reap.
        socket = resolve(urb.resolved.get(), kBufferField, urb.length);
        if (!socket) return fail(EFAULT);
        buffer = socket.get()->data;
    }
    const SetupPacket setup = parseSetup(buffer);
    const size_t stage = std::min<size_t>(setup.wLength, urb.length - kSetupSize);
    const bool in = setup.bmRequestType & 0x80;
    const ControlReply reply =
        answer(setup, in ? std::span<const uint8_t>{} : std::span<const uint8_t>(buffer + kSetupSize, stage));
    switch (reply.status) {
        case ControlReply::Status::NoAnswer:
            // The submit itself succeeds. The URB stays in flight until the client discards it or
            // the device is unplugged, which lets the host run into its own timeout.
            c.held.push_back(std::move(urb));
            return {};
        case ControlReply::Status::Stall:
            // A stalled control request is still a successful submit; the error travels in the
            // URB's status and shows at reap.
            urb.status = -EPIPE;
            urb.actual = 0;
            break;
        case ControlReply::Status::Ack:
            urb.status = 0;
            urb.actual = static_cast<int>(in ? std::min(stage, reply.data.size()) : stage);
            if (in && urb.actual > 0) {
                memcpy(buffer + kSetupSize, reply.data.data(), urb.actual);
                if (urb.direct() && !memory_.write(urb.buffer + kSetupSize, reply.data.data(), urb.actual))
                    return fail(EFAULT);
            }
            break;
    }
    c.done.push_back(std::move(urb));
    pumpLocked();  // a vendor request may have started the stream
    return {};
}

ControlReply UsbfsDispatcher::answer(const SetupPacket& setup, std::span<const uint8_t> out) {
    if (!StandardRequests::isStandard(setup)) return link_.device->control(setup, out);
    // The halt flag lives here, not in standard_, so it is passed in for the reply and changed
    // afterwards, and only if the request was acknowledged.
    ControlReply reply = standard_.answer(setup, bulkHalted_);
    if (reply.status == ControlReply::Status::Ack) {
        if (StandardRequests::clearsHalt(setup)) clearHalt(UsbDescriptors::kBulkInEndpoint);
        if (StandardRequests::setsHalt(setup)) bulkHalted_ = true;
    }
    return reply;
}

UsbfsDispatcher::Result UsbfsDispatcher::clearHalt(unsigned endpoint) {
    // Endpoint 0 in either direction (0x00 or 0x80) succeeds with nothing to do. Of the rest only
    // 0x81 exists, so 0x01 gives ENOENT.
    if ((endpoint & 0x7F) == 0) return {};
    if (endpoint != UsbDescriptors::kBulkInEndpoint) return fail(ENOENT);
    ++stats_.clearHalts;
    bulkHalted_ = false;
    link_.device->onClearHalt(static_cast<uint8_t>(endpoint));
    // The flag is already down, so queued URBs ask the device again instead of failing with EPIPE.
    pumpLocked();
    return {};
}

UsbfsDispatcher::Result UsbfsDispatcher::reap(UsbfsClient& c, UMockdevIoctlData* arg) {
    // Finished URBs are handed out in completion order even after unplug; ENODEV appears only once
    // the queue is empty, which tells the client that nothing is left to collect.
    if (c.done.empty()) return fail(unplugged_ ? ENODEV : EAGAIN);
    Urb urb = std::move(c.done.front());
    c.done.pop_front();
    ++stats_.reaps;
    const bool bulk = urb.type == USBDEVFS_URB_TYPE_BULK;
    if (urb.direct()) {
        uint64_t slot = 0;
        memcpy(&slot, arg->data, sizeof slot);
        // The payload went into the client's buffer during fill() or submitControl(), so only the
        // status, the length and the URB's address in the caller's reap slot remain to be written.
        if (!memory_.write(
                {{urb.address + offsetof(usbdevfs_urb, status), &urb.status, sizeof urb.status},
                 {urb.address + offsetof(usbdevfs_urb, actual_length), &urb.actual, sizeof urb.actual},
                 {slot, &urb.address, sizeof urb.address}}))
            return fail(EFAULT);
        if (bulk) ++stats_.directUrbs;
        return {};
    }
    // Bulk data for Socket clients was collected in staged and reaches their buffer only now. This
    // precedes the header writes below so that a failed resolve can still be reported in the URB's
    // status.
    if (!urb.staged.empty()) {
        auto payload = resolve(urb.resolved.get(), kBufferField, urb.staged.size());
        if (payload)
            memcpy(payload.get()->data, urb.staged.data(), urb.staged.size());
        else
            urb.status = -EFAULT, urb.actual = 0;
    }
    auto* raw = reinterpret_cast<usbdevfs_urb*>(urb.resolved.get()->data);
    raw->status = urb.status;
    raw->actual_length = urb.actual;
    auto slot = resolve(arg, 0, sizeof(void*));
    if (!slot || !umockdev_ioctl_data_set_ptr(slot.get(), 0, urb.resolved.get())) return fail(EFAULT);
    if (bulk) ++stats_.socketUrbs;
    return {};
}

UsbfsDispatcher::Result UsbfsDispatcher::discard(UsbfsClient& c, uint64_t address) {
    ++stats_.discards;
    if (discardsIgnored_) return {};
    std::optional<Urb> urb = c.takeInFlight(address);
    if (!urb) return fail(EINVAL);  // already complete: the client reaps it
    // The URB comes back through reap like any other, with the bytes received before the discard
    // still counted in actual.
    urb->status = -ENOENT;
    c.done.push_back(std::move(*urb));
    return {};
}

// Can be called repeatedly for one URB: actual survives a Pending, so the next call goes on at
// buffer + actual. Each chunk is copied before the next bulkIn(), which ends the chunk's validity.
// A zero-length URB completes at once without asking the device.
bool UsbfsDispatcher::fill(Urb& urb) {
    if (bulkHalted_) {
        urb.status = -EPIPE;
        return true;
    }
    const uint16_t packet = link_.descriptors.bulkMaxPacket();
    while (urb.actual < urb.length) {
        const size_t room = static_cast<size_t>(urb.length - urb.actual);
        const BulkChunk chunk = link_.device->bulkIn(UsbDescriptors::kBulkInEndpoint, room);
        if (chunk.status == BulkChunk::Status::Pending) return false;
        if (chunk.status == BulkChunk::Status::Stall) {
            bulkHalted_ = true;
            urb.status = -EPIPE;
            return true;
        }
        const size_t n = std::min(chunk.length, room);
        if (n > 0) {
            if (urb.direct()) {
                if (!memory_.write(urb.buffer + urb.actual, chunk.data, n)) {
                    urb.status = -EFAULT;
                    return true;
                }
            } else {
                urb.staged.insert(urb.staged.end(), chunk.data, chunk.data + n);
            }
            urb.actual += static_cast<int>(n);
            stats_.bulkBytes += n;
        }
        // With 1024-byte packets, a 2048-byte chunk in a 16384-byte URB leaves 14336 bytes of room
        // and the loop goes on, while 1500 bytes leave a remainder of 476 and end it. Zero needs
        // its own test because 0 % packet is 0.
        if (n % packet != 0 || n == 0) break;  // short packet: the transfer ends here
    }
    urb.status = (urb.actual < urb.length && (urb.flags & USBDEVFS_URB_SHORT_NOT_OK)) ? -EREMOTEIO : 0;
    return true;
}

// Needs mutex_ held, and exists apart from pump() because std::mutex must not be locked twice by
// one thread. Each client's URBs complete in submit order: an unfinished front URB blocks those
// behind it. After unplug it must not run on, since link_.device is then null.
void UsbfsDispatcher::pumpLocked() {
    if (unplugged_) return;
    for (auto& [key, c] : clients_) {
        while (!c.bulk.empty()) {
            if (!fill(c.bulk.front())) break;
            c.done.push_back(std::move(c.bulk.front()));
            c.bulk.pop_front();
        }
    }
}

void UsbfsDispatcher::pump() {
    std::lock_guard lock(mutex_);
    pumpLocked();
    updateFlow();
}

void UsbfsDispatcher::updateFlow() {
    // The node has one poll state for all its clients, so one client's finished URB makes it
    // reapable for everyone. After unplug it stays reapable, so that waiting clients wake and find
    // ENODEV.
    bool reapable = unplugged_;
    for (const auto& [key, c] : clients_) reapable |= !c.done.empty();
    node_.setReapable(reapable);
}

void UsbfsDispatcher::clientConnected(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    clients_.try_emplace(client, client);
}

void UsbfsDispatcher::clientClosed(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    // Drops the client's queues and its claim on the interface together. Its finished URBs no
    // longer count, hence the new poll state.
    clients_.erase(client);
    updateFlow();
}

void UsbfsDispatcher::unplug() {
    // Declared outside the locked block so that, if this is the last reference, the device's
    // destructor runs after mutex_ is released.
    std::shared_ptr<UsbDevice> gone;
    {
        std::lock_guard lock(mutex_);
        // Set before the device is let go, because this flag is what keeps dispatch() and
        // pumpLocked() from using the null pointer.
        unplugged_ = true;
        // As the host controller flushes its endpoints on disconnect.
        for (auto& [key, c] : clients_) c.endInFlight(-ESHUTDOWN);
        updateFlow();
        node_.hangUp();  // poll() on the node now reports POLLERR: libusb's disconnect path
        // Nothing reaches the device any more. The node's handler lives on with the
        // testbed, and the device's wake function holds the handler: let go of the
        // device, or each camera that ever left stays in memory with its frames.
        gone = std::move(link_.device);
    }
}

BusStats UsbfsDispatcher::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

}  // namespace vrs::sim
