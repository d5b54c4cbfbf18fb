// Writes a frame the host read out to a FITS file, with the driver's own keys
// (AddFITSKeyInterface) beside the host's.
#pragma once

#include <string>

#include "HostExposure.h"
#include "x2/AddFITSKeyInterface.h"

struct FitsHeader {
    double exposure = 0;
    int bin = 1;
    std::string instrument;
};

enum class FitsError { None, Create, Write };

FitsError writeFits(const std::string& path, const ExposedFrame& frame, const FitsHeader& header,
                    AddFITSKeyInterface* keys, std::string& why);
