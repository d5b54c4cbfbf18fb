/*
 * Turns a window of 16-bit sensor values into payload bytes and adds up their brightness. An HDR
 * frame goes through hdrMerge first, and the merged window is then binned and formatted by
 * payload; pixelSum works on the finished bytes. The functions keep no state between calls, so
 * their order matters only through the data handed on.
 */
#include "FpgaOutput.h"

#include <algorithm>

namespace vrs::sim {

std::vector<uint8_t> FpgaOutput::payload(const std::vector<uint16_t>& window, const ReadoutSettings& s) {
    std::vector<uint8_t> out(size_t(s.payloadBytes), 0);
    const uint32_t b = std::max(1u, s.fpgaBin);
    const uint32_t ow = s.width / b, oh = s.height / b;
    const size_t bytesPerPixel = s.is16Bit ? 2 : 1;
    // The smaller of what the binned window yields and what the payload can hold, so that
    // registers that disagree lead neither to a read past the window nor to a write past out.
    const size_t pixels = std::min<size_t>(size_t{ow} * oh, out.size() / bytesPerPixel);
    const uint32_t limit = s.is16Bit ? 65535 : 255;
    const bool perPlane = s.colourBin && b > 1;
    auto put = [&](size_t i, uint32_t value) {
        if (s.is16Bit) {
            out[2 * i] = uint8_t(value);
            out[2 * i + 1] = uint8_t(value >> 8);
        } else {
            out[i] = uint8_t(value);
        }
    };
    if (b == 1) {
        for (size_t i = 0; i < pixels; ++i) put(i, s.is16Bit ? window[i] : uint32_t(window[i] >> 8));
        return out;
    }
    // With b = 2, output column X = 3 averages or sums input columns 6 and 7, but per plane
    // columns 5 and 7, which share its place in the mosaic.
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t X = uint32_t(i % ow), Y = uint32_t(i / ow);
        uint32_t total = 0;
        for (uint32_t j = 0; j < b; ++j)
            for (uint32_t k = 0; k < b; ++k) {
                // Per plane: the same-colour pixels of the 2b × 2b block around it.
                const uint32_t x = perPlane ? 2 * b * (X / 2) + (X & 1) + 2 * k : X * b + k;
                const uint32_t y = perPlane ? 2 * b * (Y / 2) + (Y & 1) + 2 * j : Y * b + j;
                // Per plane, an odd output width reaches over the edge: width 6 with b = 2 sends X
                // = 2 to columns 4 and 6, and 6 is skipped.
                if (x >= s.width || y >= s.height) continue;
                const uint16_t v = window[size_t{y} * s.width + x];
                total += s.is16Bit ? v : uint32_t(v >> 8);
            }
        // Four 8-bit values of 100 give 255 as a sum, cut from 400, and 100 as an average.
        put(i, s.sum ? std::min(total, limit) : total / (b * b));
    }
    return out;
}

std::vector<uint16_t> FpgaOutput::hdrMerge(const std::vector<uint16_t>& longer,
                                           const std::vector<uint16_t>& shorter, const ReadoutSettings& s) {
    // Shifting by 4 brings the 12-bit limit to the 16-bit scale of the pixels: 4000 becomes 64000.
    const int64_t limit = int64_t{s.hdrLimit} << 4;
    std::vector<uint16_t> out(longer.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (longer[i] < limit) {
            out[i] = longer[i];
            continue;
        }
        const int64_t scaled = int64_t{shorter[i]} * s.hdrGain / 2048 - s.hdrOffset;
        // The inner min keeps the lower bound from passing the upper one, which std::clamp
        // requires.
        out[i] = uint16_t(std::clamp<int64_t>(scaled, std::min<int64_t>(limit, 65535), 65535));
    }
    return out;
}

uint32_t FpgaOutput::pixelSum(const uint8_t* payload, size_t bytes, bool is16Bit) {
    uint64_t sum = 0;
    // Pixels are little-endian, so the high byte of each sits at the odd index.
    if (is16Bit)
        for (size_t i = 1; i < bytes; i += 2) sum += payload[i];
    else
        for (size_t i = 0; i < bytes; ++i) sum += payload[i];
    return uint32_t(sum >> 4);
}

}  // namespace vrs::sim
