// The USB link through the real libusb: open by recorded path, identity, and what
// happens when the camera goes away, falls silent, stalls or answers badly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "VRSUsb.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Drives VRSUsb against cameras on a virtual bus and checks which device opens, what identity it
// reports, and how calls end when the camera is gone, silent, stalled or answers with odd lengths
// or random bytes. The listing tests build their own rig and call GetCamerasCount before
// OpenDevice, since an index refers to the paths recorded by the last listing. The link tests
// start from a fixture with one camera already listed and open. Faults are set on the camera
// model, after which ordinary calls are checked for both their result and what they leave in the
// outputs.
struct Identity {
    unsigned pid = 0, vid = 0;
    std::string name, path, serial;
    bool usb3 = false;
};

// Uses EXPECT throughout, so one failed query is reported and the others still run.
Identity identify(VRSUsb& usb) {
    Identity id;
    char text[256] = {};
    EXPECT_TRUE(usb.GetPidVid(&id.pid, &id.vid));
    EXPECT_TRUE(usb.GetDeviceName(text, sizeof text));
    id.name = text;
    // Without this, a path call that wrote nothing would leave the name behind and pass it off as
    // the path.
    std::memset(text, 0, sizeof text);
    EXPECT_TRUE(usb.GetDevicePath(text, sizeof text));
    id.path = text;
    char sn[64] = {};
    EXPECT_TRUE(usb.Fx3SnGet(sn));
    id.serial = sn;
    id.usb3 = usb.GetUsbSpeed();
    return id;
}

TEST(UsbListing, TwoCamerasOfOneModelOpenTheirOwnDevice) {
    VirtualRig rig(false);
    rig.plug({.productId = 0x5854, .serial = "SN-FIRST"});
    // The speed differs as well as the serial, which gives the test a second property to pair
    // objects with cameras.
    rig.plug({.productId = 0x5854, .serial = "SN-SECOND", .usb3 = false});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 2);

    VRSUsb a, b;
    ASSERT_TRUE(a.OpenDevice(0));
    ASSERT_TRUE(b.OpenDevice(1));
    const Identity ia = identify(a), ib = identify(b);
    for (const Identity* id : {&ia, &ib}) {
        EXPECT_EQ(id->vid, 0xA0A0u);
        EXPECT_EQ(id->pid, 0x5854u);
        EXPECT_EQ(id->name, "Fennic-C PRO");
    }
    // Each object must report the path recorded under the index it was opened with, which shows
    // that neither took the other's device.
    EXPECT_EQ(ia.path, VRSUsb::ConnectedCamerasPathArray[0]);
    EXPECT_EQ(ib.path, VRSUsb::ConnectedCamerasPathArray[1]);
    EXPECT_NE(ia.path, ib.path);
    // Listing order follows the bus, so match serials by speed.
    const Identity& fast = ia.usb3 ? ia : ib;
    // If both objects reported the same speed, the two references would still name different
    // objects and one of the two speed checks below would fail.
    const Identity& slow = ia.usb3 ? ib : ia;
    EXPECT_TRUE(fast.usb3);
    EXPECT_FALSE(slow.usb3);
    EXPECT_EQ(fast.serial, "SN-FIRST");
    EXPECT_EQ(slow.serial, "SN-SECOND");

    EXPECT_TRUE(a.OpenDevice(0)) << "opening an open device is a no-op";
    a.CloseDevice();
    b.CloseDevice();
    unsigned pid = 0, vid = 0;
    EXPECT_FALSE(a.GetPidVid(&pid, &vid));
}

TEST(UsbListing, NameFallsBackToTheModelTable) {
    VirtualRig rig(false);
    // With no product string to read from the device, the name has to come from the product id.
    rig.plug({.productId = 0x6620, .productString = false});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSUsb usb;
    ASSERT_TRUE(usb.OpenDevice(0));
    char name[64];
    // The fill holds no zero byte, so the comparison below finds an end only if the call writes
    // the terminator itself.
    std::memset(name, 'x', sizeof name);
    ASSERT_TRUE(usb.GetDeviceName(name, sizeof name));
    EXPECT_STREQ(name, "Brel-C II");
    // Five bytes hold four characters and the terminator, so "Brel-C II" is cut to "Brel" and the
    // call still succeeds.
    char tiny[5];
    ASSERT_TRUE(usb.GetDeviceName(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "Brel");
}

TEST(UsbListing, ClosedObjectSendsNothing) {
    VirtualRig rig(false);
    RigCamera& cam = rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    VRSUsb usb;
    uint8_t b = 0;
    char text[64];
    unsigned pid, vid;
    // The camera is listed but the object was never opened, so each call has to be refused.
    EXPECT_FALSE(usb.UsbCmd(0xA2, 0, 0, true, &b, 1));
    EXPECT_FALSE(usb.Fx3FwVerGet(&b));
    EXPECT_FALSE(usb.FpgaExpTimeSet(10));
    EXPECT_FALSE(usb.GetDeviceName(text, sizeof text));
    EXPECT_FALSE(usb.GetDevicePath(text, sizeof text));
    EXPECT_FALSE(usb.GetPidVid(&pid, &vid));
    EXPECT_FALSE(usb.GetUsbSpeed());
    EXPECT_FALSE(usb.UsbDeviceReset());
    EXPECT_FALSE(usb.IsDeviceConnected());
    // The model records the requests it receives; an empty record shows that the refusals above
    // came from the host side.
    EXPECT_TRUE(cam.model->traffic().empty());
    // Only index 0 is listed, so a negative index, a large one and the next free one must all
    // fail.
    EXPECT_FALSE(usb.OpenDevice(-1));
    EXPECT_FALSE(usb.OpenDevice(16));
    EXPECT_FALSE(usb.OpenDevice(1)) << "no camera listed there";
}

TEST(UsbListing, MovedCameraNoLongerOpensUntilListedAgain) {
    VirtualRig rig(false);
    RigCamera& cam = rig.plug({.productId = 0x5854, .serial = "MOVER"});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    rig.unplug(cam);
    rig.plug({.productId = 0x5854, .serial = "MOVER"});
    VRSUsb usb;
    // Model and serial are the same as before, yet the open fails: the recorded path decides, and
    // only a new listing replaces it.
    EXPECT_FALSE(usb.OpenDevice(0));
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    EXPECT_TRUE(usb.OpenDevice(0));
}

class UsbLink : public OpenLink {};

TEST_F(UsbLink, UnpluggedCameraIsNotConnected) {
    EXPECT_TRUE(usb.IsDeviceConnected());
    // The handle is still open here, so the query, the request and the close below all run on a
    // device that has left the bus.
    rig.unplug(*cam);
    EXPECT_FALSE(usb.IsDeviceConnected());
    uint8_t v;
    EXPECT_FALSE(usb.Fx3FwVerGet(&v));
    usb.CloseDevice();
}

TEST_F(UsbLink, SilentCameraTimesOutAndTheLinkRecovers) {
    cam->model->setSilent(true);
    uint8_t v = 0x77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(usb.Fx3FwVerGet(&v));
    // The request waits out the control time-out rather than failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(v, 0x77) << "a failed read leaves the output alone";
    // The camera is still plugged in; a device that does not answer counts as not connected.
    EXPECT_FALSE(usb.IsDeviceConnected());
    cam->model->setSilent(false);
    // The same handle works again without a reopen, so a time-out must not close or spoil it.
    EXPECT_TRUE(usb.Fx3FwVerGet(&v));
    EXPECT_TRUE(usb.IsDeviceConnected());
}

TEST_F(UsbLink, StalledRequestFailsCleanly) {
    cam->model->stall(0xC1);
    EXPECT_FALSE(usb.FpgaExpTimeSet(1000));
    // The hold is released even though the payload failed.
    const auto t = cam->model->traffic();
    // One call makes three requests: hold, payload, release. This is an ASSERT because t[2] is
    // read next.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].setup.wIndex, 1);
    EXPECT_EQ(t[2].setup.wValue, 0);
    EXPECT_FALSE(cam->model->fpgaUpdateHeld());
    cam->model->stall(0xC1, false);
    EXPECT_TRUE(usb.FpgaExpTimeSet(1000));

    uint8_t ver[5];
    uint32_t build = 9;
    cam->model->stall(0xC2);
    // Starting from 9 makes a zero afterwards proof that the failed call wrote it.
    ver[0] = ver[1] = 9;
    EXPECT_FALSE(usb.FpgaFwVerGet(&ver[1], &build, &ver[0]));
    EXPECT_EQ(ver[0], 0) << "version outputs are zeroed after a failed read";
    EXPECT_EQ(ver[1], 0);
    EXPECT_EQ(build, 0u);
    uint8_t sta = 9;
    EXPECT_FALSE(usb.FpgaStaGet(&sta));
    EXPECT_EQ(sta, 0);
    int16_t r = 5, g = 5, b = 5;
    EXPECT_FALSE(usb.FpgaWBGet(&r, &g, &b));
    // Unlike the version and status outputs, these keep their 5 + 5 + 5 when the read fails.
    EXPECT_EQ(r + g + b, 15) << "decoded outputs stay untouched";
}

// A buffer of N elements followed by a guard that no read may touch.
template <typename T, size_t N>
struct Guarded {
    static constexpr uint8_t kMark = 0xC5;
    // Marks data and guard alike, which is fine only for plain integer element types.
    Guarded() { std::memset(this, kMark, sizeof *this); }
    bool intact() const {
        return std::all_of(std::begin(guard), std::end(guard), [](uint8_t b) { return b == kMark; });
    }
    T data[N];
    uint8_t guard[64];
};

// Short, padded and random replies: every read keeps within the buffer its
// contract names (guards after each, and the sanitizer build checks the bounds)
// and short replies still count as success.
TEST_F(UsbLink, BadRepliesStayInBounds) {
    const uint8_t codes[] = {0xA2, 0xA3, 0xA4, 0xA7, 0xA8, 0xB2, 0xC2, 0xD1, 0xD3};
    // The buffers are local to the lambda, so every run starts with fresh guard marks.
    auto readAll = [&] {
        Guarded<uint8_t, 1> fw, st4, flashSta, sub, ver;
        Guarded<char, 20> sn;
        Guarded<uint8_t, 8> sta;
        Guarded<int16_t, 8> temps;
        Guarded<uint16_t, 4> words;
        Guarded<uint8_t, 64> bytes, page;
        Guarded<uint16_t, 1> power;
        Guarded<uint32_t, 1> build;
        int16_t r = 0, g = 0, bl = 0;
        // The calls run in the listed order while this array is initialised, so all of them are
        // over before the guards are inspected.
        const struct {
            const char* name;
            bool ok;
        } results[] = {
            {"Fx3FwVerGet", usb.Fx3FwVerGet(fw.data)},
            {"Fx3SnGet", usb.Fx3SnGet(sn.data)},
            {"Fx3StaGet", usb.Fx3StaGet(sta.data)},
            {"Fx3St4Get", usb.Fx3St4Get(st4.data)},
            {"Fx3TempGet", usb.Fx3TempGet(temps.data, 16)},
            {"Fx3ImgSenRead words", usb.Fx3ImgSenRead(0x3000, words.data, uint16_t(4))},
            {"Fx3ImgSenRead bytes", usb.Fx3ImgSenRead(0x3000, bytes.data, uint16_t(64))},
            {"FpgaWBGet", usb.FpgaWBGet(&r, &g, &bl)},
            {"FpgaCoolGet", usb.FpgaCoolGet(power.data)},
            {"FpgaFwVerGet", usb.FpgaFwVerGet(sub.data, build.data, ver.data)},
            {"Fx3FlashPageRead", usb.Fx3FlashPageRead(0x430, page.data, 64)},
            {"Fx3FlashStaRead", usb.Fx3FlashStaRead(flashSta.data)},
        };
        // Run only for what it does to memory; its result is not checked.
        usb.FpgaloadGetSta();
        for (const auto& result : results) EXPECT_TRUE(result.ok) << result.name;
        const bool guards[] = {fw.intact(),    st4.intact(),   flashSta.intact(), sub.intact(),
                               ver.intact(),   sn.intact(),    sta.intact(),      temps.intact(),
                               words.intact(), bytes.intact(), page.intact(),     power.intact(),
                               build.intact()};
        // The number is the position in the array above: 0 is fw, 12 is build.
        for (size_t i = 0; i < std::size(guards); ++i) EXPECT_TRUE(guards[i]) << "guard " << i << " touched";
    };
    // 0 is an empty reply, 1 and 3 cut multi-byte values in the middle, and 4096 exceeds every
    // buffer in readAll.
    for (size_t length : {size_t(0), size_t(1), size_t(3), size_t(4096)}) {
        for (uint8_t c : codes) cam->model->setReplyLength(c, length);
        SCOPED_TRACE(length);
        readAll();
    }
    for (uint8_t c : codes) {
        // Lifts the forced length, so that random content is tried apart from wrong lengths.
        cam->model->setReplyLength(c, std::nullopt);
        cam->model->setGarbage(c, true);
    }
    readAll();
    // A negative length or a missing buffer is refused before it reaches libusb.
    uint8_t b = 0;
    EXPECT_FALSE(usb.UsbCmd(0xA2, 0, 0, true, &b, -1));
    EXPECT_FALSE(usb.UsbCmd(0xA2, 0, 0, true, nullptr, 1));
}

TEST_F(UsbLink, ResetKeepsTheHandle) {
    EXPECT_TRUE(usb.UsbDeviceReset());
    // The reset reached the device exactly once, and the read below uses the handle opened before
    // it.
    EXPECT_EQ(cam->model->resets(), 1u);
    uint8_t v;
    EXPECT_TRUE(usb.Fx3FwVerGet(&v));
}

}  // namespace
}  // namespace vrs::test
