// Flash records and images on the virtual camera's NOR flash: alignment, limits,
// erase and program counts, read-back, record checks and result codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <set>
#include <string>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// The number a flash result is reported with.
int code(FlashResult result) {
    return int(result);
}

// Cases drive `usb` and then look at the other end through `cam->model`, at its request log and
// flash contents, so a result code is checked against what reached the camera.
class FlashRecords : public OpenLink {
  protected:
    // Counts over the whole log, so a case that needs its own figures clears the traffic first. A
    // negative value matches any wValue.
    size_t count(uint8_t request, int value = -1) const {
        size_t n = 0;
        for (const auto& r : cam->model->traffic())
            if (r.setup.bRequest == request && (value < 0 || r.setup.wValue == value)) ++n;
        return n;
    }
    // Byte i is i * 31 + 7 modulo 256. As 31 is odd, no two bytes within 256 are equal, so data
    // shifted by a few bytes cannot compare equal.
    std::vector<uint8_t> pattern(size_t n) const {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + 7);
        return v;
    }
    // A temporary file that goes with the test.
    std::string file(size_t size) {
        // mkstemp replaces the X's in place, so the name has to be a writable array rather than a
        // pointer to a literal.
        char name[] = "/tmp/vrs-flash-XXXXXX";
        const int fd = mkstemp(name);
        const auto bytes = pattern(size);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        files.push_back(name);
        return name;
    }
    // Runs after a failed ASSERT too, so a case that returns early still removes its files.
    void TearDown() override {
        for (const auto& f : files) unlink(f.c_str());
    }
    std::vector<std::string> files;
};

TEST_F(FlashRecords, MisalignedAreasAreRefusedWithoutTraffic) {
    uint8_t data[16] = {};
    // 0x1000 is a multiple of 4096 but not of 65536, so it is refused as a block address; 0x41100
    // lies 256 bytes past a 4096 boundary.
    EXPECT_EQ(code(usb.FlashBlockDown(0x1000, data, 16, nullptr)), 1);
    EXPECT_EQ(code(usb.FlashSectorDown(0x41100, data, 16, nullptr)), 1);
    EXPECT_TRUE(cam->model->traffic().empty());
}

TEST_F(FlashRecords, BlockDownErasesWhatItCoversAndProgramsInPieces) {
    const struct {
        uint32_t len;
        // One byte over 65536 costs a second erase and a seventeenth piece: 65536 / 4096 = 16,
        // plus one piece for the remaining byte.
        size_t blocks, pieces;
    } cases[] = {{65536, 1, 16}, {65537, 2, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        const auto data = pattern(c.len);
        cam->model->clearTraffic();
        uint8_t progress = 0;
        ASSERT_EQ(code(usb.FlashBlockDown(0x60000, data.data(), c.len, &progress)), 0);
        EXPECT_EQ(progress, 100);
        // Only erases with wValue 0 count here, while programming requests count whatever their
        // wValue.
        EXPECT_EQ(count(0xD2, 0), c.blocks);
        EXPECT_EQ(count(0xD0), c.pieces);
        EXPECT_EQ(cam->model->flash(0x60000, c.len), data);
        const auto t = cam->model->traffic();
        auto last =
            std::find_if(t.rbegin(), t.rend(), [](const auto& r) { return r.setup.bRequest == 0xD0; });
        // The last piece carries just the remainder: 65537 % 4096 = 1. A remainder of 0 means the
        // last piece was a full 4096.
        EXPECT_EQ(last->setup.wLength, c.len % 4096 ? c.len % 4096 : 4096);
    }
}

TEST_F(FlashRecords, ImageSizeLimits) {
    uint8_t progress = 0;
    EXPECT_EQ(code(usb.FlashFx3FwWrite(file(262145).c_str(), &progress)), 2);
    // The 256 bytes left free ahead of the image come off the 0x280000 limit, so this is one byte
    // too many.
    EXPECT_EQ(code(usb.FlashFpgaFwWrite(file(0x280000 - 256 + 1).c_str(), &progress)), 2);
    EXPECT_EQ(code(usb.FlashFx3FwWrite("/nonexistent/fx3.img", &progress)), 7);
    // An empty file gives the same result as a missing one.
    EXPECT_EQ(code(usb.FlashFpgaFwWrite(file(0).c_str(), &progress)), 7);
    // All four refusals come before anything is erased or programmed.
    EXPECT_EQ(count(0xD0) + count(0xD2), 0u);

    // Exactly 256 KiB is still accepted.
    const std::string fx3 = file(262144);
    ASSERT_EQ(code(usb.FlashFx3FwWrite(fx3.c_str(), &progress)), 0);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(cam->model->flash(0, 262144), pattern(262144));
}

TEST_F(FlashRecords, FpgaImageLandsAfterItsLeadWithARecord) {
    ASSERT_EQ(code(usb.FlashFpgaFwWrite(file(5000).c_str(), nullptr)), 0);
    // The lead reads as erased flash; the image starts 0x100 further on.
    EXPECT_EQ(cam->model->flash(0x180000, 256), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(cam->model->flash(0x180100, 5000), pattern(5000));
    const auto rec = cam->model->flash(0x41000, 64);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.data()), "FPGA:");
    EXPECT_EQ(rec[8] | rec[9] << 8 | rec[10] << 16, 0x180000);
    // Numbers in the record are little-endian. The length includes the lead: 5000 + 256 = 5256,
    // stored as 0x88, 0x14.
    EXPECT_EQ(rec[12] | rec[13] << 8, 5256);
}

TEST_F(FlashRecords, CustomIdRoundTrip) {
    EXPECT_EQ(code(usb.FlashCamIdWrite("0123456789012345678901234567890123456789X", 41)), 2);
    ASSERT_EQ(code(usb.FlashCamIdWrite("TelescopeA", 10)), 0);
    char id[16];
    // Goes in as the buffer's capacity and comes back as the length of the ID.
    uint8_t len = 16;
    ASSERT_TRUE(usb.FlashCamIdRead(id, len));
    EXPECT_EQ(len, 10);
    EXPECT_EQ(std::string(id, len), "TelescopeA");
    // A short buffer gets the start of the ID and the read still succeeds, unlike the dead pixel
    // table below.
    len = 4;
    ASSERT_TRUE(usb.FlashCamIdRead(id, len));
    EXPECT_EQ(std::string(id, len), "Tele");
}

TEST_F(FlashRecords, DeadPixelTableRoundTripAndCapacity) {
    const auto table = pattern(10000);
    uint8_t progress = 0;
    ASSERT_EQ(code(usb.FlashHpcWrite(table.data(), uint32_t(table.size()), &progress)), 0);
    uint32_t addr = 0, len = 0, sum = 0;
    ASSERT_TRUE(usb.FlashHpcInfoRead(&addr, &len, &sum));
    EXPECT_EQ(addr, 0x60000u);
    EXPECT_EQ(len, 10000u);
    // The recorded sum is the plain sum of the table's bytes.
    EXPECT_EQ(sum, std::accumulate(table.begin(), table.end(), 0u));

    std::vector<uint8_t> back(10000, 0);
    // One byte short of the table: the read fails as a whole instead of truncating.
    uint32_t capacity = 9999;
    EXPECT_FALSE(usb.FlashHpcRead(back.data(), &capacity));
    EXPECT_EQ(back, std::vector<uint8_t>(10000, 0)) << "nothing copied";
    capacity = 10000;
    ASSERT_TRUE(usb.FlashHpcRead(back.data(), &capacity));
    EXPECT_EQ(back, table);
    // 0xA0001 is one byte over 640 KiB. The table holds only 10000 bytes, so this relies on the
    // length being refused before the data is read.
    EXPECT_EQ(code(usb.FlashHpcWrite(table.data(), 0xA0001, nullptr)), 2);
}

TEST_F(FlashRecords, CameraInformationRoundTrip) {
    const std::string info = "sensor=IMX585;build=42";
    ASSERT_EQ(code(usb.FlashCamInfoWrite(info.data(), uint16_t(info.size()))), 0);
    char back[64] = {};
    uint16_t len = sizeof back;
    ASSERT_EQ(code(usb.FlashCamInfoRead(back, len)), 0);
    EXPECT_EQ(std::string(back, len), info);
    EXPECT_EQ(code(usb.FlashCamInfoWrite(back, 2049)), 2);
}

// A record whose checksum is off by one is rejected by every reader.
TEST_F(FlashRecords, DamagedRecordsAreRejected) {
    const auto table = pattern(300);
    ASSERT_EQ(code(usb.FlashHpcWrite(table.data(), 300, nullptr)), 0);
    ASSERT_EQ(code(usb.FlashCamIdWrite("ScopeA", 6)), 0);
    ASSERT_EQ(code(usb.FlashCamInfoWrite("info", 4)), 0);
    for (uint32_t record : {0x42000u, 0x43000u, 0x40000u}) {
        auto bytes = cam->model->flash(record, 64);
        bytes[20] = uint8_t(bytes[20] + 1);
        // Written straight into the model's flash, past the SDK, which would otherwise write a
        // matching record.
        cam->model->writeFlash(record, bytes);
    }
    uint32_t a, l, s;
    EXPECT_FALSE(usb.FlashHpcInfoRead(&a, &l, &s));
    std::vector<uint8_t> back(300);
    uint32_t capacity = 300;
    EXPECT_FALSE(usb.FlashHpcRead(back.data(), &capacity));
    char id[16];
    uint8_t idLen = 16;
    EXPECT_FALSE(usb.FlashCamIdRead(id, idLen));
    char info[16];
    uint16_t infoLen = 16;
    // This reader reports a code instead of false, the same 6 that a garbled read-back gives a
    // write.
    EXPECT_EQ(code(usb.FlashCamInfoRead(info, infoLen)), 6);
}

TEST_F(FlashRecords, FailedRequestsGiveTheirCodes) {
    const auto data = pattern(100);
    const struct {
        uint8_t request;
        bool garbage;
        int code;
    } cases[] = {{0xD2, false, 5}, {0xD0, false, 3}, {0xD1, false, 4}, {0xD1, true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.request));
        if (c.garbage)
            cam->model->setGarbage(c.request, true);
        else
            cam->model->stall(c.request);
        EXPECT_EQ(code(usb.FlashHpcWrite(data.data(), 100, nullptr)), c.code);
        // Both faults are lifted before the next case; an erase left stalled would end the later
        // writes before they reach their own fault.
        cam->model->stall(c.request, false);
        cam->model->setGarbage(c.request, false);
    }
}

TEST_F(FlashRecords, FactoryInformationReadsBack) {
    char info[256] = {};
    uint16_t len = sizeof info;
    ASSERT_EQ(code(usb.FlashCamInfoRead(info, len)), 0);
    EXPECT_EQ(std::string(info, len), cam->model->cameraInformation());
    // rfind from position 0 can only match at the start, so this is a prefix test and leaves the
    // serial number open.
    EXPECT_EQ(std::string(info, len).rfind("model=Fennic-C PRO;pid=0x5854;serial=", 0), 0u);
}

// Every result a write can come to is told apart in the log.
TEST(FlashResultNames, EveryResultHasItsOwnName) {
    std::set<std::string> names;
    for (int c = 0; c <= 7; ++c) {
        const std::string name = FlashResultName(FlashResult(c));
        EXPECT_NE(name, FlashResultName(FlashResult(8))) << c << " named as unknown";
        // insert reports false in `second` when an earlier code already had the name.
        EXPECT_TRUE(names.insert(name).second) << c << " shares its name";
    }
}

TEST(FlashIdentity, CustomIdShowsInTheListing) {
    VirtualRig rig;
    rig.plug({.productId = 0x6620, .customId = "ScopeA"});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    _VRSCameraProperties p;
    ASSERT_EQ(VRSGetCameraProperties(0, &p), VRS_OK);
    EXPECT_STREQ(p.modelName, "Brel-C II [ScopeA]");
    // Compares the first six bytes only, without relying on a terminator in the field.
    EXPECT_EQ(std::string(p.userCustomID, 6), "ScopeA");
}

}  // namespace
}  // namespace vrs::test
