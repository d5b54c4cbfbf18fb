/*
 * Lists the attached cameras, printing text as it goes or collecting JSON that is printed after
 * the loop. A camera whose properties cannot be read gets an error entry and the listing goes on,
 * so the command returns success even then, and also when no camera is found.
 */
#include "ListCommand.h"

#include <cstdio>

#include "CameraHandle.h"
#include "CameraJson.h"

namespace vrs::cli {

Status ListCommand::run(bool json) {
    const int count = VRSGetCameraCount();
    JsonWriter out;
    if (json)
        out.beginObject().value("count", count).beginArray("cameras");
    else
        std::printf("%d camera%s found\n", count, count == 1 ? "" : "s");
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties p;
        const _VRSErrorCode rc = VRSGetCameraProperties(i, &p);
        // The object is opened whatever the result, so "cameras" has as many entries as "count"
        // says; a failed one holds only "error".
        if (json) {
            out.beginObject();
            if (rc == VRS_OK)
                CameraJson::properties(out, p);
            else
                out.value("error", VRSGetErrorString(rc));
            out.endObject();
            continue;
        }
        if (rc != VRS_OK) {
            std::printf("  [%d] VRSGetCameraProperties: %s\n", i, VRSGetErrorString(rc));
            continue;
        }
        // Serial and speed come from the opened device: without them, the listing
        // would show an empty serial and a made-up speed.
        if (p.serialNumber[0] == 0) {
            std::printf("  %-2d %.256s  path %.256s  cannot be opened: %s\n", p.cameraID, p.modelName,
                        p.usbPath, CameraHandle::noAccessReason());
            continue;
        }
        std::printf("  %-2d %.256s  serial %.64s  path %.256s  %s\n", p.cameraID, p.modelName, p.serialNumber,
                    p.usbPath, p.isUSB3 ? "USB3" : "USB2");
    }
    // Closes the array and the root object, both opened before the loop.
    if (json) std::printf("%s\n", out.endArray().endObject().text().c_str());
    std::fflush(stdout);
    return Status::success();
}

}  // namespace vrs::cli
