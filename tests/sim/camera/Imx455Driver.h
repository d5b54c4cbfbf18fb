// Programs a virtual IMX455 camera with the requests its sensor driver sends: start,
// window, readout mode, FPGA size and bin, gain, black level, exposure.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "CameraWire.h"

namespace vrs::sim::test {

inline constexpr uint16_t kColourImx455 = 0x4554, kMonoImx455 = 0x4555;

// Drains whatever the camera sends now, pieces of at most `piece` bytes, until it has
// nothing more or `limit` bytes came.
inline Bytes drain(VirtualCamera& camera, size_t limit, size_t piece = 1 << 20) {
    Bytes out;
    while (out.size() < limit) {
        const BulkChunk c = camera.bulkIn(0x81, std::min(piece, limit - out.size()));
        if (c.status != BulkChunk::Status::Data) break;
        out.insert(out.end(), c.data, c.data + c.length);
    }
    return out;
}

// Drains until `size` bytes came, waiting for the camera's wake whenever it has
// nothing; returns what came when no wake arrives within the latch's outer limit.
inline Bytes awaitBytes(VirtualCamera& camera, WakeLatch& latch, size_t size) {
    Bytes out;
    while (out.size() < size) {
        const unsigned seen = latch.wakes();
        const Bytes got = drain(camera, size - out.size());
        out.insert(out.end(), got.begin(), got.end());
        if (got.empty() && !latch.waitBeyond(seen)) break;
    }
    return out;
}

class Imx455Driver {
  public:
    explicit Imx455Driver(VirtualCamera& camera) : camera_(camera) {}

    void sensor(uint16_t reg, uint16_t value) { sendOut(camera_, 0xB0, value, reg); }
    void sensor16(uint16_t reg, uint16_t value) {
        sendOut(camera_, 0xB1, 0, reg, {uint8_t(value), uint8_t(value >> 8)});
    }
    void fpga(uint16_t reg, uint8_t value) { sendOut(camera_, 0xC0, value, reg); }
    void fpgaHeld(uint16_t reg, const Bytes& payload) {
        fpga(1, 1);
        sendOut(camera_, 0xC1, 0, reg, payload);
        fpga(1, 0);
    }

    // Sensor operating, streaming on, FPGA running.
    void start() {
        sendOut(camera_, 0xA0, 1, 0);
        sensor(0x0000, 4);
        sensor(0x019E, 1);
        fpga(0, 0x10);
    }
    void stop() {
        fpga(0, 0);
        sensor(0x019E, 5);
        sensor(0x0000, 5);
        sendOut(camera_, 0xA0, 0, 0);
    }

    // The window size and readout mode for output size w × h at soft bin s.
    void resolution(unsigned w, unsigned h, unsigned softBin, unsigned hardBin, bool is16Bit, bool colourBin,
                    unsigned sensorMode = 0) {
        sensor16(0x0008, uint16_t(softBin * h + (hardBin > 1 ? 2 : 0)));
        sensor16(0x018C, uint16_t(softBin * w + (hardBin == 2 ? 12 : 24)));
        if (hardBin == 2)
            sensor(0x0001, 0x86);
        else if (hardBin == 3)
            sensor(0x0001, 0x89);
        else
            sensor(0x0001, uint16_t((is16Bit ? 0 : 0x80) + (sensorMode != 0 ? 1 : 0)));
        const uint8_t format = (hardBin == 1 && is16Bit) ? 3 : 1;
        fpgaImgSize(softBin * w, softBin * h, is16Bit, format, colourBin, uint8_t(softBin - 1));
    }

    void fpgaImgSize(uint32_t w, uint32_t h, bool is16Bit, uint8_t format, bool colourBin,
                     uint8_t binMinus1) {
        fpga(2, uint8_t(format | (is16Bit ? 0x80 : 0)));
        outMode_ = uint8_t((outMode_ & 0x10) | binMinus1 | (colourBin ? 0x80 : 0));
        fpga(4, outMode_);
        fpga(56, 0);
        uint32_t words = w * h * (is16Bit ? 2 : 1) / 4;
        if (binMinus1) words = words / (binMinus1 + 1u) / (binMinus1 + 1u);
        fpgaHeld(12, {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), uint8_t(words),
                      uint8_t(words >> 8), uint8_t(words >> 16), uint8_t(words >> 24)});
    }

    void binOutSum(bool sum) {
        outMode_ = uint8_t(sum ? outMode_ | 0x10 : outMode_ & ~0x10);
        fpga(4, outMode_);
    }

    struct Start {
        unsigned sensorX, sensorY;
    };
    // The window start for output start (x, y) at total bin `bin`.
    Start startPosition(unsigned x, unsigned y, unsigned bin, unsigned hardBin) {
        const unsigned sensorY = bin * y;
        sensor16(0x0006, uint16_t(sensorY + (hardBin == 3 ? 27 : 25)));
        if (hardBin == 3) {
            fpgaHeld(8, crop(x + 8, 10));
            return {bin * x, sensorY};
        }
        const unsigned step = bin == 3 ? 48 : 16;
        const unsigned sx = step * (bin * x / step);
        sensor16(0x00A6, uint16_t(sx / 16));
        fpgaHeld(8, hardBin == 2 ? crop(12, 14) : crop(24, 34));
        return {sx, sensorY};
    }

    // Gain in 0.1 dB, encoded as the driver does.
    void gain(unsigned g) {
        double analog;
        if (g < 5) {
            sensor(0x002D, 0);
            protectedWrite(0x067F, 0x22);
            analog = g + 30;
        } else if (g < 30) {
            sensor(0x002D, 0);
            protectedWrite(0x067F, 0x11);
            analog = g - 5;
        } else if (g < 125) {
            protectedWrite(0x067F, 0);
            analog = g - 30;
            sensor(0x002D, analog < 60 ? 0 : 4);
        } else {
            protectedWrite(0x067F, 0);
            analog = g - 125;
            sensor(0x002D, analog < 60 ? 1 : 5);
        }
        const uint16_t c = uint16_t(std::min(4095.0, std::trunc(4095 * (1 - std::pow(10, -analog / 200)))));
        sendOut(camera_, 0xB1, 0, 0x002E, {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8)});
    }
    void offset(unsigned o) {
        const uint16_t v = uint16_t(8 * o);
        sendOut(camera_, 0xB1, 0, 0x0040, {uint8_t(v), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 8)});
    }
    void exposureUs(double us) {
        const uint32_t ticks = uint32_t(float(us) / 6.4f);
        fpgaHeld(32, {uint8_t(ticks), uint8_t(ticks >> 8), uint8_t(ticks >> 16), uint8_t(ticks >> 24)});
    }
    // Sensor-timed frame of `lines` lines of `linePeriod` × 0.05 µs.
    void frameTiming(uint16_t linePeriod, uint32_t lines) {
        fpgaHeld(20, {uint8_t(linePeriod), uint8_t(linePeriod >> 8), uint8_t(lines), uint8_t(lines >> 8),
                      uint8_t(lines >> 16)});
    }
    void fpgaTimed(bool on) { fpga(3, on ? 1 : 0); }

  private:
    void protectedWrite(uint16_t reg, uint16_t value) {
        sendOut(camera_, 0xB3, value, uint16_t(reg - VirtualCamera::kSensorRegisterOffset));
    }
    static Bytes crop(unsigned x, unsigned y) {
        return {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
    }

    VirtualCamera& camera_;
    uint8_t outMode_ = 0;
};

}  // namespace vrs::sim::test
