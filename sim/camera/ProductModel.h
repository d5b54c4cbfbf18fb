// What the virtual camera needs to know about a model: the sensor's size and
// colour, its ADC, its gain scale and whether the camera keeps a frame memory.
#pragma once

#include <cstdint>

namespace vrs::sim {

enum class SensorKind {
    Imx455,   // readout decoded from its registers, a rendered sky
    Ar0130,   // the same, and it times its own frames
    Pattern,  // not modelled yet: the fixed test pattern of FrameStream
};

struct ProductModel {
    uint16_t productId = 0;
    SensorKind sensor = SensorKind::Pattern;
    uint32_t width = 0, height = 0;  // sensor pixels
    bool isColor = false;            // RGGB mosaic
    unsigned bitDepth = 12;
    double ePerAduAtMinGain = 1.0;
    bool hasFrameMemory = false;

    // Unknown product IDs get a small mono stand-in without frame memory.
    static ProductModel of(uint16_t productId);
};

}  // namespace vrs::sim
