/*
 * Answers questions about a plugged device from the Impl behind it, and hands the discard setting
 * and the statistics to its engine.
 */
#include "PluggedDeviceImpl.h"

namespace vrs::sim {

const UsbDevice& PluggedDevice::device() const {
    return *impl_->device;
}

const PlugPoint& PluggedDevice::where() const {
    return impl_->attachment.where;
}

std::string PluggedDevice::sysPath() const {
    // The attachment holds its path without the leading /sys.
    return "/sys" + impl_->attachment.sysPath;
}

std::string PluggedDevice::devNode() const {
    return impl_->devNode;
}

bool PluggedDevice::plugged() const {
    return impl_->plugged;
}

void PluggedDevice::setDiscardsIgnored(bool on) {
    impl_->engine->setDiscardsIgnored(on);
}

BusStats PluggedDevice::stats() const {
    return impl_->engine->stats();
}

}  // namespace vrs::sim
