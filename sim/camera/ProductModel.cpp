#include "ProductModel.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace vrs::sim {

namespace {

// The initializer_lists copy nothing: they refer to arrays that live as long as the static table
// they are written in.
struct Family {
    std::initializer_list<uint16_t> ids;
    // This list and the next one count only for IDs that are also in `ids`, because of() skips the
    // row otherwise. The two are independent: 0x1782 is a colour camera without frame memory,
    // 0x1781 a mono one with it.
    std::initializer_list<uint16_t> colourIds;
    std::initializer_list<uint16_t> frameMemoryIds;
    uint32_t width, height;
    unsigned bitDepth;
    // Has to be non-zero, as SkyRenderer divides by it: 0.92 gives about 1.09 ADU per electron at
    // gain 0.
    double ePerAdu;
};

bool contains(std::initializer_list<uint16_t> list, uint16_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// One row per sensor.
const Family kFamilies[] = {
    {{0x1780, 0x1781, 0x1782, 0x1783, 0x178B}, {0x1780, 0x1782}, {0x1780, 0x1781}, 3096, 2078, 14, 0.92},
    {{0x1830, 0x1831}, {0x1830}, {0x1830, 0x1831}, 5544, 3684, 12, 3.795},
    {{0x2242}, {0x2242}, {}, 1304, 976, 12, 4.746},
    {{0x1740, 0x1741, 0x2493}, {0x1740}, {0x1740, 0x1741}, 1936, 1216, 12, 8.086},
    {{0x2944}, {0x2944}, {0x2944}, 4144, 2824, 14, 4.016},
    {{0x2945}, {}, {0x2945}, 8288, 5648, 14, 4.549},
    {{0x4281, 0x4285}, {}, {0x4281, 0x4285}, 3216, 2208, 12, 6.184},
    {{0x4291}, {}, {0x4291}, 1944, 1472, 12, 6.318},
    {{0x4321, 0x4325}, {}, {0x4321, 0x4325}, 1608, 1104, 12, 25.243},
    {{0x4554, 0x4555}, {0x4554}, {0x4554, 0x4555}, 9576, 6388, 16, 1.0924},
    {{0x4620, 0x4621, 0x4623, 0x462A}, {0x4620, 0x462A}, {0x4620, 0x4621}, 1944, 1096, 12, 3.014},
    {{0x2901}, {}, {0x2901}, 1944, 1096, 12, 3.589},
    {{0x4640, 0x464A}, {0x4640, 0x464A}, {0x4640}, 2712, 1538, 12, 2.995},
    {{0x5330, 0x5331, 0x5334, 0x5335, 0x5336, 0x5339},
     {0x5330, 0x5334, 0x5336},
     {0x5330, 0x5331, 0x5334, 0x5335, 0x5336, 0x5339},
     3008,
     3008,
     14,
     4.473},
    {{0x5681}, {}, {0x5681}, 2472, 2064, 12, 2.44},
    {{0x5714, 0x5715}, {0x5714}, {0x5714, 0x5715}, 6252, 4176, 16, 1.0941},
    {{0x5850, 0x5851, 0x5853, 0x5854, 0x5855},
     {0x5850, 0x5854},
     {0x5850, 0x5851, 0x5853, 0x5854, 0x5855},
     3856,
     2180,
     12,
     11.403},
    {{0x6620, 0x6621}, {0x6620}, {0x6620, 0x6621}, 1936, 1100, 12, 13.24},
    {{0x6640}, {0x6640}, {0x6640}, 2704, 1540, 12, 9.402},
    {{0x6780, 0x6781}, {0x6780}, {0x6780, 0x6781}, 3856, 2180, 12, 9.478},
    {{0x1302, 0x1303}, {0x1302}, {}, 1284, 964, 12, 4.45},
};

struct Name {
    uint16_t id;
    std::string_view name;
};

// Names may repeat (0x5334 and 0x5336 share one), but an ID should have a single row: a second one
// would override the name and be listed twice by productIds().
const Name kNames[] = {
    {0x4620, "Brel-C"},
    {0x6620, "Brel-C II"},
    {0x4640, "Dorvan-C II"},
    {0x1780, "Dorvan-C"},
    {0x1830, "VRS183C"},
    {0x5850, "Fennic-C"},
    {0x5330, "Galvo-C SQR"},
    {0x1740, "Hestor-C"},
    {0x6640, "Dorvan 664C"},
    {0x6780, "Dorvan 678C"},
    {0x2901, "Brel-M"},
    {0x4621, "Brel-M II"},
    {0x6621, "Brel 662M"},
    {0x1781, "Dorvan-M"},
    {0x1831, "VRS183M"},
    {0x4321, "Hestor-M MAX"},
    {0x4291, "Hestor-M MINI"},
    {0x5851, "Fennic-M"},
    {0x5331, "Galvo-M SQR"},
    {0x1741, "Hestor-M"},
    {0x6781, "Dorvan 678M"},
    {0x5681, "VRS568M"},
    {0x4281, "Hestor 428M MAX"},
    {0x1782, "Jurra-C"},
    {0x1302, "VRS130C"},
    {0x2242, "Kalmi-C"},
    {0x1783, "Jurra-M"},
    {0x1303, "Kalmi-M"},
    {0x2493, "Lusk-M"},
    {0x4623, "Kalmi 462M"},
    {0x5853, "Lusk 585M"},
    {0x4554, "Merrow 455C PRO"},
    {0x5714, "Nuvalo-C PRO"},
    {0x2944, "Tevrin-C PRO"},
    {0x5334, "Rosk-C PRO"},
    {0x5854, "Fennic-C PRO"},
    {0x4555, "Merrow 455M PRO"},
    {0x5715, "Nuvalo-M PRO"},
    {0x2945, "Tevrin-M PRO"},
    {0x5335, "Rosk-M PRO"},
    {0x5855, "Fennic-M PRO"},
    {0x4325, "Hestor-M MAX PRO"},
    {0x4285, "Hestor 428M MAX PRO"},
    {0x462A, "uLIX462C"},
    {0x464A, "uLIX464C"},
    {0x178B, "uLIX178M"},
    {0x5339, "ZRN Camera-S01"},
    {0x5336, "Rosk-C PRO"},
};

// Takes its size and order from kNames, so a new row there shows up in productIds() without a
// change here.
const auto kIds = [] {
    std::array<uint16_t, std::size(kNames)> ids{};
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = kNames[i].id;
    return ids;
}();

}  // namespace

// The span refers to a static array and stays valid for the whole run.
std::span<const uint16_t> ProductModel::productIds() {
    return kIds;
}

ProductModel ProductModel::of(uint16_t productId) {
    ProductModel m;
    m.productId = productId;
    for (const Name& n : kNames)
        if (n.id == productId) m.name = n.name;
    m.width = 1280;
    m.height = 960;
    for (const Family& f : kFamilies) {
        if (!contains(f.ids, productId)) continue;
        m.width = f.width;
        m.height = f.height;
        m.isColor = contains(f.colourIds, productId);
        m.bitDepth = f.bitDepth;
        m.ePerAduAtMinGain = f.ePerAdu;
        m.hasFrameMemory = contains(f.frameMemoryIds, productId);
        // The first family that lists the ID wins; a later row with the same ID would have no
        // effect.
        break;
    }
    // Kept outside the family rows because it singles out individual cameras: 0x178B has the
    // socket, while 0x1780 of the same family has none.
    m.hasTriggerInput = contains({0x178B, 0x462A, 0x464A}, productId);
    // These tests are not chained, so an ID put in two lists would get the later kind, and one in
    // no list keeps Pattern even if its family row is complete.
    if (contains({0x4554, 0x4555}, productId)) m.sensor = SensorKind::Imx455;
    if (contains({0x5330, 0x5331, 0x5334, 0x5335, 0x5336, 0x5339}, productId)) m.sensor = SensorKind::Imx533;
    if (contains({0x5714, 0x5715}, productId)) m.sensor = SensorKind::Imx571;
    if (contains({0x5850, 0x5851, 0x5853, 0x5854, 0x5855}, productId)) m.sensor = SensorKind::Imx585;
    if (contains({0x2901, 0x4620, 0x4621, 0x4623, 0x462A}, productId)) m.sensor = SensorKind::Imx462;
    if (contains({0x1780, 0x1781, 0x1782, 0x1783, 0x178B}, productId)) m.sensor = SensorKind::Imx178;
    if (contains({0x6620, 0x6621}, productId)) m.sensor = SensorKind::Imx662;
    // One kind can cover several families: 0x6640 is 2704 x 1540 and 0x6780 is 3856 x 2180, yet
    // both are decoded as Imx664.
    if (contains({0x6640, 0x6780, 0x6781}, productId)) m.sensor = SensorKind::Imx664;
    if (productId == 0x2242) m.sensor = SensorKind::Imx224;
    if (contains({0x4281, 0x4285, 0x4291, 0x4321, 0x4325}, productId)) m.sensor = SensorKind::Imx429;
    if (productId == 0x5681) m.sensor = SensorKind::Imx568;
    if (contains({0x4640, 0x464A}, productId)) m.sensor = SensorKind::Imx464;
    if (contains({0x1740, 0x1741, 0x2493}, productId)) m.sensor = SensorKind::Imx249;
    if (contains({0x1302, 0x1303}, productId)) m.sensor = SensorKind::Ar0130;
    if (contains({0x1830, 0x1831}, productId)) m.sensor = SensorKind::Imx183;
    if (contains({0x2944, 0x2945}, productId)) m.sensor = SensorKind::Imx294;
    return m;
}

}  // namespace vrs::sim
