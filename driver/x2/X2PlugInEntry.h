// The two functions a plug-in library exports, and their types as the host looks them up.
#pragma once

#include "BasicIniUtilInterface.h"
#include "BasicStringInterface.h"
#include "LoggerInterface.h"
#include "MutexInterface.h"
#include "SerXInterface.h"
#include "SleeperInterface.h"
#include "TheSkyXFacadeForDriversInterface.h"
#include "TickCountInterface.h"

#define X2_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The plug-in's name for the host's list of drivers.
X2_PLUGIN_EXPORT int sbPlugInName2(BasicStringInterface& name);

// Creates one driver that owns every service object it is handed (the serial port
// excepted); stores it, as its DriverRootInterface, in `*output`.
X2_PLUGIN_EXPORT int sbPlugInFactory2(const char* displayName, int instanceIndex, SerXInterface* serX,
                                      TheSkyXFacadeForDriversInterface* facade, SleeperInterface* sleeper,
                                      BasicIniUtilInterface* iniUtil, LoggerInterface* logger,
                                      MutexInterface* mutex, TickCountInterface* tickCount, void** output);

using sbPlugInName2Type = int (*)(BasicStringInterface&);
using sbPlugInFactory2Type = int (*)(const char*, int, SerXInterface*, TheSkyXFacadeForDriversInterface*,
                                     SleeperInterface*, BasicIniUtilInterface*, LoggerInterface*,
                                     MutexInterface*, TickCountInterface*, void**);
