/*
 * Plugs and unplugs devices as ordered steps across the sysfs topology, the testbed and one
 * UsbfsEngine per device. plug() reserves a place, opens a pty to act as the device node,
 * describes the device for sysfs, then attaches the engine and announces it; a failed step gives
 * the place back. unplug() ends the traffic before it takes the entry away. One mutex guards the
 * device list, the client pid and these sequences.
 */
#include "VirtualBus.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "PluggedDeviceImpl.h"
#include "SysfsRecord.h"
#include "SysfsTopology.h"
#include "Testbed.h"
#include "UsbDescriptors.h"

namespace vrs::sim {

struct VirtualBus::Impl {
    Testbed testbed;  // first: it sets UMOCKDEV_DIR before anything looks at /sys
    SysfsTopology topology{testbed};
    std::mutex mutex;
    pid_t clientPid = getpid();
    std::vector<std::shared_ptr<PluggedDevice>> plugged;
};

VirtualBus::VirtualBus() : impl_(std::make_unique<Impl>()) {}

VirtualBus::~VirtualBus() {
    // Callers may still hold a PluggedDevice, so each is marked before the bus lets go of it.
    for (auto& d : impl_->plugged) d->impl_->plugged = false;
    impl_->plugged.clear();
    impl_.reset();  // the testbed goes after the engines were released
}

std::string VirtualBus::rootDir() const {
    return impl_->testbed.rootDir();
}

void VirtualBus::setClientPid(pid_t pid) {
    std::lock_guard lock(impl_->mutex);
    impl_->clientPid = pid;
    // Devices already plugged are switched over too; later ones take the stored pid.
    for (auto& d : impl_->plugged) d->impl_->engine->setClientPid(pid);
}

std::shared_ptr<PluggedDevice> VirtualBus::plug(std::shared_ptr<UsbDevice> device, PlugPoint where) {
    if (!device) return nullptr;
    std::lock_guard lock(impl_->mutex);
    const UsbIdentity id = device->identity();
    // Reserves the place, so every failure after this has to detach it again.
    auto attachment = impl_->topology.attach(where, id.speed);
    if (!attachment) return nullptr;
    auto node = PtyNode::open();
    const std::string devNode = SysfsRecord::devNode(attachment->where.bus, attachment->where.address);
    if (!node || !impl_->testbed.linkNode(devNode, node->slavePath())) {
        impl_->topology.detach(*attachment);
        return nullptr;
    }

    // Descriptors follow the speed of the attachment, not the one the device identifies with.
    DeviceLink link{device, UsbDescriptors::forDevice(id, attachment->speed), attachment->speed,
                    attachment->where.address};
    SysfsRecord record;
    record.path = attachment->sysPath;
    record.devpath = attachment->devpath;
    record.bus = attachment->where.bus;
    record.address = attachment->where.address;
    record.speed = attachment->speed;
    record.vendorId = id.vendorId;
    record.productId = id.productId;
    record.bcdDevice = id.bcdDevice;
    record.manufacturer = id.manufacturer;
    record.product = id.product;
    record.serial = id.serial;
    // Sysfs shows the same descriptors that the dispatcher gets. They must be read before `link`
    // is moved into the engine.
    record.descriptors = link.descriptors.sysfsBlob();

    auto plugged = std::shared_ptr<PluggedDevice>(new PluggedDevice);
    plugged->impl_ = std::make_unique<PluggedDevice::Impl>();
    auto& impl = *plugged->impl_;
    impl.device = device;
    impl.attachment = *attachment;
    impl.devNode = devNode;
    // Saved before the node is moved away; setAccess() needs the path to restore the link.
    impl.nodeTarget = node->slavePath();
    impl.engine = std::make_unique<UsbfsEngine>(std::move(link), std::move(*node), impl_->clientPid);
    // Node and handler first: the "add" uevent may reach a libusb hotplug thread at once.
    if (!impl_->testbed.attachIoctl(devNode, impl.engine->handler()) || !impl_->testbed.add(record.text())) {
        impl_->testbed.detachIoctl(devNode);
        impl_->testbed.tombstone(devNode);
        impl_->topology.detach(*attachment);
        return nullptr;
    }
    // Listed only once everything has succeeded, so the other methods never meet a half-plugged
    // device.
    impl_->plugged.push_back(plugged);
    return plugged;
}

void VirtualBus::unplug(PluggedDevice& device) {
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->plugged;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d.get() == &device; });
    // A device that was already unplugged, or sits on another bus, is not in the list, so the call
    // does nothing.
    if (it == list.end()) return;
    auto& impl = *device.impl_;
    // Comes first, so that URBs in flight have ended before the removal is announced.
    impl.engine->unplug();
    impl_->testbed.uevent(device.sysPath(), "remove");  // remove_device() sends none
    impl_->testbed.remove(device.sysPath());
    impl_->testbed.tombstone(impl.devNode);  // a reopen fails instead of reaching the host's /dev
    impl_->testbed.detachIoctl(impl.devNode);
    impl_->topology.detach(impl.attachment);
    impl.plugged = false;
    // Must be last: this may drop the final reference to the device, and `impl` with it.
    list.erase(it);
}

void VirtualBus::setAccess(PluggedDevice& device, bool allowed) {
    std::lock_guard lock(impl_->mutex);
    // After an unplug the node path is a tombstone, and linking it again would bring it back.
    if (!device.impl_->plugged) return;
    // A read-only sysctl refuses a read-write open with EACCES even to root, who
    // would open any file whose mode merely forbids it.
    static constexpr const char* kDenied = "/proc/sys/kernel/osrelease";
    impl_->testbed.linkNode(device.impl_->devNode, allowed ? device.impl_->nodeTarget : kDenied);
}

}  // namespace vrs::sim
