#include "ListCommand.h"

#include <cstdio>

namespace vrs::cli {

Status ListCommand::run() {
    const int count = VRSGetCameraCount();
    std::printf("%d camera%s found\n", count, count == 1 ? "" : "s");
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties p;
        const _VRSErrorCode rc = VRSGetCameraProperties(i, &p);
        if (rc != VRS_OK) {
            std::printf("  [%d] VRSGetCameraProperties: %s\n", i, VRSGetErrorString(rc));
            continue;
        }
        std::printf("  %-2d %.256s  serial %.64s  path %.256s  %s\n", p.cameraID, p.modelName, p.serialNumber,
                    p.usbPath, p.isUSB3 ? "USB3" : "USB2");
    }
    std::fflush(stdout);
    return Status::success();
}

}  // namespace vrs::cli
