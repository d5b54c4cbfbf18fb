// The plug-in as shipped, but every camera it finds reports an 8-bit ADC, so that
// x2-host can take through dlopen the 8-bit frames no model of the family sends to
// the host driver yet.
#include "VRSCameraFactory.h"
#include "VRSCamerasManager.h"
#include "X2Camera.h"
#include "x2/X2PlugInEntry.h"

namespace {

// The registry exists once the library is loaded; the camera list is first read
// when a driver is made.
void useEightBitCameras() {
    VRSCamerasManager::GetInstance()->SetFactory([](int index, int pid) {
        auto camera = VRSCameraFactory::Create(index, pid);
        if (camera) camera->bitDepth = 8;
        return camera;
    });
}

}  // namespace

int sbPlugInName2(BasicStringInterface& name) {
    name = "X2 Camera Plugin Varenstar, 8-bit ADC test build";
    return 0;
}

int sbPlugInFactory2(const char* displayName, int instanceIndex, SerXInterface* serX,
                     TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
                     BasicIniUtilInterface* iniUtil, LoggerInterface* logger, MutexInterface* mutex,
                     TickCountInterface* tickCount, void** output) {
    if (!output) return 0;
    useEightBitCameras();
    *output = static_cast<DriverRootInterface*>(
        new X2Camera(displayName, instanceIndex, serX, facade, sleeper, iniUtil, logger, mutex, tickCount));
    return 0;
}
