/*
 * Drives the camera's flash through program, read, erase and poll requests, then checks the
 * 64-byte records kept in it. Requests count in pages of 256 bytes, 4 KiB sectors or 64 KiB
 * blocks, while the camera's direct accessors take byte addresses, so page 0x430, sector 0x43 and
 * address 0x43000 begin at the same byte. Records are built, parsed back and damaged in memory
 * first. The last tests join both halves by reading a preloaded record and by replacing one
 * through erase and program.
 */
#include <gtest/gtest.h>

#include "CameraWire.h"
#include "FlashRecord.h"

namespace vrs::sim::test {
namespace {

class Flash : public ::testing::Test {
  protected:
    Status program(uint16_t page, const Bytes& data) { return sendOut(camera, 0xD0, 0, page, data).status; }
    // The sector flag travels in wValue and the unit number in wIndex. With flag 1 the unit counts
    // 4 KiB sectors, with 0 it counts 64 KiB blocks.
    Status erase(uint16_t unit, uint16_t sector) { return sendOut(camera, 0xD2, sector, unit).status; }
    Bytes readPage(uint16_t page, uint16_t length) { return sendIn(camera, 0xD1, 0, page, length).data; }
    // Non-zero means busy. Polling is what moves the flash towards idle, so an extra call changes
    // what later calls see.
    uint8_t poll() { return sendIn(camera, 0xD3, 0, 0, 1).data.at(0); }

    VirtualCamera camera;
};

TEST_F(Flash, ProgrammingOnlyClearsBits) {
    // A page the factory images leave erased.
    ASSERT_EQ(program(0x500, {0xF0, 0x0F}), Status::Ack);
    ASSERT_EQ(program(0x500, {0x3C, 0xFF}), Status::Ack);
    // Each byte is the AND of what was written: 0xF0 & 0x3C = 0x30 and 0x0F & 0xFF = 0x0F. The
    // third byte was not programmed and is still erased.
    EXPECT_EQ(readPage(0x500, 3), (Bytes{0x30, 0x0F, 0xFF}));
}

TEST_F(Flash, EraseSetsExactlyItsSectorOrBlock) {
    const Bytes zeros(8, 0);
    // Four 8-byte probes around sector 0x43: the last bytes before it, its first and last bytes,
    // and the first bytes after it. An erase that is off by one sector or too wide hits a wrong
    // one.
    for (uint32_t address : {0x42FF8u, 0x43000u, 0x43FF8u, 0x44000u}) camera.writeFlash(address, zeros);

    ASSERT_EQ(erase(0x43, 1), Status::Ack);
    EXPECT_EQ(camera.flash(0x42FF8, 8), zeros);
    EXPECT_EQ(camera.flash(0x43000, 8), Bytes(8, 0xFF));
    EXPECT_EQ(camera.flash(0x43FF8, 8), Bytes(8, 0xFF));
    EXPECT_EQ(camera.flash(0x44000, 8), zeros);

    ASSERT_EQ(erase(0x04, 0), Status::Ack);  // the 64 KiB block 0x40000..0x4FFFF
    EXPECT_EQ(camera.flash(0x42FF8, 8), Bytes(8, 0xFF));
    EXPECT_EQ(camera.flash(0x44000, 8), Bytes(8, 0xFF));
}

TEST_F(Flash, BusyForSomePollsAfterEachProgramAndErase) {
    EXPECT_EQ(poll(), 0);
    // 0 programs page 0, 1 erases sector 0 and 2 erases block 0. Each round ends idle, so the busy
    // state seen in the next comes from its own operation.
    for (auto operation : {0, 1, 2}) {
        SCOPED_TRACE(operation);
        const Status status = operation == 0 ? program(0, {0}) : erase(0, operation == 1 ? 1 : 0);
        ASSERT_EQ(status, Status::Ack);
        EXPECT_NE(poll(), 0);
        unsigned polls = 1;
        while (poll() != 0) ASSERT_LT(++polls, 100u);
        EXPECT_EQ(poll(), 0);
    }
}

TEST_F(Flash, RequestsOutsideTheChipOrTooLongStallAndChangeNothing) {
    struct Case {
        const char* name;
        SetupPacket setup;
        size_t payload;
        Status status;
    };
    // The chip holds 0x4000 pages, 1024 sectors or 64 blocks, 4 MiB each way. Page 0x3FFF starts
    // at 0x3FFF00, so 256 bytes end exactly at the chip's end and 257 run one byte over.
    const Case cases[] = {
        {"program 4096 bytes", {kOut, 0xD0, 0, 0x100, 4096}, 4096, Status::Ack},
        {"program 4097 bytes", {kOut, 0xD0, 0, 0x100, 4097}, 4097, Status::Stall},
        {"program the last page", {kOut, 0xD0, 0, 0x3FFF, 256}, 256, Status::Ack},
        {"program across the end", {kOut, 0xD0, 0, 0x3FFF, 257}, 257, Status::Stall},
        {"program past the end", {kOut, 0xD0, 0, 0x4000, 1}, 1, Status::Stall},
        {"read the last page", {kIn, 0xD1, 0, 0x3FFF, 256}, 0, Status::Ack},
        {"read across the end", {kIn, 0xD1, 0, 0x3FFF, 257}, 0, Status::Stall},
        {"erase the last sector", {kOut, 0xD2, 1, 1023, 0}, 0, Status::Ack},
        {"erase past the last sector", {kOut, 0xD2, 1, 1024, 0}, 0, Status::Stall},
        {"erase the last block", {kOut, 0xD2, 0, 63, 0}, 0, Status::Ack},
        {"erase past the last block", {kOut, 0xD2, 0, 64, 0}, 0, Status::Stall},
        {"erase of an unknown size", {kOut, 0xD2, 2, 0, 0}, 0, Status::Stall},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new camera for each case, since an accepted request programs zeros or leaves the flash
        // busy, which would spoil the checks after a later stall.
        VirtualCamera fresh;
        // Zeros clear every bit they reach, so even a partly executed program would stand out
        // against the erased 0xFF.
        const Bytes payload(tc.payload, 0x00);
        EXPECT_EQ(fresh.control(tc.setup, payload).status, tc.status);
        const uint8_t busy = sendIn(fresh, 0xD3, 0, 0, 1).data.at(0);
        if (tc.status == Status::Stall) {
            EXPECT_EQ(busy, 0);
            EXPECT_EQ(fresh.flash(0x3FF000, 0x1000), Bytes(0x1000, 0xFF));
            EXPECT_EQ(fresh.flash(0x10000, 0x1000), Bytes(0x1000, 0xFF));
        }
    }
}

TEST(FlashRecord, CamIdChecksumMatchesHandSum) {
    // "CAMID:" 67+65+77+73+68+58 = 408, ID length 2, "AB" 65+66 = 131: 541 = 0x021D.
    const FlashRecord::Bytes b = FlashRecord::camId("AB").bytes();
    // The sum is stored low byte first and leaves out its own two bytes, which would otherwise add
    // 0x1D + 0x02 to it.
    EXPECT_EQ(b[20], 0x1D);
    EXPECT_EQ(b[21], 0x02);
    EXPECT_EQ(b[22], 2);
    EXPECT_EQ(b[6], 0);  // the NUL after the tag
    EXPECT_EQ(b[24], 'A');
    EXPECT_EQ(b[25], 'B');
    for (size_t i : {8u, 12u, 16u, 26u, 63u}) EXPECT_EQ(b[i], 0) << i;
}

TEST(FlashRecord, EveryKindRoundTrips) {
    const FlashRecord records[] = {
        FlashRecord::camId("Scope-7"),
        FlashRecord::hpc(0x9F000, 0x01234567),
        FlashRecord::camInfo(2048, 0xBEEF),
        FlashRecord::fpga(0x27FF00),
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record.tag());
        const auto bytes = record.bytes();
        const auto parsed = FlashRecord::parse(bytes);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->tag(), record.tag());
        EXPECT_EQ(parsed->address(), record.address());
        EXPECT_EQ(parsed->length(), record.length());
        EXPECT_EQ(parsed->dataChecksum(), record.dataChecksum());
        EXPECT_EQ(parsed->id(), record.id());
        // Comparing the whole record also covers bytes that no accessor above returns.
        EXPECT_EQ(parsed->bytes(), bytes);
    }
    // The address follows from the kind of record, whatever arguments are passed.
    EXPECT_EQ(FlashRecord::hpc(1, 2).address(), 0x60000u);
    EXPECT_EQ(FlashRecord::camInfo(1, 2).address(), 0x40100u);
    EXPECT_EQ(FlashRecord::fpga(1).address(), 0x180000u);
}

TEST(FlashRecord, DamagedRecordsAreRejected) {
    const auto good = FlashRecord::camId("AB").bytes();
    // Changes a copy, so each damage starts from the same good record and is the sole reason for a
    // rejection.
    const auto damaged = [&](auto change) {
        auto b = good;
        change(b);
        return FlashRecord::parse(b);
    };
    EXPECT_FALSE(damaged([](auto& b) { ++b[20]; }));    // checksum off by one
    EXPECT_FALSE(damaged([](auto& b) { b[40] = 1; }));  // a byte changed after the checksum
    // The rest keep a valid checksum, so only the field itself can reject them.
    EXPECT_FALSE(damaged([](auto& b) {  // no NUL after the tag
        b[6] = 'X';
        // Replacing the NUL by 'X' adds 88 to the sum. The low byte goes from 29 to 117 without a
        // carry, so byte 21 can stay; the same holds for the +21 and +39 below.
        b[20] += 'X';
    }));
    EXPECT_FALSE(damaged([](auto& b) {  // unknown tag
        b[0] = 'X';
        b[20] += 'X' - 'C';
    }));
    EXPECT_FALSE(damaged([](auto& b) {  // ID longer than 40
        b[22] = 41;
        b[20] += 41 - 2;
    }));
    EXPECT_FALSE(FlashRecord::parse(Bytes(64, 0xFF)));  // erased flash
    EXPECT_FALSE(FlashRecord::parse(Bytes(good.begin(), good.begin() + 63)));
    // The counter-check: an untouched copy parses, so the helper itself is not what makes the
    // others fail.
    EXPECT_TRUE(damaged([](auto&) {}));
}

TEST(FlashRecord, CustomIdIsPreloadedWhereTheSdkReadsIt) {
    VirtualCamera withId(optionsWith([](auto& o) { o.customId = "Guider-North"; }));
    const auto record = FlashRecord::parse(sendIn(withId, 0xD1, 0, 0x430, 64).data);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->tag(), "CAMID:");
    EXPECT_EQ(record->id(), "Guider-North");

    VirtualCamera withoutId;
    EXPECT_EQ(withoutId.flash(FlashRecord::kCamIdAddress, 64), Bytes(64, 0xFF));
}

TEST(FlashRecord, RecordWrittenThroughRequestsReadsBack) {
    VirtualCamera camera(optionsWith([](auto& o) { o.customId = "old"; }));
    const auto bytes = FlashRecord::camId("new-id").bytes();
    // The sector has to be erased first. Programming can clear bits but not set them, so writing
    // over the old record would leave a mix of both.
    sendOut(camera, 0xD2, 1, 0x43);
    sendOut(camera, 0xD0, 0, 0x430, Bytes(bytes.begin(), bytes.end()));
    const auto record = FlashRecord::parse(camera.flash(FlashRecord::kCamIdAddress, 64));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->id(), "new-id");
}

}  // namespace
}  // namespace vrs::sim::test
