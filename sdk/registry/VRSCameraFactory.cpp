/*
 * Turns a USB product ID into a new camera object through a constant table that pairs each ID with
 * a function building one sensor class. Create searches the table from the front and calls the
 * function it finds. Several IDs may share a class, so the object is also given the ID it was made
 * for. There is no mutable state here, and opening the camera is left to the caller.
 */
#include "VRSCameraFactory.h"

#include <algorithm>
#include <array>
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

namespace VRSCameraFactory {

namespace {

using Maker = std::unique_ptr<VRSCamera> (*)(int index, uint16_t productID);

// One instance per sensor class gives all constructors the same plain function signature, which is
// what lets the table hold them as constants.
template <class Sensor>
std::unique_ptr<VRSCamera> Make(int index, uint16_t productID) {
    return std::make_unique<Sensor>(index, productID);
}

// The array size below must equal the number of rows: a smaller one does not compile, while a
// larger one adds zeroed entries with a null make, which product ID 0 would match.
struct Entry {
    uint16_t productID;
    Maker make;
};

// One line per sensor class.
// clang-format off
constexpr std::array<Entry, 48> kClasses{{
    {0x1302, &Make<VRSAr0130>}, {0x1303, &Make<VRSAr0130>},
    {0x1780, &Make<VRSImx178>}, {0x1781, &Make<VRSImx178>}, {0x1782, &Make<VRSImx178>},
        {0x1783, &Make<VRSImx178>}, {0x178B, &Make<VRSImx178>},
    {0x1830, &Make<VRSImx183>}, {0x1831, &Make<VRSImx183>},
    {0x2242, &Make<VRSImx224>},
    {0x1740, &Make<VRSImx249>}, {0x1741, &Make<VRSImx249>}, {0x2493, &Make<VRSImx249>},
    {0x2944, &Make<VRSImx294>}, {0x2945, &Make<VRSImx294>},
    {0x4281, &Make<VRSImx428>}, {0x4285, &Make<VRSImx428>},
    {0x4291, &Make<VRSImx429>},
    {0x4321, &Make<VRSImx432>}, {0x4325, &Make<VRSImx432>},
    {0x4554, &Make<VRSImx455>}, {0x4555, &Make<VRSImx455>},
    {0x2901, &Make<VRSImx462>}, {0x4620, &Make<VRSImx462>}, {0x4621, &Make<VRSImx462>},
        {0x4623, &Make<VRSImx462>}, {0x462A, &Make<VRSImx462>},
    {0x4640, &Make<VRSImx464>}, {0x464A, &Make<VRSImx464>},
    {0x5330, &Make<VRSImx533>}, {0x5331, &Make<VRSImx533>}, {0x5334, &Make<VRSImx533>},
        {0x5335, &Make<VRSImx533>}, {0x5336, &Make<VRSImx533>}, {0x5339, &Make<VRSImx533>},
    {0x5681, &Make<VRSImx568>},
    {0x5714, &Make<VRSImx571>}, {0x5715, &Make<VRSImx571>},
    {0x5850, &Make<VRSImx585>}, {0x5851, &Make<VRSImx585>}, {0x5853, &Make<VRSImx585>},
        {0x5854, &Make<VRSImx585>}, {0x5855, &Make<VRSImx585>},
    {0x6620, &Make<VRSImx662>}, {0x6621, &Make<VRSImx662>},
    {0x6640, &Make<VRSImx664>},
    {0x6780, &Make<VRSImx678>}, {0x6781, &Make<VRSImx678>},
}};
// clang-format on

}  // namespace

std::unique_ptr<VRSCamera> Create(int index, int productID) {
    // The comparison is done as int, so a value outside 16 bits matches nothing: 0x11302 is not
    // taken for 0x1302.
    const auto it = std::find_if(kClasses.begin(), kClasses.end(),
                                 [productID](const Entry& e) { return e.productID == productID; });
    if (it == kClasses.end()) return nullptr;
    return it->make(index, it->productID);
}

}  // namespace VRSCameraFactory
