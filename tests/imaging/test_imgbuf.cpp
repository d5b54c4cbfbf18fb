// Frame ring buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VRSImgBuf.h"

namespace {

// Writes a frame of n bytes (payload n - 16) with a valid envelope into p.
void WriteFrame(unsigned char* p, unsigned n, uint8_t tag, uint8_t problem = 0, uint8_t fill = 0x5A) {
    std::memset(p, fill, n);
    p[0] = 0x77, p[1] = 0xEE;  // 0xEE77 little-endian
    p[2] = tag;
    p[3] = 0;
    p[4] = 1, p[5] = 2, p[6] = 3, p[7] = 4;  // pixel sum
    p[n - 4] = problem;
    p[n - 3] = tag;
    p[n - 2] = 0x55, p[n - 1] = 0xAA;  // 0xAA55
}

using Clock = std::chrono::steady_clock;

// Returns once a consumer waits inside the ring (no outer limit needed: the test's own
// time-out ends a product that never waits).
void AwaitWaitingConsumer(VRSImgBuf& ring) {
    while (ring.WaitingConsumers() == 0) std::this_thread::yield();
}

TEST(VRSImgBuf, SlotSizeIsSizePlusEnvelope) {
    VRSImgBuf ring(1000);
    EXPECT_EQ(ring.SlotSize(), 1016u);
    EXPECT_FALSE(ring.IsHasAvailableImageData());
}

TEST(VRSImgBuf, PublishAndReadInPlace) {
    VRSImgBuf ring(64);
    unsigned char* slot = ring.IdleBufGet();
    ASSERT_NE(slot, nullptr);
    WriteFrame(slot, 80, 7);
    slot[12] = 0xAB;  // first payload byte
    EXPECT_EQ(ring.ImgBufInsert(80, false), VRSRingInsert::Published);
    EXPECT_TRUE(ring.IsHasAvailableImageData());
    unsigned len = 0;
    unsigned char* p = ring.ImgBufGet(len, 0);
    EXPECT_EQ(p, slot + 12);
    EXPECT_EQ(len, 64u);
    EXPECT_EQ(p[0], 0xAB);
    // A second get without release returns the same slot.
    unsigned len2 = 0;
    EXPECT_EQ(ring.ImgBufGet(len2, 0), p);
    EXPECT_EQ(len2, 64u);
    ring.ImgBufDel();
    EXPECT_FALSE(ring.IsHasAvailableImageData());
    EXPECT_EQ(ring.ImgBufGet(len, 0), nullptr);
    // The next idle slot is the second one.
    EXPECT_NE(ring.IdleBufGet(), slot);
}

// A lent frame leaves the ring in its own memory: the slot is free at once with
// other memory, which the producer fills in its turn without touching the lent
// bytes. Memory given back is the next exchange's (so lending every frame maps
// nothing anew): a fresh mapping reads zero, memory that went round holds an
// older frame.
TEST(VRSImgBuf, LentFramesTakeTheirMemoryAndGiveItBack) {
    VRSImgBuf ring(64);
    uint32_t length = 0;
    EXPECT_FALSE(ring.LendFrame(length)) << "nothing published";
    std::vector<PageBuffer> kept;
    for (uint8_t round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "frame " << int(round));
        unsigned char* slot = ring.FillSlot();
        ASSERT_NE(slot, nullptr);
        // From the seventh frame on every slot holds memory given back.
        if (round >= 6) {
            EXPECT_NE(slot[12], 0) << "a new mapping where a given-back one was due";
        }
        WriteFrame(slot, 80, round, 0, uint8_t(0x10 + round));
        ASSERT_EQ(ring.ImgBufInsert(80, false), VRSRingInsert::Published);
        PageBuffer frame = ring.LendFrame(length);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.get(), slot) << "the frame keeps its memory";
        EXPECT_EQ(length, 80u);
        EXPECT_FALSE(ring.IsHasAvailableImageData()) << "the slot is free again";
        // The first two loans stay out; the rest go back at once.
        if (round < 2) {
            kept.push_back(std::move(frame));
        } else {
            ring.TakeBack(std::move(frame));
        }
    }
    for (uint8_t round = 0; round < 2; ++round) {
        EXPECT_EQ(kept[round].get()[12], 0x10 + round) << "a frame still lent was written";
        EXPECT_EQ(kept[round].get()[2], round);
    }
    ring.TakeBack(PageBuffer(100));  // not a slot's size: freed, not kept
}

TEST(VRSImgBuf, ShorterFrameThanSlotIsAccepted) {
    VRSImgBuf ring(1000);
    unsigned char* slot = ring.IdleBufGet();
    WriteFrame(slot, 116, 1);
    EXPECT_EQ(ring.ImgBufInsert(116, false), VRSRingInsert::Published);
    unsigned len = 0;
    ASSERT_NE(ring.ImgBufGet(len, 0), nullptr);
    EXPECT_EQ(len, 100u);
}

TEST(VRSImgBuf, AnyBitOfTheTailMarkWrongIsRefusedAndTheSlotReoffered) {
    VRSImgBuf ring(32);
    for (int bit = 0; bit < 16; ++bit) {
        unsigned char* slot = ring.IdleBufGet();
        ASSERT_NE(slot, nullptr);
        WriteFrame(slot, 48, 3);
        slot[46 + bit / 8] ^= (unsigned char)(1u << (bit % 8));
        EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::BadEnvelope) << "bit " << bit;
        EXPECT_EQ(ring.IdleBufGet(), slot);
        EXPECT_FALSE(ring.IsHasAvailableImageData());
    }
}

TEST(VRSImgBuf, HeadMarkAndTagMismatchAreRefused) {
    VRSImgBuf ring(32);
    unsigned char* slot = ring.IdleBufGet();
    WriteFrame(slot, 48, 3);
    slot[1] = 0xEF;
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::BadEnvelope);
    slot = ring.IdleBufGet();
    WriteFrame(slot, 48, 3);
    slot[48 - 3] = 4;  // tag copy differs
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::BadEnvelope);
    slot = ring.IdleBufGet();
    WriteFrame(slot, 48, 3);
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
}

TEST(VRSImgBuf, ProblematicFrame) {
    VRSImgBuf ring(32);
    unsigned char* slot = ring.IdleBufGet();
    WriteFrame(slot, 48, 9, /*problem=*/1);
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Problematic);
    EXPECT_FALSE(ring.IsHasAvailableImageData());
    EXPECT_EQ(ring.IdleBufGet(), slot);  // slot stays idle
    WriteFrame(slot, 48, 9, 1);
    EXPECT_EQ(ring.ImgBufInsert(48, true), VRSRingInsert::Published);
    EXPECT_TRUE(ring.IsHasAvailableImageData());
    // A problem byte other than 1 is not a problem.
    unsigned char* s2 = ring.IdleBufGet();
    WriteFrame(s2, 48, 9, 2);
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
}

TEST(VRSImgBuf, FullRingRefusesAndNeverOverwrites) {
    VRSImgBuf ring(32);
    unsigned char* slots[3];
    for (int i = 0; i < 3; ++i) {
        slots[i] = ring.IdleBufGet();
        ASSERT_NE(slots[i], nullptr);
        WriteFrame(slots[i], 48, (uint8_t)(10 + i));
        ASSERT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
    }
    EXPECT_NE(slots[0], slots[1]);
    EXPECT_NE(slots[1], slots[2]);
    EXPECT_EQ(ring.IdleBufGet(), nullptr);
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Full);
    // Frames come out in order 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        unsigned len = 0;
        unsigned char* p = ring.ImgBufGet(len, 0);
        ASSERT_EQ(p, slots[i] + 12);
        EXPECT_EQ(p[-10], 10 + i);  // tag byte 2
        ring.ImgBufDel();
    }
    EXPECT_EQ(ring.IdleBufGet(), slots[0]);
}

TEST(VRSImgBuf, IdleBufGetClearsOldMarks) {
    VRSImgBuf ring(64);
    // Fill all three slots once and release them.
    for (int i = 0; i < 3; ++i) {
        unsigned char* s = ring.IdleBufGet();
        WriteFrame(s, 80, 5);
        ASSERT_EQ(ring.ImgBufInsert(80, false), VRSRingInsert::Published);
        unsigned len;
        ASSERT_NE(ring.ImgBufGet(len, 0), nullptr);
        ring.ImgBufDel();
    }
    // A transfer that wrote nothing cannot validate on the old marks.
    unsigned char* s = ring.IdleBufGet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[78], 0);
    EXPECT_EQ(s[79], 0);
    EXPECT_EQ(ring.ImgBufInsert(80, false), VRSRingInsert::BadEnvelope);
}

// The slots the producer may name as transfer targets are free ones only: never
// one a consumer can take or holds, whatever the ring's state; and naming them
// leaves what transfers already wrote there alone. The third is named only while
// the ring holds no frame, and is the slot two frames on from the fill slot.
TEST(VRSImgBuf, FillSlotsAreOnlyEverFreeSlots) {
    struct Case {
        const char* name;
        int released;            // frames published and handed back first: the indices move on
        int published, taken;    // frames published, then taken and held (not released)
        bool fill, next, later;  // FillSlot / NextFillSlot / LaterFillSlot offered
    } const cases[] = {
        {"empty", 0, 0, 0, true, true, true},
        {"empty, indices moved on", 2, 0, 0, true, true, true},
        {"empty, indices wrapped", 4, 0, 0, true, true, true},
        {"one published", 0, 1, 0, true, true, false},
        {"one published, indices moved on", 2, 1, 0, true, true, false},
        {"one held", 0, 1, 1, true, true, false},
        {"one held, indices moved on", 1, 1, 1, true, true, false},
        {"two published", 0, 2, 0, true, false, false},
        {"one held, one published", 0, 2, 1, true, false, false},
        {"full", 0, 3, 0, false, false, false},
        {"full, one held", 0, 3, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VRSImgBuf ring(32);
        unsigned len = 0;
        unsigned char* all[VRSImgBuf::kSlots] = {};
        for (unsigned i = 0; i < VRSImgBuf::kSlots; ++i) {
            all[i] = ring.IdleBufGet();
            WriteFrame(all[i], 48, uint8_t(i));
            ASSERT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
        }
        for (unsigned i = 0; i < VRSImgBuf::kSlots; ++i) {
            ASSERT_NE(ring.ImgBufGet(len, 0), nullptr);
            ring.ImgBufDel();
        }
        for (int i = 0; i < c.released; ++i) {
            WriteFrame(ring.IdleBufGet(), 48, uint8_t(i));
            ASSERT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
            ASSERT_NE(ring.ImgBufGet(len, 0), nullptr);
            ring.ImgBufDel();
        }
        const unsigned start = unsigned(c.released) % VRSImgBuf::kSlots;
        unsigned char* published[3] = {};
        for (int i = 0; i < c.published; ++i) {
            published[i] = ring.IdleBufGet();
            ASSERT_EQ(published[i], all[(start + unsigned(i)) % VRSImgBuf::kSlots]);
            WriteFrame(published[i], 48, uint8_t(i));
            ASSERT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
        }
        if (c.taken) {
            ASSERT_EQ(ring.ImgBufGet(len, 0), published[0] + 12);
        }
        unsigned char* fill = ring.FillSlot();
        unsigned char* next = ring.NextFillSlot();
        unsigned char* later = ring.LaterFillSlot();
        EXPECT_EQ(fill != nullptr, c.fill);
        EXPECT_EQ(next != nullptr, c.next);
        EXPECT_EQ(later != nullptr, c.later);
        for (unsigned char* p : published) {
            if (!p) continue;
            EXPECT_NE(fill, p) << "a published or held slot offered for filling";
            EXPECT_NE(next, p) << "a published or held slot offered for the next frame";
            EXPECT_NE(later, p) << "a published or held slot offered for the frame after it";
        }
        const unsigned w = (start + unsigned(c.published)) % VRSImgBuf::kSlots;
        if (fill) {
            EXPECT_EQ(fill, all[w]);
        }
        if (next) {
            EXPECT_EQ(next, all[(w + 1) % VRSImgBuf::kSlots])
                << "the next frame's slot follows the fill slot";
        }
        if (later) {
            EXPECT_EQ(later, all[(w + 2) % VRSImgBuf::kSlots]) << "and the one after it follows that";
        }
        if (fill) {
            EXPECT_EQ(fill, ring.IdleBufGet()) << "FillSlot is the slot the next frame is published from";
            // Chunks already in the slot keep their bytes: FillSlot does not clear marks.
            WriteFrame(fill, 48, 9);
            EXPECT_EQ(ring.FillSlot(), fill);
            EXPECT_EQ(fill[0], 0x77);
            EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
        }
    }
}

TEST(VRSImgBuf, TransferOutsideTheSlotIsInvalid) {
    VRSImgBuf ring(32);
    unsigned char* s = ring.IdleBufGet();
    WriteFrame(s, 48, 1);
    EXPECT_EQ(ring.ImgBufInsert(49, false), VRSRingInsert::BadEnvelope);  // larger than the slot
    EXPECT_EQ(ring.ImgBufInsert(15, false), VRSRingInsert::BadEnvelope);  // shorter than the envelope
    EXPECT_EQ(ring.ImgBufInsert(0, false), VRSRingInsert::BadEnvelope);
    EXPECT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
}

TEST(VRSImgBuf, TimeoutZeroReturnsAtOnce) {
    VRSImgBuf ring(32);
    unsigned len = 123;
    const auto t0 = Clock::now();
    EXPECT_EQ(ring.ImgBufGet(len, 0), nullptr);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10)) << "no wait at all";
}

TEST(VRSImgBuf, TimeoutWaitsAboutThatLong) {
    VRSImgBuf ring(32);
    unsigned len = 0;
    const auto t0 = Clock::now();
    EXPECT_EQ(ring.ImgBufGet(len, 100), nullptr);
    const auto waited = Clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(95));
}

TEST(VRSImgBuf, FrameInsertedDuringTheWaitIsReturned) {
    VRSImgBuf ring(32);
    unsigned char* slot = ring.IdleBufGet();
    std::optional<VRSRingInsert> inserted;
    std::thread producer([&] {
        AwaitWaitingConsumer(ring);
        WriteFrame(slot, 48, 42);
        inserted = ring.ImgBufInsert(48, false);
    });
    unsigned len = 0;
    // A wait far longer than any machine needs: only a missed wake-up reaches it.
    unsigned char* p = ring.ImgBufGet(len, 120000);
    producer.join();
    EXPECT_EQ(inserted, VRSRingInsert::Published);
    ASSERT_EQ(p, slot + 12);
    EXPECT_EQ(len, 32u);
}

TEST(VRSImgBuf, NegativeTimeoutWaitsForAFrame) {
    VRSImgBuf ring(32);
    unsigned char* slot = ring.IdleBufGet();
    std::thread producer([&] {
        AwaitWaitingConsumer(ring);
        WriteFrame(slot, 48, 1);
        ring.ImgBufInsert(48, false);
    });
    unsigned len = 0;
    EXPECT_EQ(ring.ImgBufGet(len, -1), slot + 12);
    producer.join();
}

TEST(VRSImgBuf, ResetEmptiesTheRing) {
    VRSImgBuf ring(32);
    for (int i = 0; i < 2; ++i) {
        WriteFrame(ring.IdleBufGet(), 48, 1);
        ASSERT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
    }
    unsigned char* first = nullptr;
    {
        unsigned len;
        first = ring.ImgBufGet(len, 0) - 12;
    }
    ring.ImgBufRst();
    EXPECT_FALSE(ring.IsHasAvailableImageData());
    unsigned len;
    EXPECT_EQ(ring.ImgBufGet(len, 0), nullptr);
    EXPECT_EQ(ring.IdleBufGet(), first);  // both indices back at slot 0
}

TEST(VRSImgBuf, DestructorWakesABlockedConsumer) {
    auto* ring = new VRSImgBuf(32);
    unsigned char* result = reinterpret_cast<unsigned char*>(1);
    std::thread consumer([&] {
        unsigned len;
        result = ring->ImgBufGet(len, -1);  // would wait for days without the wake-up
    });
    AwaitWaitingConsumer(*ring);
    delete ring;  // returns only once the consumer has left the ring
    consumer.join();
    EXPECT_EQ(result, nullptr);
}

// One producer and one consumer thread through the ring: every frame is seen
// whole and in order (run under ThreadSanitizer for the ring's ordering).
TEST(VRSImgBuf, ProducerConsumerStress) {
    constexpr unsigned kPayload = 4096;
    constexpr int kFrames = 3000;
    VRSImgBuf ring(kPayload);
    std::atomic<int> dropped{0};
    std::thread producer([&] {
        for (int f = 0; f < kFrames; ++f) {
            unsigned char* s;
            while ((s = ring.IdleBufGet()) == nullptr) std::this_thread::yield();
            WriteFrame(s, kPayload + 16, (uint8_t)f, 0, (uint8_t)(f * 7));
            std::memcpy(s + 12, &f, sizeof f);  // frame number in the payload
            const VRSRingInsert rc = ring.ImgBufInsert(kPayload + 16, false);
            if (rc != VRSRingInsert::Published) ++dropped;
        }
    });
    int expected = 0;
    while (expected < kFrames) {
        unsigned len = 0;
        unsigned char* p = ring.ImgBufGet(len, 1000);
        ASSERT_NE(p, nullptr) << "frame " << expected;
        ASSERT_EQ(len, kPayload);
        int f;
        std::memcpy(&f, p, sizeof f);
        ASSERT_EQ(f, expected);
        const uint8_t fill = (uint8_t)(f * 7);
        for (unsigned i = sizeof f; i < kPayload - 4; i += 97) ASSERT_EQ(p[i], fill) << "frame " << f;
        ring.ImgBufDel();
        ++expected;
    }
    producer.join();
    EXPECT_EQ(dropped.load(), 0);
}

}  // namespace

namespace {

// Whether a thread of this process sleeps in the kernel: a caller in its wait.
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

// Several callers wait at once: one frame wakes every one of them, and each sees
// it; none is left asleep beside a published frame.
TEST(VRSImgBuf, EveryWaiterSeesAPublishedFrame) {
    VRSImgBuf ring(32);
    constexpr int kWaiters = 3;
    std::atomic<pid_t> tids[kWaiters] = {};
    std::atomic<int> returned{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&, i] {
            tids[i] = gettid();
            unsigned len = 0;
            if (ring.ImgBufGet(len, -1)) ++returned;  // only the frame ends this wait
        });
    // Most likely all of them are in the wait by then; it holds either way.
    for (auto& tid : tids) {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (!(tid && Sleeping(tid)) && Clock::now() < end) std::this_thread::yield();
    }
    WriteFrame(ring.IdleBufGet(), 48, 1);
    ASSERT_EQ(ring.ImgBufInsert(48, false), VRSRingInsert::Published);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(returned, kWaiters);
}

TEST(VRSImgBuf, WakeAndCloseEndAWaitWithoutAFrame) {
    VRSImgBuf ring(32);
    std::atomic<bool> giveUp{false};
    bool woken = true;
    std::thread waiter([&] { woken = ring.WaitFrame(-1, [&] { return giveUp.load(); }); });
    giveUp = true;
    ring.Wake();
    waiter.join();
    EXPECT_FALSE(woken);

    bool closed = true;
    std::thread another([&] { closed = ring.WaitFrame(-1, {}); });
    ring.Close();
    another.join();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(ring.WaitFrame(-1, {})) << "closed for good";
}

}  // namespace
