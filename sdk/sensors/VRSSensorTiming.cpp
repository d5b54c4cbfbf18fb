/*
 * Turns the camera's settings into a line length, a frame length and a shutter value, and hands
 * them to the FPGA. BudgetOf works out what a frame costs on the link, Compute combines that with
 * the class's Frame into a Result, and Publish and Program carry the Result to the camera's fields
 * and the FPGA. Times are in µs and rates in bytes per ms, hence the factor 1000 wherever bytes
 * are divided by a rate.
 */
#include "VRSSensorTiming.h"

#include <algorithm>
#include <cmath>

#include "VRSCamera.h"
#include "VRSLog.h"

VRSSensorTiming::Budget VRSSensorTiming::BudgetOf(const VRSCamera& cam) {
    Budget b{};
    const uint32_t s = cam.softBin;
    b.sensorWidth = cam.imgWidth * s;
    b.sensorLines = cam.imgHeight * s;
    b.width = cam.hasFpgaBin ? uint32_t(cam.imgWidth) : b.sensorWidth;
    b.height = cam.hasFpgaBin ? uint32_t(cam.imgHeight) : b.sensorLines;
    b.lineBytes = float((cam.is16Bit ? 2 : 1) * b.width);

    b.link = cam.isUSB3 ? cam.usb3Bandwidth : cam.usb2Bandwidth;
    b.rate = cam.isUsbBwLimitSupported ? b.link * float(cam.usbBwLimit) / 100.0f : b.link;
    // Keeps the rate above zero for the divisions below, even with a bandwidth limit of 0 %.
    b.rate = std::max(b.rate, 12000.0f);
    // The excess of the GPIF bandwidth over the usable rate in 1/256 steps: equal gives 0, twice
    // the rate gives 256.
    b.gpifPace = uint16_t(int32_t((cam.gpifBandwidth / b.rate - 1.0f) * 256.0f));

    // For example, 7680 bytes a line and 2160 lines at 400000 bytes per ms take 41472 µs.
    b.transfer = b.lineBytes * float(b.height) * 1000.0f / b.rate;
    if (cam.hasFrameMemory) b.transfer *= 0.95f;
    b.exposure = float(cam.exposure);
    b.period = std::max({b.exposure, b.transfer, 0.0f});
    if (cam.isFrameRateLimitSupported && cam.frameRateLimit > 0)
        b.period = std::max({1000000.0f / float(cam.frameRateLimit), b.transfer, b.exposure});
    return b;
}

VRSSensorTiming::Result VRSSensorTiming::Compute(const VRSCamera& cam, const Frame& f) {
    Result r{};
    const Budget b = BudgetOf(cam);
    const bool longExp = cam.isLongExposure;
    const uint32_t v0 = f.baseLines;
    r.baseFrameLines = v0;
    r.gpifPace = b.gpifPace;

    const float share = f.lineShare;
    float lt;
    if (cam.hasFrameMemory) {
        lt = b.lineBytes * 1000.0f / cam.frameMemoryRate;
    } else {
        // The line may stretch to fill the period, but to no more than three times its cost on the
        // full link, and it never gets shorter than its cost at the usable rate.
        lt = std::min(3.0f * b.lineBytes * 1000.0f / b.link, share * b.period / float(v0));
        lt = std::max(lt, b.lineBytes * 1000.0f / b.rate);
    }
    // This cancels the share multiplied into the period above: a share of 2 halves the link's
    // terms but leaves the period per base line unchanged.
    lt /= share;
    lt = std::max({lt, float(b.sensorWidth) / cam.sensorPixelRate / share, f.lineFloor});
    if (!longExp) lt = SlackFloor(lt, b, float(f.shutterMax));
    lt = LongExposureFloor(lt, cam);
    r.lineTime = lt;
    r.linePeriods = LinePeriods(lt, cam);
    const float l = cam.lineClockUnit * float(r.linePeriods);
    r.actualLineTime = l;

    auto even = [&f](int64_t lines) { return f.evenFrame ? (lines + 1) / 2 * 2 : lines; };
    int64_t v = even(v0), shutter = f.shutterMin;
    // A long exposure skips this block and keeps the base frame and the minimum shutter, because
    // the FPGA times it.
    if (!longExp) {
        if (float(v) < b.period / l) v = even(int64_t(b.period / l));
        const int64_t n = ExposureLines(std::max(b.exposure - f.exposureOffset, 1.0f), l);
        shutter = v - f.shutterLead - n;
        // With v = 1000, lead 4, n = 998 and a minimum of 8, the shutter comes to -2; the frame
        // grows to 1010 lines and the shutter lands on 8.
        if (shutter < f.shutterMin) {
            // Lengthen the frame rather than cut the exposure short.
            v = even(v + f.shutterMin - shutter);
            shutter = v - f.shutterLead - n;
        }
        shutter = std::min<int64_t>(shutter, f.shutterMax);
    }
    v = std::min<int64_t>(v, int64_t(cam.maxFrameLines) - 1);
    r.frameLines = uint32_t(v);
    r.shutter = uint32_t(shutter);
    r.frameReadoutTime = uint32_t(float(v) * l);
    // For a long exposure the period covers transfer and readout only, not the exposure itself.
    r.framePeriod = std::max(longExp ? b.transfer : b.period, float(r.frameReadoutTime));
    const float frameBytes = b.lineBytes * float(b.height);
    // The frame's bytes are spread over the base lines, so lines added for the exposure do not
    // slow the transfer.
    r.frameTransferPace = std::min(b.rate, std::trunc(frameBytes * 1000.0f / (l * float(v0))));
    return r;
}

// With a period of 200000 µs, an exposure of 50000 and a range of 20000 lines, the slack is 160000
// µs, so a 5 µs line is raised to 8 µs.
float VRSSensorTiming::SlackFloor(float lineTime, const Budget& b, float shutterMax) {
    const float slack = b.period < b.exposure ? 10000.0f : b.period - b.exposure + 10000.0f;
    return lineTime * shutterMax < slack ? slack / shutterMax : lineTime;
}

// With a threshold of 1000000 µs and 100000 lines at most, a 5 µs line reaches only 600000 µs with
// the margin, so it becomes 11 µs.
float VRSSensorTiming::LongExposureFloor(float lineTime, const VRSCamera& cam) {
    const float threshold = float(cam.longExposureThreshold);
    if (float(cam.maxFrameLines) * lineTime + 100000.0f < threshold)
        return (threshold + 100000.0f) / float(cam.maxFrameLines);
    return lineTime;
}

uint32_t VRSSensorTiming::LinePeriods(float lineTime, const VRSCamera& cam) {
    // Working in thousandths drops tiny float excess before rounding up: 100.0004 clocks stay 100,
    // while 100.002 become 101.
    const int64_t scaled = int64_t(lineTime / cam.lineClockUnit * 1000.0f);
    const uint32_t h = uint32_t(scaled / 1000) + (scaled % 1000 != 0 ? 1 : 0);
    return std::min(h, cam.maxLinePeriod);
}

int64_t VRSSensorTiming::ExposureLines(float exposure, float line) {
    // The rounding looks at the first decimal only: 2.49 lines give 2, 2.5 give 3, and 0.2 is
    // raised to 1.
    const int64_t tenths = int64_t(exposure / line * 10.0f);
    const int64_t n = tenths / 10 + (tenths % 10 >= 5 ? 1 : 0);
    return n == 0 ? 1 : n;
}

void VRSSensorTiming::Publish(VRSCamera& cam, const Result& t) {
    cam.frameReadoutTime = t.frameReadoutTime;
    cam.framePeriod = t.framePeriod;
    cam.frameTransferPace = t.frameTransferPace;
}

void VRSSensorTiming::Log(const VRSCamera& cam, const Result& t) {
    VRS_LOG(
        Debug, Sensor,
        "%s timing: exposure %llu us, line %.3f us (%u clocks), frame %u lines, shutter %u, readout %u us, "
        "period %.0f us, %.0f bytes/ms",
        cam.sensorName, (unsigned long long)cam.exposure, double(t.actualLineTime), unsigned(t.linePeriods),
        unsigned(t.frameLines), unsigned(t.shutter), unsigned(t.frameReadoutTime), double(t.framePeriod),
        double(t.frameTransferPace));
}

void VRSSensorTiming::Program(VRSCamera& cam, const Result& t, bool shutterInTrigger) {
    Log(cam, t);
    const bool longExposure = cam.isLongExposure;
    cam.FpgaGpifBwSet(t.gpifPace);
    cam.FpgaSenDrvSet(t.linePeriods, t.frameLines);
    // A short triggered exposure passes (true, true), a short untriggered one (false, true) and a
    // long one (true, false).
    if (shutterInTrigger)
        cam.FpgaExpModeSet(longExposure || cam.triggerModeOn, !longExposure);
    else
        cam.FpgaExpModeSet(longExposure, false);
    cam.FpgaExpTimeSet(cam.exposure);
}
