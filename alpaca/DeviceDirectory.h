// The cameras served, each under a device number that stays its own: numbers are
// handed out in the order of the serial numbers the first time the cameras are seen,
// and a camera seen later gets the next free one. A camera that leaves keeps its
// number (and its object, unlisted) until it comes back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CameraDevice.h"

namespace vrs::alpaca {

class DeviceDirectory {
  public:
    // What one look at the bus finds.
    using Enumerator = std::function<std::vector<_VRSCameraProperties>()>;
    // The public calls' enumeration.
    static std::vector<_VRSCameraProperties> enumerateBus();

    explicit DeviceDirectory(Enumerator enumerate = enumerateBus) : enumerate_(std::move(enumerate)) {}

    // One enumeration, and the numbers of the cameras it finds.
    void refresh();
    // The same, unless the last one is younger than `age`: a client asking again and
    // again for a camera that is not there does not keep the bus busy.
    void refreshIfOlder(std::chrono::milliseconds age);
    // The attached cameras in device-number order.
    std::vector<std::shared_ptr<CameraDevice>> attached() const;
    // The camera under `number`, or null for a number never handed out or a camera gone.
    std::shared_ptr<CameraDevice> find(uint32_t number) const;
    // Every camera ever seen; for an orderly shutdown.
    std::vector<std::shared_ptr<CameraDevice>> all() const;

  private:
    Enumerator enumerate_;
    mutable std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> refreshed_;
    std::vector<std::shared_ptr<CameraDevice>> devices_;  // index: device number
};

}  // namespace vrs::alpaca
