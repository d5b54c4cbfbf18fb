// One camera's place on a virtual bus across unplugs. Plugged back in, it is the
// same camera after a power cycle (VirtualCamera::powerCycled), at the bus's next
// free address, as a real camera comes back after its cable was pulled.
#pragma once

#include <memory>
#include <mutex>

#include "VirtualBus.h"
#include "VirtualCamera.h"

namespace vrs::sim {

class CameraSocket {
  public:
    // Plugs the camera in; plugged() tells whether the bus had room.
    CameraSocket(VirtualBus& bus, CameraOptions options, PlugPoint where = {});
    ~CameraSocket();  // unplugs; the bus must outlive the socket
    CameraSocket(const CameraSocket&) = delete;
    CameraSocket& operator=(const CameraSocket&) = delete;

    // Unplugs (in-flight transfers end with NO_DEVICE); nothing happens while away.
    void unplug();
    // The camera powered on again; true at once when still plugged, false when the
    // bus has no room.
    bool plug();

    bool plugged() const;
    std::shared_ptr<VirtualCamera> camera() const;  // the camera as last plugged in
    std::shared_ptr<PluggedDevice> device() const;  // null while away
    unsigned plugs() const;                         // times plugged in, the first included
    // A device node this process may not open, now and after each plug.
    void setAccess(bool allowed);

  private:
    bool plugLocked();
    void unplugLocked();

    VirtualBus& bus_;
    const PlugPoint where_;
    mutable std::mutex mutex_;
    std::shared_ptr<VirtualCamera> camera_;
    std::shared_ptr<PluggedDevice> device_;
    unsigned plugs_ = 0;
    bool access_ = true;
};

}  // namespace vrs::sim
