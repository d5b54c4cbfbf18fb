// One open file of a device node: its URBs in flight and ready to reap.
#pragma once

#include <deque>
#include <optional>

#include "GObjectRef.h"
#include "Urb.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace vrs::sim {

class UsbfsClient {
  public:
    enum class Path { Unknown, Direct, Socket };

    explicit UsbfsClient(UMockdevIoctlClient* client);

    // A URB still in flight (bulk or held control), taken out of its queue.
    std::optional<Urb> takeInFlight(uint64_t address);
    // Ends every URB in flight with `status` (e.g. -ESHUTDOWN at unplug).
    void endInFlight(int status);

    Path path = Path::Unknown;
    bool claimsInterface = false;  // interface 0 is this file's until released or closed
    std::deque<Urb> bulk;          // waiting for device data
    std::deque<Urb> held;          // control requests the device does not answer
    std::deque<Urb> done;          // reapable

  private:
    GObjectRef<UMockdevIoctlClient> client_;
};

}  // namespace vrs::sim
