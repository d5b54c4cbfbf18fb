/*
 * Injects faults into a virtual camera, for one request code or for the whole device, and checks
 * both the host's reply and the state left behind. Stalls, altered reply lengths and garbage are
 * set per request code, while silence covers every request sent under it, and each test lifts its
 * fault to see normal answers return. The later tests read the traffic log, which also keeps
 * refused and unanswered requests, and then read it while another thread is sending.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CameraWire.h"

namespace vrs::sim::test {
namespace {

TEST(Faults, StallAndSilenceSkipTheRequestsEffect) {
    VirtualCamera camera;
    camera.stall(0xA0);
    EXPECT_EQ(sendOut(camera, 0xA0, 1, 0).status, Status::Stall);
    EXPECT_FALSE(camera.streaming());
    EXPECT_EQ(sendIn(camera, 0xA2, 0, 0, 1).data, Bytes{0x31});  // other codes unaffected
    camera.stall(0xA0, false);
    EXPECT_EQ(sendOut(camera, 0xA0, 1, 0).status, Status::Ack);

    camera.setSilent(true);
    const ControlReply silent = sendIn(camera, 0xA2, 0, 0, 1);
    EXPECT_EQ(silent.status, Status::NoAnswer);
    EXPECT_TRUE(silent.data.empty());
    EXPECT_EQ(sendOut(camera, 0xC0, 5, 3).status, Status::NoAnswer);
    // The accessor reads the register without a request, so it works while the camera is silent.
    // The 0 shows that the unanswered write was dropped and not merely left without a reply.
    EXPECT_EQ(camera.fpgaRegister(3), 0);
    camera.setSilent(false);
    EXPECT_EQ(sendOut(camera, 0xC0, 5, 3).status, Status::Ack);
    EXPECT_EQ(camera.fpgaRegister(3), 5);
}

// The sector erase makes the flash busy, and answered polls of 0xD3 count that down. The five
// stalled polls must leave the count alone, so the first answered one still reports busy.
TEST(Faults, StalledStatusPollDoesNotAdvanceTheFlash) {
    VirtualCamera camera;
    sendOut(camera, 0xD2, 1, 0);
    camera.stall(0xD3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sendIn(camera, 0xD3, 0, 0, 1).status, Status::Stall);
    camera.stall(0xD3, false);
    EXPECT_NE(sendIn(camera, 0xD3, 0, 0, 1).data.at(0), 0);
}

TEST(Faults, ReplyLengthCutsOrPadsButNeverExceedsWLength) {
    VirtualCamera camera(optionsWith([](auto& o) { o.serial = "ABCDEFGH"; }));
    camera.setReplyLength(0xA3, 3);
    EXPECT_EQ(sendIn(camera, 0xA3, 0, 0, 20).data, (Bytes{'A', 'B', 'C'}));

    camera.setReplyLength(0xA2, 4);
    // The natural reply is the single byte 0x31. A set length of 4 pads it with zeros, and with
    // wLength 2 the smaller number wins, leaving two bytes.
    EXPECT_EQ(sendIn(camera, 0xA2, 0, 0, 8).data, (Bytes{0x31, 0, 0, 0}));
    EXPECT_EQ(sendIn(camera, 0xA2, 0, 0, 2).data, (Bytes{0x31, 0}));

    camera.setReplyLength(0xA2, std::nullopt);
    EXPECT_EQ(sendIn(camera, 0xA2, 0, 0, 8).data, Bytes{0x31});
}

TEST(Faults, GarbageFillsTheAskedLengthAndKeepsState) {
    VirtualCamera camera;
    camera.setGarbage(0xD1, true);
    constexpr uint16_t kErasedPage = 0x500;  // between the records and the dead-pixel table
    const ControlReply reply = sendIn(camera, 0xD1, 0, kErasedPage, 64);
    EXPECT_EQ(reply.status, Status::Ack);
    ASSERT_EQ(reply.data.size(), 64u);
    EXPECT_NE(reply.data, Bytes(64, 0xFF));
    // Reads the flash directly: the garbage was made for the reply and did not reach the memory
    // behind it.
    EXPECT_EQ(camera.flash(kErasedPage * 256, 64), Bytes(64, 0xFF));

    camera.setGarbage(0xD1, false);
    EXPECT_EQ(sendIn(camera, 0xD1, 0, kErasedPage, 64).data, Bytes(64, 0xFF));
}

TEST(WireLog, RecordsEveryRequestAsSeenOnTheWire) {
    VirtualCamera camera(optionsWith([](auto& o) { o.serial = "SN-7"; }));
    sendOut(camera, 0xC1, 0, 12, {1, 2, 3});
    sendIn(camera, 0xA3, 0, 0, 3);  // cut to wLength, as the host receives it
    sendOut(camera, 0xA6, 1, 9);    // refused by the firmware
    camera.setSilent(true);
    sendIn(camera, 0xA2, 0, 0, 1);

    struct Expected {
        uint8_t bmRequestType, bRequest;
        uint16_t wValue, wIndex, wLength;
        Bytes data;
        Status status;
    };
    // For an OUT request the data is the host's payload, for an IN request the bytes returned. The
    // silent request therefore keeps wLength 1 beside empty data.
    const Expected expected[] = {
        {kOut, 0xC1, 0, 12, 3, {1, 2, 3}, Status::Ack},
        {kIn, 0xA3, 0, 0, 3, {'S', 'N', '-'}, Status::Ack},
        {kOut, 0xA6, 1, 9, 0, {}, Status::Stall},
        {kIn, 0xA2, 0, 0, 1, {}, Status::NoAnswer},
    };
    const auto log = camera.traffic();
    // A fatal check, because the loop runs over the log and a surplus record would index past the
    // end of the expected array.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        const ControlRecord& r = log[i];
        const Expected& e = expected[i];
        EXPECT_EQ(r.setup.bmRequestType, e.bmRequestType);
        EXPECT_EQ(r.setup.bRequest, e.bRequest);
        EXPECT_EQ(r.setup.wValue, e.wValue);
        EXPECT_EQ(r.setup.wIndex, e.wIndex);
        EXPECT_EQ(r.setup.wLength, e.wLength);
        EXPECT_EQ(r.data, e.data);
        EXPECT_EQ(r.status, e.status);
    }

    camera.clearTraffic();
    EXPECT_TRUE(camera.traffic().empty());
}

// Tests read state while the bus thread answers requests; run under the thread sanitizer
// this catches state touched outside the lock.
TEST(WireLog, AccessorsRaceNoRequest) {
    VirtualCamera camera;
    constexpr unsigned kRequests = 2000;
    std::thread bus([&] {
        for (unsigned i = 0; i < kRequests; ++i) sendOut(camera, 0xC0, i & 0xFF, 3);
    });
    size_t seen = 0;
    // The log's length is the progress signal: the loop reads state until all 2000 requests are
    // recorded, and the log must not shrink between two looks.
    while (seen < kRequests) {
        const auto log = camera.traffic();
        ASSERT_GE(log.size(), seen);
        seen = log.size();
        (void)camera.fpgaRegister(3);
    }
    bus.join();
    // The last write carried 1999 & 0xFF = 207, and joining first guarantees that it has been
    // made.
    EXPECT_EQ(camera.fpgaRegister(3), (kRequests - 1) & 0xFF);
}

}  // namespace
}  // namespace vrs::sim::test
