// What the virtual camera needs to know about a model: its name, the sensor's size
// and colour, its ADC, its gain scale and whether the camera keeps a frame memory.
// The list is the camera's own, kept apart from the SDK's model table, so that a
// wrong entry on either side shows up as a disagreement rather than agreeing with itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vrs::sim {

enum class SensorKind {
    Imx455,  // readout decoded from its registers, a rendered sky
    Imx533,
    Imx571,
    Imx585,
    Imx462,  // also the IMX290
    Imx178,
    Imx662,
    Imx664,  // also the IMX678
    Imx224,
    Imx429,  // also the IMX428 and IMX432
    Imx568,
    Imx464,
    Imx183,
    Imx249,   // also the IMX174
    Imx294,   // also the IMX492
    Ar0130,   // the same, and it times its own frames
    Pattern,  // not modelled yet: the fixed test pattern of FrameStream
};

inline constexpr uint16_t kVendorId = 0xA0A0;

struct ProductModel {
    uint16_t productId = 0;
    std::string_view name;  // the USB product string; empty for IDs not in the list
    SensorKind sensor = SensorKind::Pattern;
    uint32_t width = 0, height = 0;  // sensor pixels
    bool isColor = false;            // RGGB mosaic
    unsigned bitDepth = 12;
    double ePerAduAtMinGain = 1.0;
    bool hasFrameMemory = false;
    bool hasTriggerInput = false;  // a socket a trigger line can be wired to

    // Unknown product IDs get a small mono stand-in without frame memory.
    static ProductModel of(uint16_t productId);
    // Every product ID the virtual camera knows, in no particular order.
    static std::span<const uint16_t> productIds();
};

}  // namespace vrs::sim
