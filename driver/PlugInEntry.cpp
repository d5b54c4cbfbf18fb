// The library's two exported functions.
#include "X2Camera.h"
#include "x2/X2PlugInEntry.h"

int sbPlugInName2(BasicStringInterface& name) {
    name = "X2 Camera Plugin Varenstar";
    return 0;
}

int sbPlugInFactory2(const char* displayName, int instanceIndex, SerXInterface* serX,
                     TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
                     BasicIniUtilInterface* iniUtil, LoggerInterface* logger, MutexInterface* mutex,
                     TickCountInterface* tickCount, void** output) {
    // With nowhere to put the driver, nothing is built, since the new object would leak.
    if (!output) return 0;
    *output = nullptr;
    // The cast comes before the pointer turns into void*: the host gets an untyped address, and it
    // must be that of the DriverRootInterface part.
    auto* driver =
        new X2Camera(displayName, instanceIndex, serX, facade, sleeper, iniUtil, logger, mutex, tickCount);
    *output = static_cast<DriverRootInterface*>(driver);
    return 0;
}
