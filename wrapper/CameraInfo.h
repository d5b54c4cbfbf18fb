// One attached camera as the wrapper lists it.
#pragma once

#include <string>

struct _camera_info {
    int cameraId = -1;   // the SDK camera identifier
    std::string serial;  // serial number
    std::string name;    // model name, with the custom-ID suffix the SDK adds
};
