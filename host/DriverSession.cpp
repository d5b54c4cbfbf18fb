/*
 * Hands a plug-in's factory six freshly made services and no serial port, then keeps the driver it
 * stores as a root and, when it is a camera, as a camera too.
 */
#include "DriverSession.h"

#include <memory>

#include "HostMutex.h"
#include "HostSleeper.h"
#include "HostTickCount.h"
#include "IniSettings.h"
#include "StreamLogger.h"

DriverSession::DriverSession(sbPlugInFactory2Type factory, const HostServices& services, int instanceIndex) {
    if (!factory) return;
    auto facade = std::make_unique<HostFacade>(services.uiSearchPath, services.log);
    auto sleeper = std::make_unique<HostSleeper>();
    auto settings = std::make_unique<IniSettings>(services.settingsFile);
    auto logger = std::make_unique<StreamLogger>(services.log);
    auto mutex = std::make_unique<HostMutex>();
    auto ticks = std::make_unique<HostTickCount>();
    void* made = nullptr;
    factory("Varenstar", instanceIndex, nullptr, facade.get(), sleeper.get(), settings.get(), logger.get(),
            mutex.get(), ticks.get(), &made);
    root_ = static_cast<DriverRootInterface*>(made);
    if (!root_) return;  // no driver took the services: they go with this scope
    // The driver owns them now.
    facade_ = facade.release();
    sleeper.release();
    settings.release();
    logger.release();
    mutex.release();
    ticks.release();
    // The downcast is unchecked, so the device type has to decide it; another kind of driver keeps
    // camera_ null and ok() false.
    if (root_->deviceType() == DeviceType::Camera) camera_ = static_cast<CameraDriverInterface*>(root_);
}

DriverSession::~DriverSession() {
    // Ends the services too, so a reference from facade() is dead after this.
    delete root_;
}
