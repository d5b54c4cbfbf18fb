#include "VRSCameraFactory.h"

#include <cstdint>

#include "VRSAr0130.h"
#include "VRSImx178.h"
#include "VRSImx183.h"
#include "VRSImx224.h"
#include "VRSImx249.h"
#include "VRSImx294.h"
#include "VRSImx428.h"
#include "VRSImx429.h"
#include "VRSImx432.h"
#include "VRSImx455.h"
#include "VRSImx462.h"
#include "VRSImx464.h"
#include "VRSImx533.h"
#include "VRSImx568.h"
#include "VRSImx571.h"
#include "VRSImx585.h"
#include "VRSImx662.h"
#include "VRSImx664.h"
#include "VRSImx678.h"
#include "VRSProductTable.h"

namespace VRSCameraFactory {

namespace {

// One instance per sensor class gives all constructors the same plain function signature, which is
// what lets the table hold them as constants.
template <class Sensor>
std::unique_ptr<VRSCamera> Make(int index, uint16_t productID) {
    return std::make_unique<Sensor>(index, productID);
}

std::unique_ptr<VRSCamera> MakeOf(vrs::SensorClass c, int index, uint16_t productID) {
    using C = vrs::SensorClass;
    switch (c) {
        case C::Ar0130:
            return Make<VRSAr0130>(index, productID);
        case C::Imx178:
            return Make<VRSImx178>(index, productID);
        case C::Imx183:
            return Make<VRSImx183>(index, productID);
        case C::Imx224:
            return Make<VRSImx224>(index, productID);
        case C::Imx249:
            return Make<VRSImx249>(index, productID);
        case C::Imx294:
            return Make<VRSImx294>(index, productID);
        case C::Imx428:
            return Make<VRSImx428>(index, productID);
        case C::Imx429:
            return Make<VRSImx429>(index, productID);
        case C::Imx432:
            return Make<VRSImx432>(index, productID);
        case C::Imx455:
            return Make<VRSImx455>(index, productID);
        case C::Imx462:
            return Make<VRSImx462>(index, productID);
        case C::Imx464:
            return Make<VRSImx464>(index, productID);
        case C::Imx533:
            return Make<VRSImx533>(index, productID);
        case C::Imx568:
            return Make<VRSImx568>(index, productID);
        case C::Imx571:
            return Make<VRSImx571>(index, productID);
        case C::Imx585:
            return Make<VRSImx585>(index, productID);
        case C::Imx662:
            return Make<VRSImx662>(index, productID);
        case C::Imx664:
            return Make<VRSImx664>(index, productID);
        case C::Imx678:
            return Make<VRSImx678>(index, productID);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<VRSCamera> Create(int index, int productID) {
    if (productID < 0 || productID > 0xFFFF) return nullptr;
    const vrs::Product* row = vrs::productOf(uint16_t(productID));
    return row ? MakeOf(row->sensorClass, index, row->productId) : nullptr;
}

}  // namespace VRSCameraFactory
