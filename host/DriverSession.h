// One driver instance made by a plug-in's factory with a full set of host services:
// a mutex, the INI settings store, a logger, a sleeper, a tick count and the facade
// with its dialog service. The driver owns the services; the session owns the driver.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>
#include <string>

#include "HostFacade.h"
#include "x2/CameraDriverInterface.h"
#include "x2/X2PlugInEntry.h"

struct HostServices {
    QString settingsFile;      // the INI file
    QStringList uiSearchPath;  // folders holding the dialog descriptions
    std::ostream* log = nullptr;
};

class DriverSession {
  public:
    DriverSession(sbPlugInFactory2Type factory, const HostServices& services, int instanceIndex = 0);
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    bool ok() const { return camera_ != nullptr; }
    CameraDriverInterface& camera() { return *camera_; }
    HostFacade& facade() { return *facade_; }  // owned by the driver, lives as long

    // The driver's interface of that name, or null.
    template <typename T>
    T* query(const char* name) {
        void* out = nullptr;
        if (root_) root_->queryAbstraction(name, &out);
        return static_cast<T*>(out);
    }

  private:
    DriverRootInterface* root_ = nullptr;
    CameraDriverInterface* camera_ = nullptr;
    HostFacade* facade_ = nullptr;
};
