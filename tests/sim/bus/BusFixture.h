// A virtual bus with libusb on top, in this process. The bus is built before
// libusb_init and destroyed after every handle and context is gone.
#pragma once

#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "TestDevice.h"
#include "VirtualBus.h"

namespace vrs::sim::test {

// Gives a test a virtual bus and reaches the plugged devices through libusb's ordinary enumeration
// and open calls. The usual order is plug, initLibusb, open, then submit and pumpUntil. Pumping
// runs the libusb callbacks on the calling thread, where BulkTransfer sets the flag that the test
// waits for. Opened handles and listed devices are recorded so that teardown can release them.
class BusFixture : public ::testing::Test {
  protected:
    void SetUp() override { bus_ = std::make_unique<VirtualBus>(); }

    void TearDown() override {
        for (auto* h : handles_) libusb_close(h);
        for (auto* d : devices_) libusb_unref_device(d);
        // A test may never have started libusb; libusb_exit with null would address the default
        // context.
        if (ctx_) libusb_exit(ctx_);
        bus_.reset();
    }

    void initLibusb() { ASSERT_EQ(libusb_init(&ctx_), 0); }

    std::shared_ptr<PluggedDevice> plug(std::shared_ptr<UsbDevice> device, PlugPoint where = {}) {
        return bus_->plug(std::move(device), where);
    }

    // The libusb devices of a vendor, in enumeration order (referenced until teardown).
    std::vector<libusb_device*> list(uint16_t vendor = 0xA0A0) {
        libusb_device** all = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &all);
        std::vector<libusb_device*> out;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(all[i], &d) == 0 && d.idVendor == vendor) {
                // Freeing the list below drops one reference per device, so a returned pointer
                // needs its own to stay valid. Repeated calls add further references, each
                // recorded for teardown.
                out.push_back(libusb_ref_device(all[i]));
                devices_.push_back(out.back());
            }
        }
        // A negative count is an error code and leaves no list to free; the result is then empty.
        if (n >= 0) libusb_free_device_list(all, 1);
        return out;
    }

    // Bus number and address tell apart devices of the same vendor. Returns null if the device is
    // not enumerated.
    libusb_device* find(const PluggedDevice& p) {
        for (auto* d : list(p.device().identity().vendorId))
            if (libusb_get_bus_number(d) == p.where().bus &&
                libusb_get_device_address(d) == p.where().address)
                return d;
        return nullptr;
    }

    // Opened with configuration 1 and interface 0 claimed; closed at teardown.
    libusb_device_handle* open(const PluggedDevice& p) {
        libusb_device* d = find(p);
        libusb_device_handle* h = nullptr;
        if (!d || libusb_open(d, &h) != 0) return nullptr;
        // Recorded before the steps that may fail, so the handle is closed at teardown in any
        // case.
        handles_.push_back(h);
        // The configuration comes before the claim, since it cannot be changed while an interface
        // is claimed.
        EXPECT_EQ(libusb_set_configuration(h, 1), 0);
        EXPECT_EQ(libusb_claim_interface(h, 0), 0);
        return h;
    }

    void close(libusb_device_handle* h) {
        // Removed from the list first, or teardown would close the handle a second time.
        std::erase(handles_, h);
        libusb_close(h);
    }

    // The condition is tested before the clock, so one that already holds returns at once. Waiting
    // goes in slices of up to 20 ms, and the final check still counts a completion from the last
    // slice.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            timeval tv{0, 20000};
            libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
        }
        return done();
    }

    std::unique_ptr<VirtualBus> bus_;
    libusb_context* ctx_ = nullptr;

  private:
    std::vector<libusb_device_handle*> handles_;
    std::vector<libusb_device*> devices_;
};

// One test device plugged in; openDevice() brings up libusb and opens it.
class TestDeviceFixture : public BusFixture {
  protected:
    // The device is plugged in but not opened, which leaves the test time to set up device and
    // bus.
    void SetUp() override {
        BusFixture::SetUp();
        device_ = std::make_shared<TestDevice>();
        plugged_ = plug(device_);
        ASSERT_TRUE(plugged_);
    }
    // Call once per test: a second libusb_init would overwrite the context that teardown has to
    // release.
    void openDevice() {
        initLibusb();
        handle_ = open(*plugged_);
        ASSERT_NE(handle_, nullptr);
    }

    std::shared_ptr<TestDevice> device_;
    std::shared_ptr<PluggedDevice> plugged_;
    libusb_device_handle* handle_ = nullptr;
};

// An asynchronous bulk IN transfer on 0x81 with its own buffer.
class BulkTransfer {
  public:
    BulkTransfer(libusb_device_handle* h, size_t length)
        : transfer_(libusb_alloc_transfer(0)), buffer_(length) {
        // The last argument, 0, means no timeout: a transfer on a paused device waits until data
        // or a cancel.
        libusb_fill_bulk_transfer(transfer_, h, 0x81, buffer_.data(), static_cast<int>(length), callback,
                                  this, 0);
    }
    // libusb forbids freeing a transfer in flight, so wait for done() first.
    ~BulkTransfer() { libusb_free_transfer(transfer_); }
    // libusb holds pointers to this object and its buffer, which a copy would not share.
    BulkTransfer(const BulkTransfer&) = delete;
    BulkTransfer& operator=(const BulkTransfer&) = delete;

    int submit() {
        // Cleared before submitting, so that a resubmitted transfer does not look finished because
        // of its previous run.
        done_ = false;
        return libusb_submit_transfer(transfer_);
    }
    int cancel() { return libusb_cancel_transfer(transfer_); }
    bool done() const { return done_; }
    libusb_transfer_status status() const { return transfer_->status; }
    int actual() const { return transfer_->actual_length; }
    const std::vector<unsigned char>& data() const { return buffer_; }

  private:
    static void LIBUSB_CALL callback(libusb_transfer* t) {
        // Set for every outcome, including stall and cancel; status() tells them apart. A plain
        // bool is enough while events are handled on the thread that reads it.
        static_cast<BulkTransfer*>(t->user_data)->done_ = true;
    }

    libusb_transfer* transfer_;
    std::vector<unsigned char> buffer_;
    bool done_ = false;
};

}  // namespace vrs::sim::test
