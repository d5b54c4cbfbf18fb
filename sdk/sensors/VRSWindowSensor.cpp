/*
 * Sets the window, readout mode and timing of sensors that differ only in their Variant. DesignOf
 * turns the variant into the register layout the base class works from. CamResolutionSet writes
 * the modes and window and stores windowHeight, from which ComputeTiming builds the base frame;
 * the resolution therefore has to be set before the timing is computed, or the frame length
 * belongs to the previous window.
 */
#include "VRSWindowSensor.h"

#include <algorithm>

namespace {

using H = VRSHoldSensor;

// Sensor registers by role.
constexpr uint16_t kRegStandby = 0x3000;
constexpr uint16_t kRegBinMode = 0x301B;
constexpr uint16_t kRegAdcMode = 0x3022, kRegOutputDepth = 0x3023;
constexpr uint16_t kRegWidth = 0x303E, kRegHeight = 0x3046;

// The ADC list: ten registers, a set for 16-bit output unbinned and one for the rest.
constexpr uint16_t kListRegisters[10] = {0x3C00, 0x3C01, 0x3C08, 0x3C09, 0x3C0A,
                                         0x3C0B, 0x3C0C, 0x3C0D, 0x3C0E, 0x3C0F};
// Both value lists run parallel to kListRegisters, entry for entry, so the three must be changed
// together.
constexpr uint8_t kListNarrow[10] = {0x0A, 0x0A, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
constexpr uint8_t kListWide[10] = {0x0C, 0x0C, 0x1E, 0x1D, 0x1D, 0x1D, 0x1D, 0x1D, 0x1C, 0x1B};

constexpr VRSSensorRow kStart[1] = {{kRegStandby, 0}};
constexpr VRSSensorRow kStop[1] = {{kRegStandby, 1}};
constexpr int kSensorBins[] = {2};

// Only the class, the set-up program and the high-gain base come from the variant; everything else
// here is shared, so a change affects each sensor built on this class.
H::Design DesignOf(const VRSWindowSensor::Variant& v) {
    return {.sensorClass = v.sensorClass,
            .hold = 0x3001,
            .streaming = {{}, kStart, 30, kStop, {}},
            .initProgram = v.initProgram,
            .init = {H::InitOrder::FpgaResetLast, {}},
            .gain = {.reg = 0x3070, .hcgReg = 0x3030, .hcgBase = v.hcgBase, .step = 3},
            .offset = {.reg = 0x30DC},
            // Kept on the sensor, then on even pixels and lines.
            .start = {.regX = 0x303C,
                      .regY = 0x3044,
                      .stepX = {2, 2, 2, 2},
                      .stepY = {2, 2, 2, 2},
                      .keepWindow = true},
            .shutter = {.reg = 0x3050},  // 3 bytes: the exposure's first line
            .lowPower = {.pauseOnEntry = 1, .pauseOnExit = 5},
            .hardwareBin = kSensorBins};
}

}  // namespace

// The base is built before variant_ exists, so DesignOf has to read the parameter. The variant is
// copied, but its initProgram is a span: the rows it points to must outlive this object.
VRSWindowSensor::VRSWindowSensor(int index, uint16_t pid, const Variant& variant)
    : VRSHoldSensor(index, pid, DesignOf(variant)), variant_(variant) {
    // Neither variant adds to the attributes, so they are read here.
    CamAttributesInit();
}

VRSWindowSensor::~VRSWindowSensor() {
    // Called here because a virtual call from the base's destructor would no longer reach this
    // class's overrides.
    Shutdown();
}

bool VRSWindowSensor::CamResolutionSet() {
    VRSLock lock(programMutex);
    const uint32_t b = bin;
    const bool wide = is16Bit, bin2 = hardBin == 2;
    // The width is rounded up to a multiple of 16: bin 2 with an output width of 1004 needs 2008
    // and gets 2016. The height is not rounded.
    windowWidth = (b * imgWidth + 15) / 16 * 16;
    windowHeight = b * imgHeight;
    Fx3ImgSenWrite(kRegOutputDepth, uint16_t(wide ? 1 : 0));
    // Each readout begins with lines the FPGA drops.
    FpgaImgCropSet(0, bin2 ? 11 : 21);
    Fx3ImgSenWrite(kRegBinMode, uint16_t(bin2 ? 1 : 0));
    // Binning in the sensor takes the narrow ADC set-up even when the output is 16-bit.
    const bool wideAdc = wide && !bin2;
    Fx3ImgSenWrite(kRegAdcMode, uint16_t(wideAdc ? variant_.adc.wideMode : 0));
    if (variant_.adc.readoutList) {
        const uint8_t* values = wideAdc ? kListWide : kListNarrow;
        for (size_t i = 0; i < std::size(kListRegisters); ++i) Fx3ImgSenWrite(kListRegisters[i], values[i]);
    }
    {
        // The inner block ends the hold right after the two writes, so the sensor takes width and
        // height together, before the steps below.
        auto hold = Hold();
        hold.Write(kRegWidth, windowWidth, 2);
        hold.Write(kRegHeight, windowHeight, 2);
    }
    SetOutputSize(wide ? 1 : 0);
    CamOffSet(offset);
    return true;
}

VRSSensorTiming::Result VRSWindowSensor::ComputeTiming() const {
    const Variant& v = variant_;
    const bool bin2 = hardBin == 2;
    const float width = float(softBin * imgWidth);
    // Taking an example rate of 400 and add of 1, a width of 3840 gives 10.6 µs, or 5.3 µs per
    // timing line at sensor bin 2. The fixed floor applies where it is larger.
    const float widthTerm =
        is16Bit ? width / v.width16.rate + v.width16.add : width / v.width8.rate + v.width8.add;
    // At sensor bin 2 a line of the timing reads two sensor lines.
    const float floor = bin2 ? std::max(v.floors.bin2, widthTerm / 2)
                             : std::max(is16Bit ? v.floors.wide : v.floors.narrow, widthTerm);
    return VRSSensorTiming::Compute(*this, {.baseLines = windowHeight + v.frame.overhead,
                                            .lineFloor = floor,
                                            .shutterMax = kShutterMax,
                                            .shutterMin = v.frame.shutterMin,
                                            .shutterLead = v.frame.shutterLead,
                                            .lineShare = bin2 ? 2.0f : 1.0f});
}
