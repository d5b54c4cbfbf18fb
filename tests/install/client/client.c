/* A client of the installed SDK: lists the cameras, and checks that the header it
 * was built with describes the library it loaded. */
#include <VRSApi.h>
#include <stdio.h>

int main(void) {
    if (VRSGetAPIVersion() != VRS_API_VERSION) {
        fprintf(stderr, "header %d, library %d\n", VRS_API_VERSION, VRSGetAPIVersion());
        return 1;
    }
    const int count = VRSGetCameraCount();
    for (int i = 0; i < count; ++i) {
        _VRSCameraProperties p;
        if (VRSGetCameraProperties(i, &p) != VRS_OK) return 1;
        printf("%d %s %s\n", p.cameraID, p.modelName, p.serialNumber);
    }
    return count > 0 ? 0 : 1;
}
