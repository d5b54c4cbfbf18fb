/* A C program against the installed interface: the header is plain C and the
 * calls link with C linkage from the shared library. */
#include <stdio.h>
#include <string.h>

#include "VRSApi.h"

int main(void) {
    _VRSCameraProperties props;
    if (VRSGetAPIVersion() != 20251226 || strcmp(VRSGetSDKVersion(), "3.10.0") != 0) return 1;
    if (VRSGetCameraProperties(0, NULL) != VRS_ERROR_NULL_POINTER) return 1;
    if (VRSGetCameraPropertiesByID(16, &props) != VRS_ERROR_INVALID_ID) return 1;
    if (strcmp(VRSGetErrorString(VRS_ERROR_ALLOC_FAILED), "alloc memory failed") != 0) return 1;
    puts("ok");
    return 0;
}
