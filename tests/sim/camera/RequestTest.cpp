/*
 * Sends vendor requests to a virtual camera and checks both the reply and the state left behind. A
 * table covers single requests, each on a new camera so that none depends on another; the
 * remaining tests chain requests on one camera where the result depends on what came before, such
 * as guide outputs, register writes by different paths, and resets. The last test compares the USB
 * identity with the options it was built from.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CameraWire.h"

namespace vrs::sim::test {
namespace {

// One request and what must follow from it. For OUT requests the length in `setup` has to match
// `payload` by hand, as the table bypasses sendOut. A refused request expects an empty `reply`.
struct RequestCase {
    const char* name;
    SetupPacket setup;
    Bytes payload;
    Status status;
    Bytes reply;                                      // IN requests only
    std::function<bool(const VirtualCamera&)> holds;  // state afterwards, when given
};

// Index to send with request 0xB3 to reach sensor register `reg`. The subtraction may go below
// zero; the cast wraps it modulo 65536, and the write still lands on `reg`, which the table checks
// with register 0x0010.
constexpr uint16_t protectedIndex(uint16_t reg) {
    return static_cast<uint16_t>(reg - VirtualCamera::kSensorRegisterOffset);
}

const std::vector<RequestCase>& requestCases() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<RequestCase> cases{
        {"stream on", {kOut, 0xA0, 1, 0, 0}, {}, Status::Ack, {}, [](auto& c) { return c.streaming(); }},
        {"stream switch 2 refused",
         {kOut, 0xA0, 2, 0, 0},
         {},
         Status::Stall,
         {},
         [](auto& c) { return !c.streaming(); }},
        {"stream on sent as IN",
         {kIn, 0xA0, 1, 0, 0},
         {},
         Status::Stall,
         {},
         [](auto& c) { return !c.streaming(); }},
        {"firmware version", {kIn, 0xA2, 0, 0, 1}, {}, Status::Ack, {0x31}, {}},
        {"serial zero-padded to its field",
         {kIn, 0xA3, 0, 0, 64},
         {},
         Status::Ack,
         {'S', 'N', '4', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"status block", {kIn, 0xA4, 0, 0, 8}, {}, Status::Ack, {0, 0, 0, 0x31, 0, 0, 0, 0}, {}},
        {"ST4 north on",
         {kOut, 0xA6, 1, 2, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.st4Mask() == 0x04; }},
        {"ST4 direction 5 refused",
         {kOut, 0xA6, 1, 5, 0},
         {},
         Status::Stall,
         {},
         [](auto& c) { return c.st4Mask() == 0; }},
        {"temperatures: sensor, board, humidity, humidity sensor",
         {kIn, 0xA8, 0, 0, 8},
         {},
         Status::Ack,
         {0xFA, 0x00, 0x2C, 0x01, 0xC2, 0x01, 0xF0, 0x00},
         {}},
        {"target temperature below zero",
         {kOut, 0xA9, 0xFFF1, 0, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.targetTemperature() == -15; }},
        {"firmware cooling on",
         {kOut, 0xAA, 1, 0, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.firmwareCooling(); }},
        {"device reset", {kOut, 0xE0, 0, 0, 0}, {}, Status::Ack, {}, [](auto& c) { return c.resets() == 1; }},
        {"sensor register write",
         {kOut, 0xB0, 0x1234, 0x3007, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.sensorRegister(0x3007) == 0x1234; }},
        {"protected sensor write wraps below zero",
         {kOut, 0xB3, 0x00AB, protectedIndex(0x0010), 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.sensorRegister(0x0010) == 0xAB && c.sensorRegister(0xC5B4) == 0; }},
        {"sensor bytes go to consecutive registers",
         {kOut, 0xB1, 0, 0x0244, 3},
         {0x56, 0x34, 0x12},
         Status::Ack,
         {},
         [](auto& c) {
             // Each payload byte fills a register of its own, the first at the lowest address,
             // unlike 0xB0, which puts a 16-bit value into one register.
             return c.sensorRegister(0x0244) == 0x56 && c.sensorRegister(0x0245) == 0x34 &&
                    c.sensorRegister(0x0246) == 0x12;
         }},
        {"sensor write past the last address",
         {kOut, 0xB1, 0, 0xFFFF, 2},
         {1, 2},
         Status::Stall,
         {},
         [](auto& c) { return c.sensorRegister(0xFFFF) == 0; }},
        {"sensor read past the last address", {kIn, 0xB2, 0, 0xFFFF, 2}, {}, Status::Stall, {}, {}},
        {"FPGA status: sensor link up", {kIn, 0xC2, 0, 42, 1}, {}, Status::Ack, {0x02}, {}},
        {"FPGA version and build", {kIn, 0xC2, 0, 43, 5}, {}, Status::Ack, {30, 7, 0x3C, 0x4A, 0x01}, {}},
        {"FPGA status and version ignore writes",
         {kOut, 0xC1, 0, 42, 2},
         {0, 0},
         Status::Ack,
         {},
         [](auto& c) {
             // The write is acknowledged, yet both bytes keep their values: status 0x02 and major
             // version 30.
             return c.fpgaRegisters(42, 2) == Bytes{0x02, 30};
         }},
        {"FPGA register write",
         {kOut, 0xC0, 3, 3, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.fpgaRegister(3) == 3; }},
        {"FPGA value above a byte",
         {kOut, 0xC0, 0x100, 3, 0},
         {},
         Status::Stall,
         {},
         [](auto& c) { return c.fpgaRegister(3) == 0; }},
        {"FPGA read past the file", {kIn, 0xC2, 0, 60, 5}, {}, Status::Stall, {}, {}},
        {"FPGA write past the file",
         {kOut, 0xC1, 0, 62, 4},
         {1, 2, 3, 4},
         Status::Stall,
         {},
         [](auto& c) {
             // Registers 62 and 63 exist, but the write would run on to 65. It is refused as a
             // whole, so the two bytes that would have fitted are not stored either.
             return c.fpgaRegisters(62, 2) == Bytes{0, 0};
         }},
        {"FPGA start",
         {kOut, 0xC0, 0x10, 0, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.fpgaRunning(); }},
        {"FPGA reload request",
         {kOut, 0xC0, 1, 7, 0},
         {},
         Status::Ack,
         {},
         [](auto& c) { return c.fpgaReloads() == 1; }},
        {"FPGA no held frame", {kIn, 0xC2, 0, 7, 1}, {}, Status::Ack, {0x00}, {}},
        {"flash erased between the records",
         {kIn, 0xD1, 0, 0x500, 4},
         {},
         Status::Ack,
         {0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"camera information from the factory",
         {kIn, 0xD1, 0, 0x401, 6},
         {},
         Status::Ack,
         {'m', 'o', 'd', 'e', 'l', '='},
         {}},
        {"flash idle at power-on", {kIn, 0xD3, 0, 0, 1}, {}, Status::Ack, {0}, {}},
        {"unknown IN request", {kIn, 0xA5, 0, 0, 4}, {}, Status::Stall, {}, {}},
        {"unknown OUT request", {kOut, 0xA1, 0, 0, 0}, {}, Status::Stall, {}, {}},
        {"class request with a vendor code",
         {0x21, 0xA0, 1, 0, 0},
         {},
         Status::Stall,
         {},
         [](auto& c) { return !c.streaming(); }},
    };
    return cases;
}

TEST(VirtualCameraRequests, AnswerAsTheFirmware) {
    for (const auto& tc : requestCases()) {
        SCOPED_TRACE(tc.name);
        // The short serial makes the zero padding visible: the reply is the full 20-byte field,
        // even though 64 bytes were requested.
        VirtualCamera camera(optionsWith([](auto& o) { o.serial = "SN42"; }));
        // Calls control() directly instead of sendOut or sendIn, since some cases need a request
        // type that does not fit the request, such as 0x21.
        const ControlReply reply = camera.control(tc.setup, tc.payload);
        EXPECT_EQ(reply.status, tc.status);
        EXPECT_EQ(reply.data, tc.reply);
        // Calling an empty std::function throws, and cases without a state check leave it empty.
        if (tc.holds) {
            EXPECT_TRUE(tc.holds(camera));
        }
    }
}

TEST(VirtualCameraRequests, St4OutputsAreIndependentAndFourDropsAll) {
    VirtualCamera camera;
    sendOut(camera, 0xA6, 1, 0);
    sendOut(camera, 0xA6, 1, 3);
    sendOut(camera, 0xA6, 1, 1);
    sendOut(camera, 0xA6, 0, 0);
    // The direction is the bit number: 0, 3 and 1 on give 0x0B, and switching 0 off leaves 0x0A.
    EXPECT_EQ(sendIn(camera, 0xA7, 0, 0, 1).data, Bytes{0x0A});
    // Index 4 clears all outputs even though the value says on.
    sendOut(camera, 0xA6, 1, 4);
    EXPECT_EQ(camera.st4Mask(), 0);
}

TEST(VirtualCameraRequests, SensorRegistersShowWritesOfEitherPath) {
    VirtualCamera camera;
    sendOut(camera, 0xB0, 0xBEEF, 0x0100);
    EXPECT_EQ(sendIn(camera, 0xB2, 0, 0x0100, 1).data, Bytes{0xEF});  // byte-wise reads see the low byte

    sendOut(camera, 0xB1, 0, 0x0100, {0x11, 0x22});
    // The byte write replaces the whole register: 0xBEEF becomes 0x0011, not 0xBE11. The second
    // byte, 0x22, goes to 0x0101.
    EXPECT_EQ(camera.sensorRegister(0x0100), 0x11);
    EXPECT_EQ(sendIn(camera, 0xB2, 0, 0x0100, 2).data, (Bytes{0x11, 0x22}));

    sendOut(camera, 0xB3, 0x0302, protectedIndex(0x0101));
    EXPECT_EQ(camera.sensorRegister(0x0101), 0x0302);
}

TEST(VirtualCameraRequests, FpgaVersionIsTheOneBuiltInAndSurvivesAReset) {
    VirtualCamera camera(optionsWith([](auto& o) { o.fpgaVersion = 31; }));
    // Major version from the options, then the minor version and three build bytes, read from
    // register 43 onwards.
    const Bytes expected{31, FpgaRegisterFile::kVersionMinor, 0x3C, 0x4A, 0x01};
    EXPECT_EQ(sendIn(camera, 0xC2, 0, 43, 5).data, expected);
    sendOut(camera, 0xC0, FpgaRegisterFile::kControlReset, FpgaRegisterFile::kControl);
    EXPECT_EQ(sendIn(camera, 0xC2, 0, 43, 5).data, expected);
}

TEST(VirtualCameraRequests, FirmwareTemperatureBlockMirrorsRegulation) {
    // This product answers the temperature request with a 16-byte block, where the default camera
    // in the table gives 8 bytes.
    VirtualCamera camera(optionsWith([](auto& o) { o.productId = 0x5339; }));
    const int16_t readings[] = {-105, 120};
    camera.setTemperatures(readings);
    sendOut(camera, 0xA9, static_cast<uint16_t>(-20), 0);
    sendOut(camera, 0xAA, 1, 0);
    // Readings are little-endian 16-bit: -105 is 0xFF97 and 120 is 0x0078. Byte 8 holds just the
    // low byte of the target, 0xEC of 0xFFEC for -20, with byte 9 left at zero; byte 12 shows that
    // cooling is on.
    const Bytes expected{0x97, 0xFF, 0x78, 0x00, 0, 0, 0, 0, 0xEC, 0, 0, 0, 0x01, 0, 0, 0};
    EXPECT_EQ(sendIn(camera, 0xA8, 0, 0, 16).data, expected);
}

TEST(VirtualCameraRequests, ResetsStopStreamAndGuiding) {
    VirtualCamera camera;
    // Runs the reset request and the bus reset through the same checks. Both lambdas are wrapped
    // in std::function because the list needs a single element type.
    for (auto reset : {std::function<void()>([&] { sendOut(camera, 0xE0, 0, 0); }),
                       std::function<void()>([&] { camera.onReset(); })}) {
        // Switched on again in each pass, so that the second reset also has something to clear.
        sendOut(camera, 0xA0, 1, 0);
        sendOut(camera, 0xA6, 1, 2);
        reset();
        EXPECT_FALSE(camera.streaming());
        EXPECT_EQ(camera.st4Mask(), 0);
    }
    EXPECT_EQ(camera.resets(), 2u);
    // Byte 3 is the firmware version and byte 4 the number of resets. Both passes used the same
    // camera, so the count is 2.
    EXPECT_EQ(sendIn(camera, 0xA4, 0, 0, 8).data, (Bytes{0, 0, 0, 0x31, 2, 0, 0, 0}));
}

TEST(VirtualCameraIdentity, FollowsOptions) {
    struct Case {
        CameraOptions options;
        uint16_t productId;
        std::string product;
        std::string serial;
        UsbSpeed speed;
    };
    // Without a serial of its own, a camera gets one made from its product id: 0x5854 gives VS5854
    // followed by 0000000001. A given serial is cut to 20 characters, so the XYZ at the end of the
    // second case is lost. The product text is empty when it is switched off, and also for id
    // 0x0001, which has no name.
    const Case cases[] = {
        {{}, 0x5854, "Fennic-C PRO", "VS58540000000001", UsbSpeed::Super},
        {optionsWith([](auto& o) {
             o.productId = 0x1830;
             o.serial = "0123456789ABCDEF0123XYZ";
             o.usb3 = false;
         }),
         0x1830, "VRS183C", "0123456789ABCDEF0123", UsbSpeed::High},
        {optionsWith([](auto& o) {
             o.productId = 0x2901;
             o.productString = false;
         }),
         0x2901, "", "VS29010000000001", UsbSpeed::Super},
        {optionsWith([](auto& o) { o.productId = 0x0001; }), 0x0001, "", "VS00010000000001", UsbSpeed::Super},
    };
    for (const auto& tc : cases) {
        // Prints the id in decimal, so a failure for 0x5854 is shown as 22612.
        SCOPED_TRACE(tc.productId);
        VirtualCamera camera(tc.options);
        const UsbIdentity id = camera.identity();
        EXPECT_EQ(id.vendorId, 0xA0A0);
        EXPECT_EQ(id.productId, tc.productId);
        EXPECT_EQ(id.manufacturer, "Varenstar");
        EXPECT_EQ(id.product, tc.product);
        EXPECT_EQ(id.serial, tc.serial);
        EXPECT_EQ(id.speed, tc.speed);
        // The serial request answers the same text the descriptor carries.
        const Bytes field = sendIn(camera, 0xA3, 0, 0, 20).data;
        // Compares only as many bytes as the serial has, because the rest of the field is padding.
        // The expected serial must not be longer than the 20 bytes requested.
        EXPECT_EQ(std::string(field.begin(), field.begin() + tc.serial.size()), tc.serial);
    }
}

}  // namespace
}  // namespace vrs::sim::test
