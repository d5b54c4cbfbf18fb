// Frame ring buffer. Three fixed-size slots, one producer (the
// capture thread) and one consumer at a time (GetImageData, which takes and
// releases frames under the camera's buffer mutex). Any number of callers may
// wait for a frame at once. Frames are received straight into the slots and
// handed over in place.
//
// Who owns a slot follows from its `full` flag alone:
//   free      full == 0  the producer's. Only the producer writes it, USB
//                        transfers included; no consumer reads it. Transfer
//                        targets are free slots only, named ahead of
//                        writeIndex in order: FillSlot (writeIndex), NextFillSlot
//                        (the one after it, for the next frame's first chunks)
//                        and, while the ring holds no frame at all,
//                        LaterFillSlot (the one after that, for the frame after
//                        the next when a frame takes one transfer). At most
//                        these three, and no two transfers at once into the
//                        same bytes: the receiver falls back to its own buffer
//                        for a frame whose slot is not free or already written.
//   published full == 1  set by the producer (release) once every transfer into
//                        it has been reaped, so none writes it any more. From
//                        here on the consumers' alone: read in place at
//                        readIndex, then handed back by ImgBufDel (release).
// A slot therefore never becomes readable while a transfer may write it, and a
// slot a consumer holds is never named as a transfer target. The producer
// publishes only writeIndex, and only after receiving the frame it names into
// it; a slot named for a later frame is reached by writeIndex no sooner than
// that frame is received. A frame that landed in a slot ahead of the one it is
// then received into (a frame before it was refused or dropped, so writeIndex
// did not move) is moved there by the receiver, which also takes it from its
// own buffer when no slot was free to name. A published slot's memory may be
// exchanged by its consumer (LendFrame): no transfer writes it then, and the
// producer reads a slot's memory only after it has been handed back (acquire),
// so it finds the new memory. ImgBufRst frees every slot, only
// while no producer runs (its transfers taken back) and no consumer holds a
// slot.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "VRSMutex.h"

#include "PageBuffer.h"

// What became of a frame offered to the ring.
enum class VRSRingInsert {
    Published,    // the consumer may take it
    BadEnvelope,  // its head or tail is not a frame's, or its length cannot hold one
    Full,         // the slot still holds a frame the consumer has not handed back
    Problematic,  // a frame the camera marked damaged, and such frames are refused
};
const char* VRSRingInsertName(VRSRingInsert result);

class VRSImgBuf {
  public:
    static constexpr unsigned kSlots = 3;
    static_assert(kSlots >= 3, "LaterFillSlot names three distinct slots");
    static constexpr unsigned kEnvelope = 16;  // bytes around every frame
    static constexpr unsigned kPayloadOffset = 12;

    // slotSize = size + 16; allocates the three slots (zeroed) and the sync
    // record. Raises std::bad_alloc when an allocation fails (slots already
    // allocated are freed).
    explicit VRSImgBuf(unsigned size);
    ~VRSImgBuf();

    VRSImgBuf(const VRSImgBuf&) = delete;
    VRSImgBuf& operator=(const VRSImgBuf&) = delete;

    // Producer side.
    unsigned char* IdleBufGet();
    // The slot at writeIndex while free, its marks left as they are (transfers
    // may already have written into it); null when the ring is full.
    unsigned char* FillSlot();
    // The slot after it while both are free: memory for the following frame.
    unsigned char* NextFillSlot();
    // The slot after NextFillSlot while it and both before it are free (in a ring
    // of three: while no slot holds a frame): memory for the frame after the
    // following one. Asked for as that frame's transfer is submitted, when the
    // consumer has had the longest to hand its frame back.
    unsigned char* LaterFillSlot();
    VRSRingInsert ImgBufInsert(unsigned n, bool acceptProblematic);

    // Consumer side.
    bool IsHasAvailableImageData();
    unsigned char* ImgBufGet(unsigned& len, int timeoutMs);
    void ImgBufDel();
    // Consumers inside ImgBufGet's wait now.
    unsigned WaitingConsumers();
    // Consumer side, in place of ImgBufDel: the frame at readIndex is handed over
    // in its own memory, which is the caller's from here on (the frame's `length`
    // bytes, envelope included: its payload at kPayloadOffset). The
    // slot takes other memory in exchange, the spare TakeBack kept or a new
    // mapping, and is free at once. Empty when no frame is published there or no
    // memory could be had for the slot; the frame then stays.
    PageBuffer LendFrame(uint32_t& length);
    // Memory LendFrame handed out, given back from any thread: kept as the spare
    // for the next exchange (so video that lends every frame maps nothing anew),
    // or freed when a spare is kept already or it is not a slot's size.
    void TakeBack(PageBuffer memory);

    // Waits until slot readIndex holds a frame (true), or until the time-out
    // (negative: the very long wait of ImgBufGet), `giveUp` or Close ends the
    // wait (false). `giveUp` runs with the ring's lock held: whoever makes it
    // true calls Wake() afterwards, and no waiter misses the change.
    bool WaitFrame(int timeoutMs, const std::function<bool()>& giveUp);
    // Has every waiter look at its condition again.
    void Wake();
    // Ends every wait, now and later, without a frame.
    void Close();

    // Only while no producer runs.
    void ImgBufRst();

    uint32_t SlotSize() const { return slotSize; }

  private:
    struct Slot {
        PageBuffer data;
        // Written by the producer before it publishes the slot (release store
        // of `full`), read by the consumer after it sees `full` (acquire).
        uint32_t length = 0;
        // Set (release) only by the producer, cleared (release) only by the
        // consumer or by ImgBufRst while the producer is stopped; every read
        // is an acquire, so the slot's bytes and length travel with the flag.
        std::atomic<uint8_t> full{0};
    };
    struct Sync {
        VRSMutex mutex;
        std::condition_variable cond;  // waits on mutex.Native()
        uint8_t newFrame VRS_GUARDED_BY(mutex) = 0;
        uint8_t closing VRS_GUARDED_BY(mutex) = 0;   // set by the destructor
        unsigned waiters VRS_GUARDED_BY(mutex) = 0;  // consumers inside the wait
    };

    Sync& SyncRecord();

    uint32_t slotSize;
    VRSMutex spareMutex;
    PageBuffer spare VRS_GUARDED_BY(spareMutex);
    // Each index has one writing thread (producer / consumer); atomics with
    // relaxed order make the odd cross-thread read (IsHasAvailableImageData
    // from a polling thread, ImgBufRst) well defined.
    std::atomic<uint8_t> writeIndex{0};
    std::atomic<uint8_t> readIndex{0};
    Slot slots[kSlots];
    std::unique_ptr<Sync> sync;
};
