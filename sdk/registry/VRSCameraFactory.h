// Chooses the sensor driver class of a camera by its USB product ID.
#pragma once

#include <memory>

#include "VRSCamera.h"

namespace VRSCameraFactory {

// A new, unopened camera object of the class that drives `productID`, or null.
std::unique_ptr<VRSCamera> Create(int index, int productID);

}  // namespace VRSCameraFactory
