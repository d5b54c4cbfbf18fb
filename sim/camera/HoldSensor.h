// A sensor that takes its settings between writes of a register hold (SensorRegisterFile.h)
// and whose window, shutter and standby sit in registers of its own. The readout is
// decoded the same way for all of them:
//
// - window: start and size in sensor pixels (or binned ones, where the sensor says so);
//   the sensor bins by hwBin and emits, per
//   readout, margin lines and pixels before the window (margins()), which the FPGA
//   drops by its crop register 8, so the first pixel delivered is
//   (start / hwBin + crop − margin) in hardware-binned pixels;
// - a window never given a size means a sensor never set up: it sends its test
//   pattern (FrameStream's), in the length FPGA register 12 asks for;
// - exposure: with FPGA register 3 bit 0 the FPGA times it (register 32); else it is
//   the lines from the shutter line to the end of the frame the FPGA drives
//   (registers 20 and 22: line period in 50 ns units, lines per frame), less `shutterLead`;
// - standby register 0: operating;
// - the data link comes back by itself after low power.
#pragma once

#include "SensorModel.h"

namespace vrs::sim {

class HoldSensor : public SensorModel {
  public:
    struct Layout {
        uint16_t hold;
        uint16_t standby;
        uint16_t startX, startY, width, height;  // 16-bit values
        uint16_t shutter;
        unsigned shutterBytes;
        unsigned shutterLead;  // lines the frame spends between the shutter line and the exposure's end
    };

    explicit HoldSensor(const Layout& layout) : layout_(layout) {}

    ReadoutSettings decode(const SensorRegisterFile& sensor, const FpgaRegisterFile& fpga) const final;
    bool operating(const SensorRegisterFile& sensor) const override;
    std::optional<uint16_t> holdRegister() const override { return layout_.hold; }
    bool linkNeedsReconnect() const override { return false; }

    // A value written low byte first over `bytes` addresses.
    static uint32_t le(const SensorRegisterFile& sensor, uint16_t reg, unsigned bytes);
    // The exposure the sensor's shutter line gives in the frame the FPGA drives, µs;
    // none when the FPGA times the exposure itself. `lead`: lines between the shutter
    // line's count and the exposure's start.
    static std::optional<double> shutterExposureUs(const SensorRegisterFile& sensor,
                                                   const FpgaRegisterFile& fpga, uint16_t shutter,
                                                   unsigned bytes, unsigned lead);

  protected:
    struct Margins {
        int h, v;
    };
    virtual unsigned sensorBin(const SensorRegisterFile& sensor) const = 0;
    // Window registers counted in binned pixels when the sensor bins, else in sensor pixels.
    virtual bool windowInBinnedPixels() const { return false; }
    virtual Margins margins(const SensorRegisterFile& sensor, unsigned hwBin) const = 0;
    // Gain, conversion gain, black level, ADC and what else sets the pixel values.
    virtual void decodeSignal(const SensorRegisterFile& sensor, ReadoutSettings& settings) const = 0;

  private:
    Layout layout_;
};

}  // namespace vrs::sim
