// One URB a client submitted, as the engine keeps it until it is reaped.
#pragma once

#include <cstdint>
#include <vector>

#include "GObjectRef.h"

typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vrs::sim {

struct Urb {
    uint64_t address = 0;  // of the client's struct usbdevfs_urb
    uint64_t buffer = 0;
    int length = 0;
    uint8_t type = 0, endpoint = 0;
    unsigned flags = 0;
    int status = 0, actual = 0;
    // Socket path only: the URB as umockdev fetched it (answered through it at reap)
    // and the payload still to be written into the client.
    GObjectRef<UMockdevIoctlData> resolved;
    std::vector<uint8_t> staged;

    bool direct() const { return !resolved; }
};

}  // namespace vrs::sim
