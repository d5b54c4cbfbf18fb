#include "VRSCameraFactory.h"

namespace VRSCameraFactory {

// No sensor driver class is built in yet, so no product ID has one.
std::unique_ptr<VRSCamera> Create(int /*index*/, int /*productID*/) {
    return nullptr;
}

}  // namespace VRSCameraFactory
