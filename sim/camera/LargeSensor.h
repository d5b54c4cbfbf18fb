// What the large-format Sony sensors (IMX455, IMX533, IMX571) share: low addresses
// with multi-byte values low byte first, standby 0x0000 (4 operating), a power-state
// register (1 operating, 5 low power), and a gain split into a protected range, a
// conversion-gain switch and an analog code.
#pragma once

#include "SensorModel.h"

namespace vrs::sim {

class LargeSensor : public SensorModel {
  public:
    static constexpr uint16_t kStandby = 0x0000, kGainRange = 0x067F;
    static constexpr uint16_t kOperating = 4, kPowerOn = 1, kLowPower = 5;

    explicit LargeSensor(uint16_t powerRegister) : power_(powerRegister) {}

    bool operating(const SensorRegisterFile& sensor) const override;
    bool asleep(const SensorRegisterFile& sensor) const override;

    // Gain in 0.1 dB from the range, the conversion gain and the analog code (a
    // 4095-step curve); the inverse of the drivers' encoding.
    static unsigned decodeGain(bool highConversionGain, uint16_t range, uint16_t analogCode,
                               unsigned hcg = 125);
    static uint16_t le16(const SensorRegisterFile& sensor, uint16_t reg);

  protected:
    // The delivered window's first pixel, in hardware-binned pixels, from the first
    // sensor column and row the sensor sends and the FPGA's crop past the margins; and
    // how much of what the FPGA asks for the sensor's window sizes let through.
    struct Window {
        int firstColumn, firstRow;  // sensor pixels
        int marginX, marginY;       // binned pixels the sensor sends before its window
        // Binned pixels in each line the sensor sends, its margin included; -1: the
        // whole row (no horizontal window in this mode).
        int lineLength = -1;
        int windowLines = 0;  // binned lines the sensor sends after its margin lines
    };
    static void place(const Window& window, unsigned hwBin, const FpgaRegisterFile& fpga, ReadoutSettings& s);

  private:
    uint16_t power_;
};

}  // namespace vrs::sim
