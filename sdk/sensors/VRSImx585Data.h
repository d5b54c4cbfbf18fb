// The IMX585's readouts, the sets of its readout table (data/imx585/readout.csv).
#pragma once

#include <cstddef>

namespace imx585 {

// Readout mode: the value sets of kReadoutValues, one for each of five readouts.
enum ReadoutSet : size_t { kHdrBin2, kHdrBin1, kBin2, kBin1Wide, kBin1Narrow, kReadoutSets };

}  // namespace imx585
