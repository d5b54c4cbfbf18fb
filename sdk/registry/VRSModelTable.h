// The camera models of the Varenstar family: USB product ID and model name.
// Discovery builds its model table from this list; the virtual camera takes its
// product string from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vrs {

inline constexpr uint16_t kVendorId = 0xA0A0;

struct ModelName {
    uint16_t productId;
    std::string_view name;
};

inline constexpr std::array<ModelName, 48> kModelNames{{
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
}};

// The model name of a product ID, or an empty view when the ID is not a model of ours.
constexpr std::string_view modelNameOf(uint16_t productId) {
    for (const auto& m : kModelNames)
        if (m.productId == productId) return m.name;
    return {};
}

}  // namespace vrs
