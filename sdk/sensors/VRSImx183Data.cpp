/*
 * CamResolutionSet writes one of these sets to three consecutive registers; when the sensor bins,
 * the bit depth does not affect the choice.
 */
#include "VRSImx183Data.h"

namespace imx183 {

const ReadoutMode kUnbinned8Bit{{0x00, 0x01, 0x20}};
const ReadoutMode kUnbinned16Bit{{0x00, 0x03, 0x30}};
const ReadoutMode kSensorBin2{{0x19, 0x11, 0x70}};
const ReadoutMode kSensorBin3{{0x2E, 0x18, 0x30}};

}  // namespace imx183
