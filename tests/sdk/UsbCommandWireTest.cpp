// Every device command on the virtual camera's wire: request, wValue, wIndex and
// data bytes, the update hold around multi-byte FPGA writes and the shadows.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "VRSUsb.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

using Bytes = std::vector<uint8_t>;

// One expected control transfer. The state of data picks the check: a vector, even an empty one,
// means an OUT transfer whose bytes and wLength must match, while nullopt means an IN transfer
// where only inLength is compared.
struct Wire {
    uint8_t type;  // bmRequestType
    uint8_t request;
    uint16_t value;
    uint16_t index;
    std::optional<Bytes> data;  // OUT payload; for IN only wLength is checked
    uint16_t inLength = 0;
};

// 0x40 is a vendor request to the device. Leaving out the payload still stores an empty vector,
// not nullopt, so a command without a data stage is checked for wLength 0.
Wire out(uint8_t req, uint16_t value, uint16_t index, Bytes data = {}) {
    return {0x40, req, value, index, std::move(data)};
}
// 0xC0 here is the request type, a vendor read from the device. The same number in fpga() is a
// request code. wValue is expected to be zero for reads.
Wire in(uint8_t req, uint16_t index, uint16_t length) {
    return {0xC0, req, 0, index, std::nullopt, length};
}
// A single register write has no data stage: the byte travels in wValue and the register number in
// wIndex.
Wire fpga(uint16_t reg, uint8_t value) {
    return out(0xC0, value, reg);
}
// A multi-byte register write is bracketed by writes of 1 and 0 to register 1. The device stages
// the payload in between, so a value spread over several registers changes as a whole. The order
// matters, since the test compares the transfers one by one.
std::vector<Wire> held(uint16_t reg, Bytes payload) {
    return {fpga(1, 1), out(0xC1, 0, reg, payload), fpga(1, 0)};
}

// One command and the exact traffic it must cause. An empty wire with result false means the
// arguments are refused before anything reaches the camera.
struct Case {
    const char* name;
    std::function<bool(VRSUsb&)> run;
    std::vector<Wire> wire;
    bool result = true;
};

// The table is built anew on each call, and its lambdas capture nothing: each works only on the
// link passed to it, so the cases do not depend on each other's order.
std::vector<Case> cases() {
    return {
        {"CamStart", [](VRSUsb& u) { return u.Fx3CamStart(); }, {out(0xA0, 1, 0)}},
        {"CamStop", [](VRSUsb& u) { return u.Fx3CamStop(); }, {out(0xA0, 0, 0)}},
        {"FwVer",
         [](VRSUsb& u) {
             uint8_t v;
             // Only the request is under test here, so the value read back is not looked at.
             return u.Fx3FwVerGet(&v);
         },
         {in(0xA2, 0, 1)}},
        {"Serial",
         [](VRSUsb& u) {
             char s[64];
             return u.Fx3SnGet(s);
         },
         {in(0xA3, 0, 20)}},
        {"Status",
         [](VRSUsb& u) {
             uint8_t s[8];
             return u.Fx3StaGet(s);
         },
         {in(0xA4, 0, 8)}},
        {"St4Set", [](VRSUsb& u) { return u.Fx3St4Set(2, true); }, {out(0xA6, 1, 2)}},
        {"St4SetOff", [](VRSUsb& u) { return u.Fx3St4Set(4, false); }, {out(0xA6, 0, 4)}},
        {"St4SetRefused", [](VRSUsb& u) { return u.Fx3St4Set(5, true); }, {}, false},
        {"St4Get",
         [](VRSUsb& u) {
             uint8_t m;
             return u.Fx3St4Get(&m);
         },
         {in(0xA7, 0, 1)}},
        {"TempGet",
         [](VRSUsb& u) {
             int16_t t[8];
             // The count is in bytes, 16 for eight int16_t values. The sensor word calls below
             // count words instead.
             return u.Fx3TempGet(t, 16);
         },
         {in(0xA8, 0, 16)}},
        {"TargetTemp", [](VRSUsb& u) { return u.Fx3TargetTempSet(-10); }, {out(0xA9, 0xFFF6, 0)}},
        {"CoolEnable", [](VRSUsb& u) { return u.Fx3CoolEnable(true); }, {out(0xAA, 1, 0)}},
        {"DevReset", [](VRSUsb& u) { return u.Fx3DevRst(); }, {out(0xE0, 0, 0)}},
        {"SenWrite",
         [](VRSUsb& u) { return u.Fx3ImgSenWrite(0x3000, uint16_t(0x1234)); },
         {out(0xB0, 0x1234, 0x3000)}},
        {"SenWriteBytes",
         [](VRSUsb& u) {
             uint8_t d[] = {1, 2, 3};
             // The cast and the pointer type select the byte overload, so 3 means three bytes on
             // the wire.
             return u.Fx3ImgSenWrite(0x3010, d, uint16_t(3));
         },
         {out(0xB1, 0, 0x3010, {1, 2, 3})}},
        {"SenWriteWords",
         [](VRSUsb& u) {
             uint16_t d[] = {0x1234, 0xABCD};
             // This overload counts words: 2 words become 4 bytes, low byte first, so 0x1234 is
             // sent as 0x34, 0x12.
             return u.Fx3ImgSenWrite(0x3020, d, uint16_t(2));
         },
         {out(0xB1, 0, 0x3020, {0x34, 0x12, 0xCD, 0xAB})}},
        {"SenRead",
         [](VRSUsb& u) {
             uint8_t b[4];
             return u.Fx3ImgSenRead(0x3000, b, uint16_t(4));
         },
         {in(0xB2, 0x3000, 4)}},
        {"SenReadWords",
         [](VRSUsb& u) {
             uint16_t w[3];
             // Three words are asked for, so wLength must be 6.
             return u.Fx3ImgSenRead(0x3000, w, uint16_t(3));
         },
         {in(0xB2, 0x3000, 6)}},
        {"SenProtected",
         [](VRSUsb& u) { return u.Fx3ImgSenCrypWrite(0x3000, 7); },
         {out(0xB3, 7, uint16_t(0x3000 - 0x3A5C))}},
        {"FpgaWrite", [](VRSUsb& u) { return u.Fx3FpgaWrite(5, uint8_t(9)); }, {fpga(5, 9)}},
        {"FpgaRead",
         [](VRSUsb& u) {
             uint8_t b[5];
             return u.Fx3FpgaRead(43, b, 5);
         },
         {in(0xC2, 43, 5)}},
        {"FlashRead",
         [](VRSUsb& u) {
             uint8_t b[64];
             return u.Fx3FlashPageRead(0x430, b, 64);
         },
         {in(0xD1, 0x430, 64)}},
        {"FpgaReset", [](VRSUsb& u) { return u.FpgaReset(); }, {fpga(0, 1)}},
        {"SenResetOn", [](VRSUsb& u) { return u.FpgaSenReset(true); }, {fpga(0, 4)}},
        {"SenResetOff", [](VRSUsb& u) { return u.FpgaSenReset(false); }, {fpga(0, 0)}},
        {"FpgaStart", [](VRSUsb& u) { return u.FpgaStart(); }, {fpga(0, 0x10)}},
        {"FpgaStop", [](VRSUsb& u) { return u.FpgaStop(); }, {fpga(0, 0)}},
        {"ExpModeOff", [](VRSUsb& u) { return u.FpgaExpModeSet(false, true); }, {fpga(3, 0)}},
        {"ExpModeFpga", [](VRSUsb& u) { return u.FpgaExpModeSet(true, false); }, {fpga(3, 1)}},
        {"ExpModeShutter", [](VRSUsb& u) { return u.FpgaExpModeSet(true, true); }, {fpga(3, 3)}},
        {"ExpTime0", [](VRSUsb& u) { return u.FpgaExpTimeSet(0); }, held(32, {0, 0, 0, 0})},
        {"ExpTime1s", [](VRSUsb& u) { return u.FpgaExpTimeSet(1000000); },
         held(32, {0x5A, 0x62, 0x02, 0x00})},
        {"WbSet", [](VRSUsb& u) { return u.FpgaWBSet(0, 1200, -1200); },
         held(26, {0x00, 0x40, 0xC9, 0xFE, 0x13, 0x10})},
        {"WbMode", [](VRSUsb& u) { return u.FpgaWBModeSet(true, true, 5); }, {fpga(25, 0x13)}},
        {"CoolFull", [](VRSUsb& u) { return u.FpgaCoolSet(1000); }, {fpga(37, 255)}},
        {"CoolOver", [](VRSUsb& u) { return u.FpgaCoolSet(1001); }, {fpga(37, 255)}},
        {"Cool10pc", [](VRSUsb& u) { return u.FpgaCoolSet(100); }, {fpga(37, 80)}},
        {"CoolTenth", [](VRSUsb& u) { return u.FpgaCoolSet(1); }, {fpga(37, 8)}},
        {"CoolOff", [](VRSUsb& u) { return u.FpgaCoolSet(0); }, {fpga(37, 0)}},
        {"Warm10pc", [](VRSUsb& u) { return u.FpgaWarmSet(100); }, {fpga(38, 80)}},
        {"FanHalf", [](VRSUsb& u) { return u.FpgaFanSet(50); }, {fpga(39, 127)}},
        {"FanOver", [](VRSUsb& u) { return u.FpgaFanSet(200); }, {fpga(39, 255)}},
        {"GpifBwFloor", [](VRSUsb& u) { return u.FpgaGpifBwSet(3); }, held(40, {7, 0})},
        {"GpifPause", [](VRSUsb& u) { return u.FpgaGpifPause(true); }, {fpga(36, 1)}},
        {"Crop", [](VRSUsb& u) { return u.FpgaImgCropSet(0x10, 0x20); }, held(8, {0x10, 0, 0x20, 0})},
        {"SenDrv", [](VRSUsb& u) { return u.FpgaSenDrvSet(0x1234, 0x56789A); },
         held(20, {0x34, 0x12, 0x9A, 0x78, 0x56})},
        {"SenDrvLineTooLong", [](VRSUsb& u) { return u.FpgaSenDrvSet(0x10000, 1); }, {}, false},
        {"SenDrvTooManyLines", [](VRSUsb& u) { return u.FpgaSenDrvSet(1, 0x1000000); }, {}, false},
        {"HdrGain", [](VRSUsb& u) { return u.FpgaHdrGianSet(0x1234); }, held(50, {0x34, 0x12})},
        {"HdrLimH", [](VRSUsb& u) { return u.FpgaHdrLimHSet(0x0FFF); }, held(52, {0xFF, 0x0F})},
        {"HdrOffset", [](VRSUsb& u) { return u.FpgaHdrOffSetSet(2); }, held(54, {2, 0})},
        {"Reload", [](VRSUsb& u) { return u.FpgaloadStart(); }, {fpga(7, 1)}},
        {"ImgSize", [](VRSUsb& u) { return u.FpgaImgSizeSet(1000, 800, true, 3, false, 1, false); },
         [] {
             // The lambda is called on the spot because an initializer list cannot splice in the
             // three transfers that held() returns. The mode registers 2, 4 and 56 are expected
             // before the size.
             std::vector<Wire> w{fpga(2, 0x83), fpga(4, 0x01), fpga(56, 0)};
             // The payload is width, height and a 32-bit word count, low byte first: 1000 is
             // 0x03E8, 800 is 0x0320, and 1000 * 800 / 8 = 100000 is 0x000186A0.
             for (auto& h : held(12, {0xE8, 0x03, 0x20, 0x03, 0xA0, 0x86, 0x01, 0x00})) w.push_back(h);
             return w;
         }()},
        {"ImgSizeHdrColourBin", [](VRSUsb& u) { return u.FpgaImgSizeSet(64, 32, false, 5, true, 0, true); },
         [] {
             std::vector<Wire> w{fpga(2, 0x05), fpga(4, 0x80), fpga(56, 1)};
             for (auto& h : held(12, {64, 0, 32, 0, 0, 1, 0, 0})) w.push_back(h);  // 64*32/8 = 256 words
             return w;
         }()},
        {"BinOutModeSurvivesImgSize",
         [](VRSUsb& u) {
             // The second call passes no binning output flag, so the 0x10 it writes to register 4
             // can only come from the shadow left by the first call. The && also means a failed
             // first call cuts the traffic short.
             return u.FpgaBinOutModeSet(true) && u.FpgaImgSizeSet(8, 8, false, 0, false, 0, false);
         },
         [] {
             // Register 4 is written twice with 0x10. Without the shadow the second write would be
             // 0 and would undo the mode.
             std::vector<Wire> w{fpga(4, 0x10), fpga(2, 0), fpga(4, 0x10), fpga(56, 0)};
             // 8 * 8 / 4 = 16 words here, against a divisor of 8 in the two size cases above.
             for (auto& h : held(12, {8, 0, 8, 0, 16, 0, 0, 0})) w.push_back(h);
             return w;
         }()},
        {"ExpCtrlShadow",
         [](VRSUsb& u) {
             // Register 6 collects bits 1, 2 and 4 from call to call. The reconnect bit 8 is sent
             // with them but does not stay: after 0xF, releasing the drive stop gives 5, not 0xD.
             // The last call writes 0 rather than 4, because FpgaExpCtrlStart replaces the whole
             // register.
             return u.FpgaExpCtrlStart(true) && u.FpgaDrvStop(true) && u.FpgaSenLowPower(true) &&
                    u.FpgaSenReCon() && u.FpgaSenReCon() && u.FpgaDrvStop(false) && u.FpgaExpCtrlStart(false);
         },
         {fpga(6, 1), fpga(6, 3), fpga(6, 7), fpga(6, 0xF), fpga(6, 0xF), fpga(6, 5), fpga(6, 0)}},
        {"ExpCtrlStartClearsBits",
         [](VRSUsb& u) { return u.FpgaSenLowPower(true) && u.FpgaExpCtrlStart(true); },
         {fpga(6, 4), fpga(6, 1)}},
        {"ResetClearsShadows",
         [](VRSUsb& u) {
             // After the reset, the reconnect must write 8 alone. A drive-stop bit surviving in
             // the shadow would make it 0xA.
             return u.FpgaBinOutModeSet(true) && u.FpgaDrvStop(true) && u.FpgaReset() && u.FpgaSenReCon();
         },
         {fpga(4, 0x10), fpga(6, 2), fpga(0, 1), fpga(6, 8)}},
    };
}

// The fixture supplies a link that is already open, usb, and the virtual camera behind it, cam.
class UsbCommandWire : public OpenLink {};

TEST_F(UsbCommandWire, EveryCommandSendsItsRequest) {
    usb.CloseDevice();  // the camera's interface is one link's at a time
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        VRSUsb fresh;  // shadows start at zero for each case
        ASSERT_TRUE(fresh.OpenDevice(0));
        // Cleared after OpenDevice, so that requests made while opening are not counted as the
        // command's.
        cam->model->clearTraffic();
        EXPECT_EQ(c.run(fresh), c.result);
        const auto traffic = cam->model->traffic();
        // This must stop the case on a mismatch, since the loop below indexes c.wire by the
        // traffic's position. For a refused command it is the whole wire check: both sizes are 0.
        ASSERT_EQ(traffic.size(), c.wire.size());
        for (size_t i = 0; i < traffic.size(); ++i) {
            SCOPED_TRACE(i);
            const Wire& w = c.wire[i];
            const auto& s = traffic[i].setup;
            EXPECT_EQ(s.bmRequestType, w.type);
            EXPECT_EQ(s.bRequest, w.request);
            EXPECT_EQ(s.wValue, w.value);
            EXPECT_EQ(s.wIndex, w.index);
            if (w.data) {
                EXPECT_EQ(traffic[i].data, *w.data);
                EXPECT_EQ(s.wLength, w.data->size());
            } else {
                EXPECT_EQ(s.wLength, w.inLength);
            }
        }
    }
    // These look back over all the cases at once: no multi-byte write came without the hold, and
    // the last command did not leave it set.
    EXPECT_EQ(cam->model->multiByteWritesOutsideHold(), 0u);
    EXPECT_FALSE(cam->model->fpgaUpdateHeld());
}

// Writes that the device stages under the hold land in its registers once released.
TEST_F(UsbCommandWire, HeldWritesReachTheRegisters) {
    // 1000000 us is stored as 0x0002625A = 156250, that is, in units of 6.4 us.
    ASSERT_TRUE(usb.FpgaExpTimeSet(1000000));
    ASSERT_TRUE(usb.FpgaImgCropSet(3, 4));
    EXPECT_EQ(cam->model->fpgaRegisters(32, 4), (Bytes{0x5A, 0x62, 0x02, 0x00}));
    EXPECT_EQ(cam->model->fpgaRegisters(8, 4), (Bytes{3, 0, 4, 0}));
}

// Polling after program and erase goes on while the flash reports busy.
TEST_F(UsbCommandWire, FlashOperationsPollUntilIdle) {
    uint8_t data[16] = {0xA5, 0x5A, 0x00, 0xFF};
    const struct {
        const char* name;
        std::function<bool()> run;
        Wire first;
    } ops[] = {
        {"program", [&] { return usb.Fx3FlashPageWrite(0x500, data, 16); },
         out(0xD0, 0, 0x500, Bytes(data, data + 16))},
        {"sector", [&] { return usb.Fx3FlashSectorErase(67); }, out(0xD2, 1, 67)},
        {"block", [&] { return usb.Fx3FlashBlockErase(6); }, out(0xD2, 0, 6)},
    };
    // Each operation starts from empty traffic, so entry 0 is its own request and everything after
    // it must be a status poll.
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        cam->model->clearTraffic();
        ASSERT_TRUE(op.run());
        const auto t = cam->model->traffic();
        // One request and at least one poll: even a flash that is idle at once has to be asked.
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0].setup.bRequest, op.first.request);
        EXPECT_EQ(t[0].setup.wValue, op.first.value);
        EXPECT_EQ(t[0].setup.wIndex, op.first.index);
        if (op.first.data) {
            EXPECT_EQ(t[0].data, *op.first.data);
        }
        for (size_t i = 1; i < t.size(); ++i) {
            EXPECT_EQ(t[i].setup.bmRequestType, 0xC0);
            EXPECT_EQ(t[i].setup.bRequest, 0xD3);
            EXPECT_EQ(t[i].data.size(), 1u);
            // Checked in both directions: with four entries, polls 1 and 2 must read busy (not 0)
            // and poll 3 must read 0. Stopping too early or polling once too often both fail.
            EXPECT_EQ(t[i].data[0] == 0, i + 1 == t.size()) << "polling stops at the first idle status";
        }
    }
    // Page 0x500 is byte address 0x50000, so a page is 256 bytes. The check runs after both
    // erases, so it also shows that they left this page alone.
    EXPECT_EQ(cam->model->flash(0x50000, 4), (Bytes{0xA5, 0x5A, 0x00, 0xFF}));
    // A program request that fails is not followed by polling.
    cam->model->stall(0xD0);
    cam->model->clearTraffic();
    EXPECT_FALSE(usb.Fx3FlashPageWrite(0x500, data, 16));
    // The single entry is the failed program request itself.
    EXPECT_EQ(cam->model->traffic().size(), 1u);
}

// Values decoded from the registers: white balance, cooler and fan power, versions.
TEST_F(UsbCommandWire, DecodedReads) {
    uint8_t wb[6] = {0x00, 0x40, 0xC9, 0xFE, 0x00, 0x00};  // 16384, 65225, 0
    ASSERT_TRUE(usb.Fx3FpgaWrite(26, wb, 6));
    // Preset to a value that is not expected, so an output left unwritten fails the test.
    int16_t r = 7, g = 7, b = 7;
    ASSERT_TRUE(usb.FpgaWBGet(&r, &g, &b));
    EXPECT_EQ(r, 0);
    // 16384 is a gain of one and the scale is 2000 * log10(gain / 16384). A setting of 1200 gives
    // 65225.9, stored as 65225, which reads back just under 1200 and is cut to 1199.
    EXPECT_EQ(g, 1199);
    // A register of 0 has no logarithm; it reads as the lower end of the range.
    EXPECT_EQ(b, -1200);

    // Power goes with the square of the duty: 128 gives (128 / 255)^2 * 1000 = 251.96, cut to 251.
    // Duty 1 would come to 0.015 but reads 1, so a cooler that is barely on does not look switched
    // off. Full duty reads 999, although 1000 sets it.
    const struct {
        uint8_t duty;
        uint16_t power;
    } cool[] = {{255, 999}, {128, 251}, {1, 1}, {0, 0}};
    for (const auto& c : cool) {
        ASSERT_TRUE(usb.Fx3FpgaWrite(37, c.duty));
        uint16_t p = 1234;
        ASSERT_TRUE(usb.FpgaCoolGet(&p));
        EXPECT_EQ(p, c.power) << "duty " << int(c.duty);
    }
    // Duty 1 of 255 is 0.39 percent, and it too must read as 1 rather than 0.
    ASSERT_TRUE(usb.Fx3FpgaWrite(39, uint8_t(1)));
    uint8_t fan = 0;
    ASSERT_TRUE(usb.FpgaFanGet(&fan));
    EXPECT_EQ(fan, 1);
}

}  // namespace
}  // namespace vrs::test
