// vrs: the command-line client of the Varenstar SDK.
#include <cstdio>
#include <cstring>
#include <string>

#include "VRSApi.h"

namespace {

const char* kUsage =
    "Usage: vrs COMMAND\n"
    "\n"
    "Commands:\n"
    "  list       list the attached cameras\n"
    "  version    print the SDK and API versions\n"
    "  help       show this text\n"
    "\n"
    "Run it under vrs-virtual to meet virtual cameras:\n"
    "  vrs-virtual --camera \"Fennic-C PRO\" --camera \"Fennic-C PRO\" -- vrs list\n";

const char* formatName(_VRSImageFormat f) {
    switch (f) {
        case VRS_RAW8:
            return "RAW8";
        case VRS_RAW16:
            return "RAW16";
        case VRS_RGB24:
            return "RGB24";
        case VRS_MONO8:
            return "MONO8";
        default:
            return "?";
    }
}

int list() {
    const int count = VRSGetCameraCount();
    std::printf("%d camera%s found\n", count, count == 1 ? "" : "s");
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties p;
        const _VRSErrorCode rc = VRSGetCameraProperties(i, &p);
        if (rc != VRS_OK) {
            std::printf("  [%d] listed, but this SDK has no driver for the model yet (%s)\n", i,
                        VRSGetErrorString(rc));
            continue;
        }
        std::string formats;
        for (int f = 0; f < 8 && p.imageFormats[f] != VRS_FORMAT_END; ++f)
            formats += std::string(formats.empty() ? "" : ",") + formatName(p.imageFormats[f]);
        std::printf("  [%d] id %d  %s  serial %.64s  %s  %dx%d  %s  path %.256s\n", i, p.cameraID,
                    p.modelName, p.serialNumber, p.isUSB3 ? "USB3" : "USB2", p.maxWidth, p.maxHeight,
                    formats.c_str(), p.usbPath);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "list") return list();
    if (cmd == "version") {
        std::printf("SDK %s, API %d\n", VRSGetSDKVersion(), VRSGetAPIVersion());
        return 0;
    }
    if (cmd == "help" || cmd == "--help" || cmd == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
