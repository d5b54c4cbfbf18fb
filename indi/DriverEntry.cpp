// The driver's entry points: libindidriver's event loop calls these for every device
// of the process. Each attached camera is one device, listed once when the driver
// starts, since listing again could hand a camera's identifier to another camera.
#include <cstring>
#include <memory>
#include <vector>

#include "CameraListing.h"
#include "VarenstarCcd.h"

namespace {

std::vector<std::unique_ptr<vrs::indi::VarenstarCcd>>& devices() {
    static std::vector<std::unique_ptr<vrs::indi::VarenstarCcd>> list = [] {
        std::vector<std::unique_ptr<vrs::indi::VarenstarCcd>> made;
        for (const auto& camera : vrs::indi::CameraListing::enumerate())
            made.push_back(std::make_unique<vrs::indi::VarenstarCcd>(camera));
        if (made.empty()) IDLog("No Varenstar camera is attached.\n");
        return made;
    }();
    return list;
}

bool addressed(const char* dev, vrs::indi::VarenstarCcd& ccd) {
    return dev == nullptr || strcmp(dev, ccd.getDeviceName()) == 0;
}

}  // namespace

// libindidriver's main() calls these by name, so they must be visible to it.
#define VRS_INDI_ENTRY extern "C" __attribute__((visibility("default")))

VRS_INDI_ENTRY void ISGetProperties(const char* dev) {
    for (auto& d : devices())
        if (addressed(dev, *d)) d->ISGetProperties(dev);
}

VRS_INDI_ENTRY void ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) {
    for (auto& d : devices())
        if (addressed(dev, *d)) d->ISNewSwitch(dev, name, states, names, n);
}

VRS_INDI_ENTRY void ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) {
    for (auto& d : devices())
        if (addressed(dev, *d)) d->ISNewText(dev, name, texts, names, n);
}

VRS_INDI_ENTRY void ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) {
    for (auto& d : devices())
        if (addressed(dev, *d)) d->ISNewNumber(dev, name, values, names, n);
}

VRS_INDI_ENTRY void ISNewBLOB(const char* dev, const char* name, int sizes[], int blobsizes[], char* blobs[],
                              char* formats[], char* names[], int n) {
    for (auto& d : devices())
        if (addressed(dev, *d)) d->ISNewBLOB(dev, name, sizes, blobsizes, blobs, formats, names, n);
}

VRS_INDI_ENTRY void ISSnoopDevice(XMLEle* root) {
    for (auto& d : devices()) d->ISSnoopDevice(root);
}
