// Control transfers on endpoint zero: vendor requests reach the device, standard
// requests are the bus's own.
#include <cstring>

#include "BusFixture.h"

namespace vrs::sim::test {
namespace {

// Sends control requests through libusb's synchronous call and checks both the answer and who gave
// it. The device's request counter rises for vendor and class requests and stays put for standard
// ones. Setup leaves configuration 1 active and interface 0 claimed, and later steps of a test
// build on the state left by earlier ones.
class Control : public TestDeviceFixture {
  protected:
    void SetUp() override {
        TestDeviceFixture::SetUp();
        openDevice();
    }

    // 0xC0 is a vendor request to the device with data coming in. Returns the byte count or a
    // negative libusb error, after at most about 500 ms.
    int in(uint8_t request, unsigned char* data, uint16_t length, uint16_t value = 0, uint16_t index = 0) {
        return libusb_control_transfer(handle_, 0xC0, request, value, index, data, length, 500);
    }
};

TEST_F(Control, VendorRequestsInAndOut) {
    unsigned char b[64] = {};
    ASSERT_EQ(in(TestDevice::kEcho, b, 4, 0x1234, 0xBEEF), 4);
    // The bytes arrive as EF BE 34 12: index in the low half, value in the high half, low byte
    // first.
    EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24, 0x1234BEEFu);

    unsigned char payload[5] = {9, 8, 7, 6, 5};
    ASSERT_EQ(libusb_control_transfer(handle_, 0x40, TestDevice::kWrite, 0, 0, payload, 5, 500), 5);
    EXPECT_EQ(device_->stored(), std::vector<uint8_t>(payload, payload + 5));
    ASSERT_EQ(in(TestDevice::kRead, b, sizeof b), 5);
    EXPECT_EQ(memcmp(b, payload, 5), 0);

    // A reply longer than wLength is cut; a shorter one is a short transfer.
    memset(b, 0xEE, sizeof b);
    ASSERT_EQ(in(TestDevice::kLong, b, 4), 4);
    EXPECT_EQ(b[3], 3);
    // The filler is intact, so nothing was written past the four bytes asked for.
    EXPECT_EQ(b[4], 0xEE);
    unsigned char big[100];
    // The whole reply is 64 bytes; getting fewer than the 100 asked for is no error.
    EXPECT_EQ(in(TestDevice::kLong, big, sizeof big), 64);
    // An OUT request without data stage.
    EXPECT_EQ(libusb_control_transfer(handle_, 0x40, TestDevice::kWrite, 0, 0, nullptr, 0, 500), 0);
    // The empty write replaced the five bytes stored earlier.
    EXPECT_TRUE(device_->stored().empty());
}

TEST_F(Control, StallAndSilenceAreErrorsTheLinkSurvives) {
    unsigned char b[4];
    EXPECT_EQ(in(TestDevice::kStall, b, 4), LIBUSB_ERROR_PIPE);
    // A stall on endpoint zero ends with the next request, so no clear-halt is needed in between.
    EXPECT_EQ(in(TestDevice::kEcho, b, 4, 1, 2), 4);

    EXPECT_EQ(in(TestDevice::kSilent, b, 4), LIBUSB_ERROR_TIMEOUT);
    // When the timeout expires libusb withdraws the pending URB, which the bus counts as a
    // discard.
    EXPECT_EQ(plugged_->stats().discards, 1u);
    // Value and index differ from the earlier echo, so the reply can be matched to this request.
    ASSERT_EQ(in(TestDevice::kEcho, b, 4, 3, 4), 4);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[2], 3);
}

TEST_F(Control, StandardRequestsAreAnsweredByTheBus) {
    // Read after opening, so requests made while opening do not count.
    const unsigned before = device_->requests();
    unsigned char b[64];
    ASSERT_EQ(libusb_control_transfer(handle_, 0x80, LIBUSB_REQUEST_GET_STATUS, 0, 0, b, 2, 500), 2);
    ASSERT_EQ(libusb_control_transfer(handle_, 0x80, LIBUSB_REQUEST_GET_CONFIGURATION, 0, 0, b, 1, 500), 1);
    EXPECT_EQ(b[0], 1);
    // 0x0100 selects descriptor type 1, the device descriptor, at index 0. It is 18 bytes long,
    // whatever larger length is asked for.
    ASSERT_EQ(libusb_control_transfer(handle_, 0x80, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x0100, 0, b, 64, 500),
              18);
    // Bytes 8 and 9 hold the vendor id, low byte first.
    EXPECT_EQ(b[8] | b[9] << 8, 0xA0A0);
    // Unknown standard requests stall without reaching the device.
    EXPECT_EQ(libusb_control_transfer(handle_, 0x80, LIBUSB_REQUEST_SYNCH_FRAME, 0, 0, b, 2, 500),
              LIBUSB_ERROR_PIPE);
    EXPECT_EQ(device_->requests(), before);
    // Class requests are the device's (this one stalls them).
    EXPECT_EQ(libusb_control_transfer(handle_, 0xA1, 0x01, 0, 0, b, 2, 500), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(device_->requests(), before + 1);

    libusb_bos_descriptor* bos = nullptr;
    ASSERT_EQ(libusb_get_bos_descriptor(handle_, &bos), 0);
    EXPECT_EQ(bos->bNumDeviceCaps, 2);
    libusb_free_bos_descriptor(bos);

    EXPECT_EQ(libusb_clear_halt(handle_, 0x81), 0);
    // The bus handles this request itself but tells the device, which lets a test device end its
    // stall.
    EXPECT_EQ(device_->clearHalts(), 1u);
    EXPECT_EQ(libusb_clear_halt(handle_, 0x02), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_reset_device(handle_), 0);
    EXPECT_EQ(device_->resets(), 1u);
    EXPECT_EQ(libusb_release_interface(handle_, 0), 0);
    EXPECT_EQ(libusb_claim_interface(handle_, 1), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(plugged_->stats().resets, 1u);
    // Interface 0 was released above; a vendor request addressed to the device needs no claimed
    // interface.
    EXPECT_EQ(in(TestDevice::kEcho, b, 4), 4) << "the handle works after a reset";
}

TEST_F(Control, TheInterfaceBelongsToOneOpenFileAtATime) {
    libusb_device_handle* other = nullptr;
    // Opened directly because the fixture's open() expects configuring and claiming to succeed,
    // which must fail here.
    ASSERT_EQ(libusb_open(find(*plugged_), &other), 0) << "opening alone takes nothing";
    EXPECT_EQ(libusb_set_configuration(other, 1), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_claim_interface(other, 0), LIBUSB_ERROR_BUSY);
    unsigned char b[4];
    EXPECT_EQ(in(TestDevice::kEcho, b, 4), 4) << "the holder keeps working";

    ASSERT_EQ(libusb_release_interface(handle_, 0), 0);
    // The same call was refused as busy above; releasing the interface is what makes it possible.
    EXPECT_EQ(libusb_set_configuration(other, 1), 0);
    ASSERT_EQ(libusb_claim_interface(other, 0), 0);
    EXPECT_EQ(libusb_claim_interface(handle_, 0), LIBUSB_ERROR_BUSY) << "now the other file holds it";
    ASSERT_EQ(libusb_release_interface(other, 0), 0);
    EXPECT_EQ(libusb_claim_interface(handle_, 0), 0) << "released, it can be claimed again";
    EXPECT_EQ(libusb_release_interface(other, 0), LIBUSB_ERROR_NOT_FOUND) << "only a holder releases";
    // This handle is not in the fixture's list, so it has to be closed here, before teardown ends
    // the context.
    libusb_close(other);
}

}  // namespace
}  // namespace vrs::sim::test
