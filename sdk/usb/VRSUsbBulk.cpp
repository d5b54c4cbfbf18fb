// Bulk image streaming: frames cut into chunks, received by two transfers kept in
// flight in turn, each chunk landing in the frame's own memory where it may.
#include "VRSUsb.h"

#include <libusb.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "PrintLog.h"
#include "VRSLog.h"

namespace {

const char* TransferStatusName(int status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return "completed";
        case LIBUSB_TRANSFER_ERROR:
            return "transfer error";
        case LIBUSB_TRANSFER_TIMED_OUT:
            return "timed out";
        case LIBUSB_TRANSFER_CANCELLED:
            return "cancelled";
        case LIBUSB_TRANSFER_STALL:
            return "endpoint stalled";
        case LIBUSB_TRANSFER_NO_DEVICE:
            return "the camera left the bus";
        case LIBUSB_TRANSFER_OVERFLOW:
            return "more data than asked for";
    }
    return "unknown status";
}

// A cancelled transfer comes back at once unless the device is wedged; past this
// it is left to libusb rather than reused or freed under it.
constexpr auto kCancelReapLimit = std::chrono::seconds(1);
constexpr auto kCancelEventSlice = std::chrono::milliseconds(50);

timeval toTimeval(std::chrono::microseconds us) {
    return {static_cast<time_t>(us.count() / 1000000), static_cast<suseconds_t>(us.count() % 1000000)};
}

bool completed(UsbRcvBuf& slot) {
    return std::atomic_ref<int>(slot.isCompleted).load(std::memory_order_acquire) != 0;
}

// As addresses: the two ranges may lie in unrelated allocations.
bool overlaps(const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes) {
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

bool needsHaltClear(int status) {
    return status == LIBUSB_TRANSFER_ERROR || status == LIBUSB_TRANSFER_TIMED_OUT ||
           status == LIBUSB_TRANSFER_STALL || status == LIBUSB_TRANSFER_OVERFLOW;
}

}  // namespace

void UsbTransferFree::operator()(libusb_transfer* transfer) const {
    libusb_free_transfer(transfer);
}

void UsbChunkUnmap::operator()(uint8_t* chunk) const {
    munmap(chunk, VRSUsb::kBulkChunkSize);
}

namespace {

// Null when the system refuses the mapping.
UsbChunk MapChunk() {
    void* p =
        mmap(nullptr, VRSUsb::kBulkChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return UsbChunk(p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p));
}

}  // namespace

void VRSUsb::usb_bulk_begin_callback(libusb_transfer* transfer) {
    std::atomic_ref<int>(*static_cast<int*>(transfer->user_data)).store(1, std::memory_order_release);
}

uint32_t VRSUsb::BulkChunkWaitMs(uint32_t pace, uint32_t chunkBytes) {
    return std::max(std::min(chunkBytes, kBulkChunkSize) / std::max(pace, 1u) + 200, 250u);
}

void VRSUsb::DropSlot(UsbRcvBuf& slot) {
    if (slot.isSubmitted) {
        // libusb may still complete into them: leaked on purpose, never freed under it.
        (void)slot.transfer.release();
        (void)slot.buffer.release();
    }
    slot = UsbRcvBuf{};
}

void VRSUsb::CancelSubmittedLocked() {
    for (uint32_t i = 0; i < 2; ++i) {
        UsbRcvBuf& slot = rcvBufs[(curBufIndex + i) % 2];
        if (!slot.isSubmitted) continue;
        libusb_cancel_transfer(slot.transfer.get());
        const auto deadline = std::chrono::steady_clock::now() + kCancelReapLimit;
        while (!completed(slot) && std::chrono::steady_clock::now() < deadline) {
            timeval tv = toTimeval(kCancelEventSlice);
            libusb_handle_events_timeout_completed(usbContext, &tv, &slot.isCompleted);
        }
        if (completed(slot)) {
            slot.isSubmitted = false;
        } else {
            PrintLog(VRSLogCategory::Usb, "bulk transfer not returned after cancel\n");
            if (slot.target != slot.buffer.get()) frameMemoryLost = true;
        }
    }
}

bool VRSUsb::UsbBulkBufInit() {
    VRSLock bulk(bulkMutex);
    {
        VRSLock dev(devMutex);
        if (isDeviceOpen) CancelSubmittedLocked();
    }
    for (UsbRcvBuf& slot : rcvBufs) DropSlot(slot);
    // Frame memory a transfer was lost into was retired by the frame thread when
    // it stopped (before anyone makes or frees the buffers); a second failed
    // cancel here concerns the same memory.
    frameMemoryLost = false;
    for (UsbRcvBuf& slot : rcvBufs) {
        slot.buffer = MapChunk();
        if (!slot.buffer) {
            PrintLog(VRSLogCategory::Usb, "UsbBulkBufInit Failed, error: %s", "out of memory");
            for (UsbRcvBuf& s : rcvBufs) DropSlot(s);
            return false;
        }
    }
    for (UsbRcvBuf& slot : rcvBufs) {
        slot.transfer.reset(libusb_alloc_transfer(0));
        if (!slot.transfer) {
            PrintLog(VRSLogCategory::Usb, "UsbBulkBufInit Failed, error: %s", "no transfer");
            for (UsbRcvBuf& s : rcvBufs) DropSlot(s);
            return false;
        }
    }
    return true;
}

void VRSUsb::UsbBulkBufDel() {
    VRSLock bulk(bulkMutex);
    {
        VRSLock dev(devMutex);
        if (isDeviceOpen) CancelSubmittedLocked();
    }
    for (UsbRcvBuf& slot : rcvBufs) DropSlot(slot);
    frameMemoryLost = false;  // as in UsbBulkBufInit
}

void VRSUsb::PrepareChunk(UsbRcvBuf& slot, uint32_t k, uint8_t* data, uint8_t* next,
                          const std::function<uint8_t*()>& later) {
    std::atomic_ref<int>(slot.isCompleted).store(0, std::memory_order_relaxed);
    slot.isFrameFirst = k == 1;
    slot.isFrameLast = k == chunkCount;
    slot.requestLength = int(slot.isFrameLast ? lastChunkSize : kBulkChunkSize);
    slot.isSubmitted = false;
    slot.offset = (k - 1) * kBulkChunkSize;
    slot.frame = submitFrame;
    uint8_t* memory = slot.frame == rcvFrame ? data : slot.frame == rcvFrame + 1 ? next : nullptr;
    if (!memory && slot.frame == rcvFrame + 2 && later) memory = later();
    uint8_t* target = memory ? memory + slot.offset : nullptr;
    // After a frame was refused, the memory named for a frame can be the very
    // memory the other transfer was given for the frame before it.
    const UsbRcvBuf& other = rcvBufs[&slot == &rcvBufs[0] ? 1 : 0];
    if (target && other.isSubmitted &&
        overlaps(target, uint32_t(slot.requestLength), other.target, uint32_t(other.requestLength)))
        target = nullptr;
    slot.target = target ? target : slot.buffer.get();
}

void VRSUsb::AdvanceChunk() {
    if (nextChunkIndex >= chunkCount) {
        nextChunkIndex = 1;
        ++submitFrame;
    } else {
        ++nextChunkIndex;
    }
}

void VRSUsb::FillTransfer(UsbRcvBuf& slot) {
    libusb_fill_bulk_transfer(slot.transfer.get(), usbHandle, kBulkInEndpoint, slot.buffer.get(),
                              int(kBulkChunkSize), &VRSUsb::usb_bulk_begin_callback, &slot.isCompleted, 0);
    slot.isFilled = true;
}

bool VRSUsb::UsbBulkBegin(uint32_t size, bool singleFrame) {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen || size == 0) return false;
    // Refilling a transfer libusb still owns would corrupt it: the caller clears first.
    for (const UsbRcvBuf& slot : rcvBufs)
        if (!slot.transfer || !slot.buffer || slot.isSubmitted) return false;
    if (size != frameSize) {
        frameSize = size;
        for (UsbRcvBuf& slot : rcvBufs) slot.isFilled = false;
    }
    chunkCount = frameSize / kBulkChunkSize + (frameSize % kBulkChunkSize ? 1 : 0);
    lastChunkSize = frameSize % kBulkChunkSize ? frameSize % kBulkChunkSize : kBulkChunkSize;
    nextChunkIndex = 1;
    curBufIndex = 0;
    submitFrame = rcvFrame = 0;
    isBulkContinue = true;
    for (UsbRcvBuf& slot : rcvBufs) {
        // No frame memory named yet: the first chunks land in the slots' buffers.
        PrepareChunk(slot, nextChunkIndex, nullptr, nullptr, {});
        if (!slot.isFilled) FillTransfer(slot);
        slot.isSubmitted = _BulkBegin(&slot);
        if (!slot.isSubmitted) return false;
        if (slot.isFrameLast && singleFrame) {
            isBulkContinue = false;
            break;
        }
        AdvanceChunk();
    }
    PrintLog(VRSLogCategory::Usb, "Usb Bulk Begin !!\n");
    return true;
}

bool VRSUsb::_BulkBegin(UsbRcvBuf* slot) {
    slot->transfer->buffer = slot->target;
    slot->transfer->length = slot->requestLength;
    const int rc = libusb_submit_transfer(slot->transfer.get());
    if (rc == 0) return true;
    if (rc == LIBUSB_ERROR_NO_DEVICE) lastTransferStatus = LIBUSB_TRANSFER_NO_DEVICE;
    NoteResult(rc);
    VRS_LOG(Warning, Usb, "bulk transfer could not be submitted: %s", libusb_error_name(rc));
    return false;
}

UsbChunkResult VRSUsb::_BulkRcv(UsbRcvBuf* slot, uint8_t* data, uint32_t& len, uint32_t waitMs) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const milliseconds wait(waitMs);
    while (!completed(*slot)) {
        const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start);
        if (elapsed >= wait) {
            VRS_LOG(Warning, Usb, "bulk data timed out after %d ms (waited %d ms)", int(waitMs),
                    int(duration_cast<milliseconds>(elapsed).count()));
            if (completed(*slot)) break;
            // The host gave up on the endpoint: UsbBulkClear then asks for a halt clear.
            lastTransferStatus = LIBUSB_TRANSFER_TIMED_OUT;
            return UsbChunkResult::TimedOut;
        }
        timeval tv = toTimeval(wait - elapsed);
        const int rc = libusb_handle_events_timeout_completed(usbContext, &tv, &slot->isCompleted);
        if (rc != 0) {
            VRS_LOG(Warning, Usb, "bulk event handling failed: %s", libusb_error_name(rc));
            if (completed(*slot)) break;
            return UsbChunkResult::TimedOut;
        }
    }
    lastTransferStatus = slot->transfer->status;
    if (lastTransferStatus == LIBUSB_TRANSFER_NO_DEVICE) deviceGone = true;
    // A cancelled transfer is the stream being stopped, not a failure.
    if (lastTransferStatus != LIBUSB_TRANSFER_COMPLETED && lastTransferStatus != LIBUSB_TRANSFER_CANCELLED)
        VRS_LOG(Warning, Usb, "bulk transfer ended: %s", TransferStatusName(lastTransferStatus));
    const uint32_t n = uint32_t(std::clamp(slot->transfer->actual_length, 0, slot->requestLength));
    if (uint64_t{len} + n > frameSize || uint64_t{slot->offset} + n > frameSize) {
        VRS_LOG(Warning, Usb, "frame longer than the %u bytes expected", unsigned(frameSize));
        return UsbChunkResult::Overflow;
    }
    // Each chunk sits at its own offset, so a short one leaves the frame short
    // (len below frameSize), never shifts the chunks after it.
    if (data) {
        if (slot->target != data + slot->offset) std::memcpy(data + slot->offset, slot->target, n);
        len += n;
    }
    return UsbChunkResult::Received;
}

const char* UsbBulkResultName(UsbBulkResult result) {
    switch (result) {
        case UsbBulkResult::Frame:
            return "frame";
        case UsbBulkResult::WrongLength:
            return "frame of the wrong length";
        case UsbBulkResult::NoMemory:
            return "frame without memory";
        case UsbBulkResult::Resubmit:
            return "transfer not resubmitted";
        case UsbBulkResult::Failed:
            return "no frame";
    }
    return "unknown";
}

UsbBulkResult VRSUsb::UsbBulkRcv(uint8_t* data, uint32_t& len, uint32_t firstWaitMs, uint32_t pace,
                                 bool singleFrame, uint8_t* next, const std::function<uint8_t*()>& later) {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return UsbBulkResult::Failed;
    len = 0;
    for (;;) {
        UsbRcvBuf& slot = rcvBufs[curBufIndex];
        if (!slot.isSubmitted) return UsbBulkResult::Failed;
        // A frame smaller than a chunk is awaited for its own bytes: a camera that has
        // gone silent is noticed after its readout, not after 8 MiB's worth of it.
        const uint32_t chunkWait = BulkChunkWaitMs(pace, uint32_t(std::max(slot.requestLength, 0)));
        const uint32_t firstWait =
            uint32_t(std::min<uint64_t>(uint64_t{chunkWait} + firstWaitMs, UINT32_MAX));
        const UsbChunkResult r = _BulkRcv(&slot, data, len, slot.isFrameFirst ? firstWait : chunkWait);
        if (r == UsbChunkResult::TimedOut)
            return UsbBulkResult::Failed;  // still submitted: UsbBulkClear cancels it
        slot.isSubmitted = false;
        if (r != UsbChunkResult::Received) return UsbBulkResult::Failed;
        // Resubmission below relabels the slot.
        const bool wasLast = slot.isFrameLast;
        if (isBulkContinue) {
            PrepareChunk(slot, nextChunkIndex, data, next, later);
            if (slot.isFrameLast && singleFrame) isBulkContinue = false;
            AdvanceChunk();
            slot.isSubmitted = _BulkBegin(&slot);
            if (!slot.isSubmitted) return UsbBulkResult::Resubmit;
        }
        curBufIndex = 1 - curBufIndex;
        if (wasLast) {
            ++rcvFrame;
            if (!data) return UsbBulkResult::NoMemory;
            return len == frameSize ? UsbBulkResult::Frame : UsbBulkResult::WrongLength;
        }
    }
}

bool VRSUsb::UsbBulkAwait(uint32_t waitMs) {
    using namespace std::chrono;
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return true;
    UsbRcvBuf& slot = rcvBufs[curBufIndex];
    if (!slot.isSubmitted) return true;
    const auto end = steady_clock::now() + milliseconds(waitMs);
    while (!completed(slot)) {
        const auto now = steady_clock::now();
        if (now >= end) return false;
        timeval tv = toTimeval(duration_cast<microseconds>(end - now));
        if (libusb_handle_events_timeout_completed(usbContext, &tv, &slot.isCompleted) != 0) return true;
    }
    return true;
}

void VRSUsb::UsbBulkClear() {
    VRSLock bulk(bulkMutex);
    VRSLock dev(devMutex);
    if (!isDeviceOpen) return;
    if (needsHaltClear(lastTransferStatus)) needClearHalt = true;
    CancelSubmittedLocked();
    PrintLog(VRSLogCategory::Usb, "Usb Bulk Clear !!\n");
}

bool VRSUsb::UsbBulkReset() {
    VRSLock dev(devMutex);
    VRSLock cmd(cmdMutex);
    if (!isDeviceOpen) return false;
    if (needClearHalt) {
        const int rc = libusb_clear_halt(usbHandle, kBulkInEndpoint);
        PrintLog(VRSLogCategory::Usb, "To clear halt: %s \n", libusb_error_name(rc));
        needClearHalt = false;
    }
    PrintLog(VRSLogCategory::Usb, "UsbBulkReset\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

bool VRSUsb::_BulkReset() {
    // Locked like UsbBulkReset: the handle must not be closed under it.
    VRSLock dev(devMutex);
    VRSLock cmd(cmdMutex);
    if (!isDeviceOpen) return false;
    timeval tv = toTimeval(std::chrono::milliseconds(100));
    libusb_handle_events_timeout_completed(usbContext, &tv, nullptr);
    libusb_clear_halt(usbHandle, kBulkInEndpoint);
    PrintLog(VRSLogCategory::Usb, "_BulkReset\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}
