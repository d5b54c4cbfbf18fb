// The usbdevfs handler of one plugged device: a UMockdevIoctlBase subclass that the
// testbed serves the device node with. Owns its dispatcher; this object owns a
// reference to the handler, which umockdev's worker thread may hold longer.
#pragma once

#include <sys/types.h>

#include <memory>

#include "GObjectRef.h"
#include "PtyNode.h"
#include "UsbfsDispatcher.h"
#include "VirtualBus.h"
#include "WakeRelay.h"

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace vrs::sim {

class UsbfsEngine {
  public:
    UsbfsEngine(DeviceLink link, PtyNode node, pid_t clientPid);
    ~UsbfsEngine();
    UsbfsEngine(const UsbfsEngine&) = delete;
    UsbfsEngine& operator=(const UsbfsEngine&) = delete;

    UMockdevIoctlBase* handler() const;
    void setClientPid(pid_t pid);
    void unplug();
    void setDiscardsIgnored(bool on);
    BusStats stats() const;

  private:
    GObjectRef<GObject> handler_;
    UsbfsDispatcher* dispatcher_;  // owned by handler_
};

}  // namespace vrs::sim
