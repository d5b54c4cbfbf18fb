// One named list of readout choices, picked by the user per exposure.
#pragma once

#include "BasicStringInterface.h"
#include "X2Types.h"

#define CameraDependentSettingInterface_Name "x2.host.CameraDependentSettingInterface/1.0"

// The choices are numbered: a count and a name per index describe them, and the chosen index
// travels with the exposure start.
class CameraDependentSettingInterface {
  public:
    virtual ~CameraDependentSettingInterface() = default;
    virtual int CCGetExtendedSettingName(int camera, CCD ccd, BasicStringInterface& name) = 0;
    virtual int CCGetExtendedValueCount(int camera, CCD ccd, int& count) = 0;
    virtual int CCGetExtendedValueName(int camera, CCD ccd, int index, BasicStringInterface& name) = 0;
    // Takes the place of `CCStartExposure`: `takeExposure` calls it when the request carries a
    // preset and the driver offers this interface.
    virtual int CCStartExposureAdditionalArgInterface(int camera, CCD ccd, double seconds, bool antiBlooming,
                                                      int pictureType, bool abortWhenGuiding,
                                                      int extendedIndex) = 0;
};
