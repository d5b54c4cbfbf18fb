#include "VRSImgBuf.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

inline uint8_t NextIndex(uint8_t i) {
    return i >= VRSImgBuf::kSlots - 1 ? 0 : uint8_t(i + 1);
}

inline unsigned U16At(const unsigned char* p) {
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

}  // namespace

VRSImgBuf::VRSImgBuf(unsigned size) : slotSize(size + kEnvelope) {
    // The slots already mapped go with their members if a later mapping throws.
    for (Slot& s : slots) {
        s.data = PageBuffer(slotSize);
        s.length = 0;
        s.full.store(0, std::memory_order_relaxed);
    }
    sync = std::make_unique<Sync>();
}

VRSImgBuf::~VRSImgBuf() {
    if (sync) {
        {
            VRSLock lock(sync->mutex);
            sync->newFrame = 1;
            sync->closing = 1;
        }
        sync->cond.notify_all();
        // A consumer still waiting leaves without touching the ring again; the sync
        // record goes only once it has.
        {
            VRSLock lock(sync->mutex);
            std::unique_lock<std::mutex> native(sync->mutex.Native(), std::adopt_lock);
            sync->cond.wait(native, [this]() VRS_REQUIRES(sync->mutex) { return sync->waiters == 0; });
            native.release();  // `lock` lets it go
        }
        sync.reset();
    }
}

VRSImgBuf::Sync& VRSImgBuf::SyncRecord() {
    if (!sync) throw std::system_error(EINVAL, std::generic_category(), "VRSImgBuf: no sync record");
    return *sync;
}

unsigned char* VRSImgBuf::IdleBufGet() {
    Slot& s = slots[writeIndex.load(std::memory_order_relaxed)];
    // Acquire: the consumer's reads of this slot happen before we reuse it.
    if (s.full.load(std::memory_order_acquire)) return nullptr;
    unsigned char* d = s.data.get();
    d[0] = 0;
    d[1] = 0;
    if (s.length > 2 && s.length <= slotSize) {
        d[s.length - 2] = 0;
        d[s.length - 1] = 0;
    }
    return d;
}

unsigned char* VRSImgBuf::FillSlot() {
    Slot& s = slots[writeIndex.load(std::memory_order_relaxed)];
    return s.full.load(std::memory_order_acquire) ? nullptr : s.data.get();
}

unsigned char* VRSImgBuf::NextFillSlot() {
    const uint8_t w = writeIndex.load(std::memory_order_relaxed);
    if (slots[w].full.load(std::memory_order_acquire)) return nullptr;
    Slot& s = slots[NextIndex(w)];
    return s.full.load(std::memory_order_acquire) ? nullptr : s.data.get();
}

unsigned char* VRSImgBuf::LaterFillSlot() {
    const uint8_t w = writeIndex.load(std::memory_order_relaxed);
    const uint8_t n = NextIndex(w), later = NextIndex(n);
    // Acquire on each: the consumer's reads of a slot it handed back happen before
    // a transfer writes it.
    for (const uint8_t i : {w, n, later})
        if (slots[i].full.load(std::memory_order_acquire)) return nullptr;
    return slots[later].data.get();
}

const char* VRSRingInsertName(VRSRingInsert result) {
    switch (result) {
        case VRSRingInsert::Published:
            return "published";
        case VRSRingInsert::BadEnvelope:
            return "bad envelope";
        case VRSRingInsert::Full:
            return "ring full";
        case VRSRingInsert::Problematic:
            return "damaged frame refused";
    }
    return "unknown";
}

VRSRingInsert VRSImgBuf::ImgBufInsert(unsigned n, bool acceptProblematic) {
    const uint8_t w = writeIndex.load(std::memory_order_relaxed);
    Slot& s = slots[w];
    if (s.full.load(std::memory_order_acquire)) return VRSRingInsert::Full;
    // A transfer shorter than the envelope or longer than the slot cannot hold
    // a frame: refused like a bad envelope, never read outside the slot.
    if (n < kEnvelope || n > slotSize) return VRSRingInsert::BadEnvelope;
    const unsigned char* d = s.data.get();
    if (d[n - 3] != d[2] || U16At(d) != 0xEE77u || U16At(d + n - 2) != 0xAA55u)
        return VRSRingInsert::BadEnvelope;
    s.length = n;
    if (d[n - 4] == 1 && !acceptProblematic) return VRSRingInsert::Problematic;
    // Release: the frame bytes and `length` are visible to a consumer that
    // sees full == 1.
    s.full.store(1, std::memory_order_release);
    writeIndex.store(NextIndex(w), std::memory_order_relaxed);
    Sync& sy = SyncRecord();
    {
        VRSLock lock(sy.mutex);
        sy.newFrame = 1;
    }
    sy.cond.notify_all();
    return VRSRingInsert::Published;
}

bool VRSImgBuf::IsHasAvailableImageData() {
    return slots[readIndex.load(std::memory_order_relaxed)].full.load(std::memory_order_acquire) != 0;
}

unsigned char* VRSImgBuf::ImgBufGet(unsigned& len, int timeoutMs) {
    Sync& sy = SyncRecord();
    if (!IsHasAvailableImageData()) {
        if (timeoutMs == 0 || !WaitFrame(timeoutMs, {})) return nullptr;
    }
    {
        VRSLock lock(sy.mutex);
        sy.newFrame = 0;
    }
    const Slot& s = slots[readIndex.load(std::memory_order_relaxed)];
    len = s.length - kEnvelope;
    return s.data.get() + kPayloadOffset;
}

bool VRSImgBuf::WaitFrame(int timeoutMs, const std::function<bool()>& giveUp) {
    Sync& sy = SyncRecord();
    const long long ms = timeoutMs < 0 ? 0x10000000LL : (long long)timeoutMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    VRSLock lock(sy.mutex);
    ++sy.waiters;
    // The slot itself is the condition, not newFrame: a flag one waiter clears
    // would leave the others asleep beside a published frame.
    std::unique_lock<std::mutex> native(sy.mutex.Native(), std::adopt_lock);
    sy.cond.wait_until(native, deadline, [&]() VRS_REQUIRES(sy.mutex) {
        return sy.closing || IsHasAvailableImageData() || (giveUp && giveUp());
    });
    native.release();  // `lock` lets it go
    --sy.waiters;
    if (sy.closing) {
        sy.cond.notify_all();  // the destructor waits for the last waiter
        return false;
    }
    sy.newFrame = 0;
    return IsHasAvailableImageData();
}

void VRSImgBuf::Wake() {
    Sync& sy = SyncRecord();
    { VRSLock lock(sy.mutex); }
    sy.cond.notify_all();
}

void VRSImgBuf::Close() {
    Sync& sy = SyncRecord();
    {
        VRSLock lock(sy.mutex);
        sy.closing = 1;
    }
    sy.cond.notify_all();
}

unsigned VRSImgBuf::WaitingConsumers() {
    Sync& sy = SyncRecord();
    VRSLock lock(sy.mutex);
    return sy.waiters;
}

void VRSImgBuf::ImgBufDel() {
    const uint8_t r = readIndex.load(std::memory_order_relaxed);
    Slot& s = slots[r];
    if (!s.full.load(std::memory_order_acquire)) return;
    // Release: our reads of the payload happen before the producer refills it.
    s.full.store(0, std::memory_order_release);
    readIndex.store(NextIndex(r), std::memory_order_relaxed);
}

PageBuffer VRSImgBuf::LendFrame(uint32_t& length) {
    const uint8_t r = readIndex.load(std::memory_order_relaxed);
    Slot& s = slots[r];
    if (!s.full.load(std::memory_order_acquire)) return {};
    PageBuffer exchange;
    {
        VRSLock lock(spareMutex);
        exchange = std::move(spare);
    }
    if (!exchange) {
        try {
            exchange = PageBuffer(slotSize);
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    std::swap(exchange, s.data);
    length = s.length;
    // Release: the slot's new memory is what the producer finds once it sees
    // the slot free.
    s.full.store(0, std::memory_order_release);
    readIndex.store(NextIndex(r), std::memory_order_relaxed);
    return exchange;
}

void VRSImgBuf::TakeBack(PageBuffer memory) {
    if (memory.size() != slotSize) return;
    VRSLock lock(spareMutex);
    if (!spare) spare = std::move(memory);
}

void VRSImgBuf::ImgBufRst() {
    Sync& sy = SyncRecord();
    {
        VRSLock lock(sy.mutex);
        sy.newFrame = 0;
    }
    for (Slot& s : slots) s.full.store(0, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeIndex.store(0, std::memory_order_relaxed);
    readIndex.store(0, std::memory_order_relaxed);
}
