// Frame timing of every register-hold sensor class: line time, frame length, shutter
// line and pacing from the working state, with no device. One table of cases; each
// class adds what its CamResolutionSet would have left and the bounds its shutter keeps.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VRSCameraFactory.h"
#include "VRSImx178.h"
#include "VRSImx183.h"
#include "VRSImx224.h"
#include "VRSImx249.h"
#include "VRSImx294.h"
#include "VRSImx428.h"
#include "VRSImx429.h"
#include "VRSImx432.h"
#include "VRSImx462.h"
#include "VRSImx464.h"
#include "VRSImx568.h"
#include "VRSImx585.h"
#include "VRSImx662.h"
#include "VRSWindowSensor.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Checks the arithmetic that turns size, binning, depth, link and exposure into line time, frame
// length and shutter line. For each row of kCases the fixture has the factory make the camera,
// copies the row into its state, then lets the matching row of kDrivers fill in what only that
// class keeps. The test calls the class's ComputeTiming through a function pointer and compares
// the Result field by field. A case and its driver meet only through the product ID, so a new
// model needs an entry in both tables. An expectation equal to kSkip is passed over.
constexpr double kSkip = -1;

// Rows are filled by position, so a new field belongs at the end with a default. One put among the
// nine expected doubles would shift the rest of the row without a compile error.
struct TimingCase {
    const char* name;
    uint16_t pid;
    bool usb3;
    // The size after binning: 972 x 548 at software bin 2 stands for 1944 x 1096 sensor pixels.
    uint32_t width, height;
    uint8_t softBin, hardBin;
    bool is16Bit;
    uint64_t exposure;
    // Given beside the exposure because no step here derives it. On the IMX178, 0.9 s without the
    // flag grows the frame to 118429 lines, while 2 s with it leaves the base of 2109.
    bool longExposure;
    // Expected; kSkip where the case does not pin the value.
    double lineTime, linePeriods, baseLines, frameLines, shutter, readout, period, gpifPace, pace;
    // Zero sets no limit. A limit of 10 stretches the IMX585's frame to 13794 lines: 100 ms is
    // 13793.1 lines of 7.25 µs, taken up to a pair.
    uint32_t fps = 0;
    // Works together with the depth: on the IMX585 mode 2 doubles the base to 4440 lines at 16
    // bits and changes nothing at 8 bits.
    int mode = 0;
    bool highGain = false;
    double windowLines = kSkip;  // the IMX183's window
};

// Each case: model, USB 3, size, soft bin, sensor bin, 16-bit, exposure µs, long; then T,
// H, V0, V, S, readout µs, frame period, GPIF pacing, transfer pace; where set, the
// frame-rate limit, the sensor mode, the IMX432's high gain and the IMX183's window lines.
// clang-format off
const TimingCase kCases[] = {
    // Imx178
    {"full frame 8-bit 1 ms: the 8-bit floor",
     0x1780, true, 3096, 2078, 1, 1, false, 1000, false,
     7.6, 152, 2109, 2203, 2071, 16742, 16744.7, 24, 365000},
    {"0.9 s: the frame grows to keep the shutter at its minimum",
     0x1780, true, 3096, 2078, 1, 1, false, 900000, false,
     7.6, 152, 2109, 118429, 8, 900060, 900060, 24, kSkip},
    {"long exposure: the base frame, the shutter at its minimum",
     0x1780, true, 3096, 2078, 1, 1, false, 2000000, true,
     7.6, 152, 2109, 2109, 8, 16028, 16744.7, 24, kSkip},
    {"16-bit floor",
     0x1780, true, 3096, 2078, 1, 1, true, 1000, false,
     15.7, 314, 2109, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"no frame memory: the link's rate sets the line",
     0x1782, true, 3096, 2078, 1, 1, false, 1000, false,
     8.482, 170, 2109, 2109, 1991, 17926, 17926, 24, 358881},
    // Imx224
    {"full frame 8-bit 1 ms: no frame memory, the 8-bit floor",
     0x2242, true, 1304, 976, 1, 1, false, 1000, false,
     6.55, 131, 992, 992, 838, 6497, 6497, 24, 195872},
    {"16-bit floor",
     0x2242, true, 1304, 976, 1, 1, true, 1000, false,
     13.8, 276, 992, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"long exposure: the link's three-line share sets the line",
     0x2242, true, 1304, 976, 1, 1, false, 2000000, true,
     10.7178, 215, 992, 992, 2, 10664, 10664, 24, kSkip},
    {"USB 2: the link's rate sets the line",
     0x2242, false, 1304, 976, 1, 1, false, 1000, false,
     31.961, 640, 992, 992, 960, 31744, 31744, 2253, 40092},
    // Imx462
    {"full frame 8-bit 1 ms: the 8-bit floor",
     0x4620, true, 1944, 1096, 1, 1, false, 1000, false,
     6.6, 132, 1115, 1115, 962, 7359, 7359, 24, 289526},
    {"10 ms: the frame grows by the shutter's minimum",
     0x4620, true, 1944, 1096, 1, 1, false, 10000, false,
     6.6, 132, 1115, 1517, 1, 10012, 10012, 24, kSkip},
    {"long exposure: the base frame, the shutter at its minimum",
     0x4620, true, 1944, 1096, 1, 1, false, 2000000, true,
     6.6, 132, 1115, 1115, 1, 7359, 7359, 24, kSkip},
    {"16-bit floor",
     0x4620, true, 1944, 1096, 1, 1, true, 1000, false,
     14.4, 288, 1115, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"no frame memory over USB 2: the link sets the line",
     0x4623, false, 1944, 1096, 1, 1, false, 1000, false,
     47.647, 953, 1115, 1115, 1093, 53129, 53129, 2253, 40102},
    {"software bin 2: lines of the binned height",
     0x4620, true, 972, 548, 2, 1, false, 1000, false,
     6.6, 132, 1115, 1115, 962, 7359, 7359, 24, kSkip},
    // Imx464
    {"full frame 8-bit 1 ms: the 8-bit floor",
     0x4640, true, 2712, 1538, 1, 1, false, 1000, false,
     6.5, 130, 1573, 1670, 1516, 10855, 10856.2, 24, kSkip},
    {"no frame memory: the link's rate",
     0x464A, true, 2712, 1538, 1, 1, false, 1000, false,
     7.430, 149, 1573, 1573, 1439, 11718, 11718, 24, kSkip},
    {"16-bit: twice the bytes per line",
     0x4640, true, 2712, 1538, 1, 1, true, 1000, false,
     10.195, 204, 1573, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"long exposure: the shutter at its minimum",
     0x4640, true, 2712, 1538, 1, 1, false, 2000000, true,
     6.5, 130, 1573, 1573, 3, kSkip, kSkip, 24, kSkip},
    // Imx662
    {"full frame 8-bit 1 ms: the frame memory's rate",
     0x6621, true, 1936, 1100, 1, 1, false, 1000, false,
     3.639, 73, 1138, 1518, 1244, 5540, 5542.8, 24, 365000},
    {"10 ms: the frame grows to the shutter's minimum",
     0x6621, true, 1936, 1100, 1, 1, false, 10000, false,
     3.639, 73, 1138, 2744, 4, 10015, 10015, 24, kSkip},
    {"the frame stays in line pairs when it grows",
     0x6621, true, 1936, 1100, 1, 1, false, 9990, false,
     3.639, 73, 1138, 2742, 5, kSkip, kSkip, 24, kSkip},
    {"long exposure: the base frame, the shutter at its minimum",
     0x6621, true, 1936, 1100, 1, 1, false, 2000000, true,
     3.639, 73, 1138, 1138, 4, 4153, 5542.8, 24, kSkip},
    {"16-bit: twice the bytes per line",
     0x6621, true, 1936, 1100, 1, 1, true, 1000, false,
     7.278, 146, 1138, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    // Imx249
    {"IMX249 full frame 8-bit 1 ms: its slow floor, less the sensor's own 13.73 µs",
     0x2493, true, 1936, 1216, 1, 1, false, 1000, false,
     17.0, 340, 1254, 1254, 1196, 21318, 21318, 24, kSkip},
    {"IMX174 full frame 8-bit 1 ms: its fast floor",
     0x1740, true, 1936, 1216, 1, 1, false, 1000, false,
     4.85, 97, 1254, 1263, 1060, 6125, 6127.3, 24, kSkip},
    {"IMX174 at 10 fps: the line keeps the frame within the shutter's 4095 lines",
     0x1740, true, 1936, 1216, 1, 1, false, 1000, false,
     26.6178, 533, 1254, 3752, 3715, 99990, 100000, 24, kSkip, 10, 0, false},
    {"long exposure: the shutter at its minimum",
     0x2493, true, 1936, 1216, 1, 1, false, 2000000, true,
     kSkip, kSkip, 1254, 1254, 10, kSkip, kSkip, 24, kSkip},
    // Imx428
    {"full frame 8-bit 1 ms: the width term above the fixed floor",
     0x4281, true, 3216, 2208, 1, 1, false, 1000, false,
     8.621, 173, 2256, 2256, 2141, 19514, 19514, 24, kSkip},
    {"sensor bin 2: its own mode lines and floor",
     0x4281, true, 1608, 1104, 1, 2, false, 1000, false,
     6.861, 138, 1156, 1156, 1012, 7976, 7976, 24, kSkip},
    {"long exposure: the shutter at the mode's first line count",
     0x4285, true, 3216, 2208, 1, 1, false, 2000000, true,
     8.621, 173, 2256, 2256, 12, 19514, 19514, 24, kSkip},
    // Imx429
    {"full frame 8-bit 1 ms: the fixed floor, less the sensor's own 5 µs",
     0x4291, true, 1944, 1472, 1, 1, false, 1000, false,
     8.05, 161, 1514, 1514, 1390, 12187, 12187, 24, kSkip},
    {"sensor bin 2: its own floor",
     0x4291, true, 972, 736, 1, 2, false, 1000, false,
     4.3, 86, 778, 778, 547, 3345, 3345, 24, kSkip},
    {"an exposure shorter than the sensor's own: one line",
     0x4291, true, 1944, 1472, 1, 1, false, 3, false,
     8.05, 161, 1514, 1514, 1513, kSkip, kSkip, 24, kSkip},
    {"long exposure: the shutter at its minimum",
     0x4291, true, 1944, 1472, 1, 1, false, 2000000, true,
     8.05, 161, 1514, 1514, 8, 12187, 12187, 24, kSkip},
    // Imx568
    {"full frame 8-bit 1 ms: the width term",
     0x5681, true, 2472, 2064, 1, 1, false, 1000, false,
     4.762, 96, 2216, 2766, 2558, 13276, 13279.7, 24, kSkip},
    {"just short of a second: the shutter never below the mode's second count + 4",
     0x5681, true, 2472, 2064, 1, 1, false, 999999, false,
     4.762, 96, 2216, 208379, 46, kSkip, kSkip, 24, kSkip},
    {"long exposure",
     0x5681, true, 2472, 2064, 1, 1, false, 2000000, true,
     4.762, 96, 2216, 2216, 46, kSkip, kSkip, 24, kSkip},
    {"16-bit: its own mode lines",
     0x5681, true, 2472, 2064, 1, 1, true, 1000, false,
     9.293, 186, 2198, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    {"sensor bin 2: half the window's lines",
     0x5681, true, 1236, 1032, 1, 2, false, 1000, false,
     2.681, 54, 1208, kSkip, kSkip, kSkip, kSkip, 24, kSkip},
    // WindowSensor
    {"IMX678 full frame 8-bit: the frame memory's rate",
     0x6781, true, 3856, 2180, 1, 1, false, 1000, false,
     7.248, 145, 2220, 3017, 2879, 21873, 21879.3, 24, kSkip},
    {"IMX678 sensor bin 2: half the transfer per line, the bin-2 floor",
     0x6781, true, 1928, 1090, 1, 2, false, 1000, false,
     6.8, 136, 2220, 2220, 2073, 15096, 15096, 24, kSkip},
    {"IMX664 full frame 16-bit: the width term",
     0x6640, true, 2704, 1540, 1, 1, true, 1000, false,
     10.165, 204, 1594, 2125, 2026, 21675, 21676.6, 24, kSkip},
    {"IMX664 full frame 8-bit: the width term just above 125 line periods",
     0x6640, true, 2704, 1540, 1, 1, false, 1000, false,
     6.2502, 126, 1594, 1720, 1560, 10836, 10838.3, 24, kSkip},
    {"IMX664 long exposure: the shutter at its minimum",
     0x6640, true, 2704, 1540, 1, 1, false, 2000000, true,
     6.2502, 126, 1594, 1594, 8, 10042, 10838.3, 24, kSkip},
    // Imx432
    {"full frame 8-bit 1 ms: the fast readout",
     0x4321, true, 1608, 1104, 1, 1, false, 1000, false,
     6.75, 135, 1176, 1176, 1029, 7938, 7938, 24, kSkip},
    {"above 32 dB: the slow readout",
     0x4321, true, 1608, 1104, 1, 1, false, 1000, false,
     9.8, 196, 1176, 1176, 1074, 11524, 11524, 24, kSkip, 0, 0, true},
    {"below 85 frames per second: the slow readout, the shutter's minimum",
     0x4321, true, 1608, 1104, 1, 1, false, 20000, false,
     9.8, 196, 1176, 2052, 12, 20109, 20109, 24, kSkip},
    {"long exposure: the shutter at its minimum",
     0x4325, true, 1608, 1104, 1, 1, false, 2000000, true,
     9.8, 196, 1176, 1176, 12, 11524, 11524, 24, kSkip},
    // Imx585
    {"full frame 8-bit 10 ms: the frame memory's rate sets the line",
     0x5851, true, 3856, 2180, 1, 1, false, 10000, false,
     7.2481, 145, 2220, 3018, 1640, 16095, 21880.5, 24, 384210},
    {"exposure lines round down to pairs",
     0x5851, true, 3856, 2180, 1, 1, false, 10, false,
     7.2481, 145, 2220, 3018, 3016, 16095, 21880.5, 24, kSkip},
    {"0.9 s: the frame grows to the shutter's base beyond the exposure",
     0x5851, true, 3856, 2180, 1, 1, false, 900000, false,
     7.2481, 145, 2220, 124146, 8, 16095, 900058.5, 24, kSkip},
    {"long exposure: the base frame, the shutter at its base, the transfer time",
     0x5851, true, 3856, 2180, 1, 1, false, 2000000, true,
     7.2481, 145, 2220, 2220, 8, 16095, 21879.3, 24, kSkip},
    {"16-bit full frame",
     0x5851, true, 3856, 2180, 1, 1, true, 10000, false,
     14.4962, 290, 2220, kSkip, kSkip, 32190, kSkip, 24, kSkip},
    {"HDR: two readouts per line, the 16-bit floor, steps of four",
     0x5851, true, 3856, 2180, 1, 1, true, 10000, false,
     7.4, 148, 4440, 5916, 4568, 32856, 43778.4, 24, kSkip, 0, 2, false},
    {"mode 2 at 8-bit is no HDR",
     0x5851, true, 3856, 2180, 1, 1, false, 10000, false,
     7.2481, 145, 2220, 3018, 1640, kSkip, kSkip, 24, kSkip, 0, 2, false},
    {"sensor bin 2, 16-bit: the 8-bit floor outside HDR",
     0x5851, true, 1928, 1090, 1, 2, true, 10000, false,
     4.6, 92, 2220, kSkip, kSkip, 10212, kSkip, 24, kSkip},
    {"frame-rate limit 10 fps",
     0x5851, true, 3856, 2180, 1, 1, false, 10000, false,
     7.2481, 145, 2220, 13794, 12416, 16095, 100006.5, 24, kSkip, 10, 0, false},
    {"small region: the fixed floor",
     0x5851, true, 256, 128, 1, 1, false, 1000, false,
     4.6, 92, 168, 224, 8, 772, 1030.4, 24, 384210},

    // Imx294
    {"IMX294 8-bit: the width's floor, the base in line pairs",
     0x2944, true, 4144, 2824, 1, 1, false, 1000, false,
     10.343, 207, 1436, 2942, 2845, kSkip, kSkip, 24, kSkip},
    {"IMX294 16-bit floor",
     0x2944, true, 2000, 1000, 1, 1, true, 1000, false,
     12.1, 242, 524, 860, 777, kSkip, kSkip, 24, kSkip},
    {"IMX294 16-bit full width: the frame memory's rate",
     0x2944, true, 4144, 2824, 1, 1, true, 1000, false,
     15.579, 312, 1436, 3904, 3840, kSkip, kSkip, 24, kSkip},
    {"IMX492 unbinned: whole lines, the shutter three lines from the end",
     0x2945, true, 8288, 5648, 1, 1, false, 1000, false,
     18.836, 377, 5704, 6463, 6407, kSkip, kSkip, 24, kSkip},
    {"IMX492 at sensor bin 2, long: the base in pairs, the shutter at its minimum",
     0x2945, true, 4144, 2824, 1, 2, false, 2000000, true,
     kSkip, 197, 1436, 1436, 5, kSkip, kSkip, 24, kSkip},
    // Imx183
    {"full frame 8-bit 10 ms: the 11.5 us floor above the frame memory's line, the frame stretched to the link",
     0x1831, true, 5544, 3684, 1, 1, false, 10000, false,
     11.5, 230, 3723, 4622, 3749, 53153, 53158.6, 24, 365000, 0, 0, false, 3686},
    {"full frame 16-bit: the frame memory's line above the 12.5 us floor",
     0x1831, true, 5544, 3684, 1, 1, true, 10000, false,
     20.8421, 417, 3723, 5099, 4616, 106314, 106317.2, 24, 365000, 0, 0, false, 3686},
    {"full frame at sensor bin 2: the whole sensor's lines, the 5 us floor",
     0x1831, true, 2772, 1842, 1, 2, false, 1000, false,
     5.2105, 105, 3723, 3723, 3530, 19545, 19545, 24, 261234, 0, 0, false, 3694},
    {"full frame at sensor bin 3, long exposure: the base frame, the shutter at its minimum of 15",
     0x1831, true, 1848, 1228, 1, 3, true, 2000000, true,
     6.9474, 139, 3739, 3739, 15, 25986, 25986, 24, 174658, 0, 0, false, 3690},
    {"small region 0.9 s: the smallest window; the frame grows to keep the shutter at 8",
     0x1831, true, 256, 128, 1, 1, false, 900000, false,
     11.5, 230, 1885, 78272, 8, 900128, 900128, 24, kSkip, 0, 0, false, 1848},
    {"shorter than a line at sensor bin 1: one line, 3 lines before it",
     0x1831, true, 256, 128, 1, 1, false, 1, false,
     11.5, 230, 1885, 1885, 1881, 21677, 21677, 24, kSkip, 0, 0, false, 1848},
    {"shorter than a line at sensor bin 2",
     0x1831, true, 128, 64, 1, 2, false, 1, false,
     5.0, 100, 1877, 1877, 1873, 9385, 9385, 24, kSkip, 0, 0, false, 1848},
    {"shorter than a line at sensor bin 3: 7 lines before it",
     0x1831, true, 128, 64, 1, 3, false, 1, false,
     5.0, 100, 1897, 1897, 1889, 9485, 9485, 24, kSkip, 0, 0, false, 1848},
    {"1 fps: the line keeps the frame within the shutter's 65535 lines",
     0x1831, true, 256, 128, 1, 1, false, 1000, false,
     15.3964, 308, 1885, 64935, 64867, 999999, 1000000, 24, kSkip, 1, 0, false, 1848},
    {"USB 2 at 16 bits: the frame stretched to the slower link",
     0x1831, false, 5544, 3684, 1, 1, true, 1000, false,
     20.8421, 417, 3723, 45617, 45566, 951114, 951122.1, 2253, 40800, 0, 0, false, 3686},
};
// clang-format on

using Result = VRSSensorTiming::Result;

// Failures are not fatal, so one run reports all wrong fields of a case. A tolerance of 0 demands
// equality, which suits the integer fields because a double holds them exactly.
void expectNear(const char* what, double expected, double actual, double tolerance) {
    // An exact comparison works since the marker is stored in the table and never computed.
    if (expected == kSkip) return;
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

// Gives each class a plain function of one common type, so that a table row can hold its address.
template <class Sensor>
Result computeAs(VRSCamera& cam) {
    // The cast is to a reference: if the factory made another class for this product ID, it throws
    // std::bad_cast and the case fails there instead of computing with the wrong formulas.
    return dynamic_cast<Sensor&>(cam).ComputeTiming();
}

// What sets a class apart here.
struct Driver {
    // The product IDs that share this row. Each ID used in kCases has to appear in one row, or
    // driverOf throws.
    std::vector<uint16_t> pids;
    // Compared with the factory's camera before a case runs; 0 leaves the width unchecked, as in
    // the rows whose models differ in width.
    uint32_t maxWidth;
    // An instance of computeAs, which also settles which class the camera must be.
    Result (*compute)(VRSCamera&);
    // What CamResolutionSet leaves for this geometry; may be null.
    void (*prepare)(VRSCamera&, const TimingCase&);
    uint32_t shutterMin;  // 0: the class checks its own in `check`
    // The class's own invariants; may be null.
    void (*check)(VRSCamera&, const TimingCase&, const Result&);
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of Driver.
// What they need must therefore come from the camera, the case or the result.
const Driver kDrivers[] = {
    {{0x1780, 0x1782}, 3096, &computeAs<VRSImx178>, nullptr, 8, nullptr},
    {{0x1831},
     5544,
     &computeAs<VRSImx183>,
     [](VRSCamera& cam, const TimingCase&) {
         // SetUp has already written size and binning when this runs, so the window can be worked
         // out from the camera's own state.
         auto& s = dynamic_cast<VRSImx183&>(cam);
         s.windowLines = s.WindowLinesFor();
     },
     0,
     [](VRSCamera& cam, const TimingCase& c, const Result& t) {
         // Checks the value that the prepare step stored, as an error there would also shift the
         // base frame: 3686 window lines go with a base of 3723, 1848 with 1885.
         expectNear("window lines", c.windowLines, dynamic_cast<VRSImx183&>(cam).windowLines, 0);
         EXPECT_LE(t.shutter, VRSImx183::kShutterMax);
     }},
    {{0x2242}, 1304, &computeAs<VRSImx224>, nullptr, 2, nullptr},
    {{0x1740, 0x2493},
     1936,
     &computeAs<VRSImx249>,
     nullptr,
     10,
     [](VRSCamera&, const TimingCase&, const Result& t) { EXPECT_LE(t.shutter, VRSImx249::kShutterMax); }},
    {{0x2944, 0x2945},
     0,
     &computeAs<VRSImx294>,
     [](VRSCamera& cam, const TimingCase& c) {
         auto& s = dynamic_cast<VRSImx294&>(cam);
         // Both conditions count: the 0x2944 never takes this path, and the 0x2945 takes it only
         // with the sensor's binning, not with software binning.
         s.isSensorBin2 = c.pid == 0x2945 && c.hardBin == 2;
         // Rounds up to a multiple of 4, so 2824 stays 2824 and 2825 would become 2828. Only the
         // software bin scales the height here.
         s.windowLines = (c.softBin * c.height + 3) / 4 * 4;
     },
     5,
     nullptr},
    {{0x4281, 0x4285},
     3216,
     &computeAs<VRSImx428>,
     [](VRSCamera& cam, const TimingCase& c) {
         // Two line counts that depend on the sensor's binning alone. The first is also where the
         // long exposure case expects the shutter: 12 without binning.
         auto& s = dynamic_cast<VRSImx428&>(cam);
         s.modeLines1 = c.hardBin == 2 ? 14 : 12;
         s.modeLines2 = c.hardBin == 2 ? 10 : 8;
     },
     12,
     nullptr},
    {{0x4291}, 1944, &computeAs<VRSImx429>, nullptr, 8, nullptr},
    {{0x4321, 0x4325},
     1608,
     &computeAs<VRSImx432>,
     [](VRSCamera& cam, const TimingCase& c) { dynamic_cast<VRSImx432&>(cam).isHighGain = c.highGain; },
     12,
     nullptr},
    {{0x4620, 0x4623}, 1944, &computeAs<VRSImx462>, nullptr, 1, nullptr},
    {{0x4640, 0x464A}, 2712, &computeAs<VRSImx464>, nullptr, 3, nullptr},
    {{0x5681},
     2472,
     &computeAs<VRSImx568>,
     [](VRSCamera& cam, const TimingCase& c) {
         auto& s = dynamic_cast<VRSImx568&>(cam);
         // bin is already the product of both binnings, so 1032 lines at sensor bin 2 give a
         // window of 2064.
         s.windowHeight = s.bin * c.height;
         // Indexed first by sensor bin 2, then by 16-bit. The three counts belong together, so a
         // new mode needs its whole triple.
         const uint32_t lines[2][2][3] = {{{6, 42, 18}, {4, 30, 14}}, {{12, 76, 32}, {8, 56, 24}}};
         const uint32_t* l = lines[c.hardBin == 2][c.is16Bit];
         // Unbinned 8-bit takes {6, 42, 18}: the sum is 66 and the second count 42. At 16 bits the
         // sum falls to 48, and the base frame drops by the same 18 lines, from 2216 to 2198.
         s.modeLines1 = l[0] + l[1] + l[2];
         s.modeLines2 = l[1];
     },
     0,
     [](VRSCamera& cam, const TimingCase&, const Result& t) {
         // The floor moves with the mode, so a fixed shutterMin cannot express it: 42 + 4 = 46 at
         // unbinned 8-bit, 30 + 4 = 34 at 16-bit.
         EXPECT_GE(t.shutter, dynamic_cast<VRSImx568&>(cam).modeLines2 + 4);
     }},
    {{0x5851},
     3856,
     &computeAs<VRSImx585>,
     nullptr,
     0,
     [](VRSCamera& cam, const TimingCase& c, const Result& t) {
         // Asked of the camera rather than read from the case's mode, since mode 2 at 8 bits has
         // to obey the ordinary steps.
         const bool hdr = dynamic_cast<VRSImx585&>(cam).IsHdr();
         const unsigned step = hdr ? 4 : 2;
         EXPECT_EQ(t.frameLines % step, 0u) << "frame lines in steps";
         EXPECT_GE(t.shutter, hdr ? 16u : 8u) << "the shutter's base";
         // A long exposure keeps the base frame and the lowest shutter line, 2220 and 8, so their
         // difference says nothing about the exposure. Otherwise it is the exposure in lines: 10
         // ms at 7.25 µs is 1379 lines, cut to 1378, or in HDR 1351 lines of 7.4 µs cut to 1348.
         if (!c.longExposure) {
             EXPECT_EQ((t.frameLines - t.shutter) % step, 0u) << "exposure lines in steps";
         }
     }},
    {{0x6621},
     1936,
     &computeAs<VRSImx662>,
     nullptr,
     4,
     [](VRSCamera&, const TimingCase&, const Result& t) {
         // Must hold for a grown frame too: 9990 µs is 2737 lines of 3.65 µs, plus the minimum of
         // 4 makes 2741, so the frame takes 2742 and the shutter moves to 5.
         EXPECT_EQ(t.frameLines % 2, 0u) << "whole line pairs";
     }},
    {{0x6640, 0x6781},
     0,
     &computeAs<VRSWindowSensor>,
     [](VRSCamera& cam, const TimingCase& c) {
         // The window counts sensor lines, hence the total binning: 1090 lines at bin 2 need 2180.
         dynamic_cast<VRSWindowSensor&>(cam).windowHeight = cam.bin * c.height;
     },
     3,
     nullptr},
};

// A linear search over a short table. The reference stays valid for the whole run because the
// table is static.
const Driver& driverOf(uint16_t pid) {
    for (const Driver& d : kDrivers)
        for (const uint16_t p : d.pids)
            if (p == pid) return d;
    // Reached when a case names a product ID that no row lists; the exception fails that case
    // rather than letting it run with another class's rules.
    throw std::out_of_range("no driver");
}

class HoldSensorTiming : public testing::TestWithParam<TimingCase> {
  protected:
    // The assertions are fatal, and GoogleTest then leaves out the test body, so ComputesTheFrame
    // may use cam without testing it for null.
    void SetUp() override {
        const TimingCase& c = GetParam();
        // Listed at no position: the driver writes its attributes and finds no device.
        cam = VRSCameraFactory::Create(0, c.pid);
        ASSERT_NE(cam, nullptr);
        const Driver& d = driverOf(c.pid);
        // Catches a factory that hands out the right class with another model's dimensions.
        if (d.maxWidth) {
            ASSERT_EQ(cam->maxWidth, d.maxWidth);
        }
        cam->imgWidth = c.width;
        cam->imgHeight = c.height;
        cam->softBin = c.softBin;
        cam->hardBin = c.hardBin;
        // Kept equal to the product of the two binnings, since classes and prepare steps read it
        // on its own.
        cam->bin = uint8_t(c.softBin * c.hardBin);
        cam->is16Bit = c.is16Bit;
        cam->sensorModeId = c.mode;
        cam->isUSB3 = c.usb3;
        // The same for all cases, as the table has no column for it.
        cam->usbBwLimit = 100;
        cam->frameRateLimit = c.fps;
        cam->exposure = c.exposure;
        cam->isLongExposure = c.longExposure;
        // Has to come last: the prepare steps read the size and binning set above.
        if (d.prepare) d.prepare(*cam, c);
    }

    // Declared before cam, so it exists when the factory runs and is destroyed only after the
    // camera is gone.
    VirtualRig rig{false};  // an empty bus
    std::unique_ptr<VRSCamera> cam;
};

// Compares the row's figures first, then the rules that hold whatever the figures are, so a row
// full of kSkip still tests something.
TEST_P(HoldSensorTiming, ComputesTheFrame) {
    const TimingCase& c = GetParam();
    const Driver& d = driverOf(c.pid);
    const Result t = d.compute(*cam);
    expectNear("line time", c.lineTime, t.lineTime, 1e-3);
    // Line periods are 0.05 µs long and the line time is rounded up to them: 6.2502 µs is 125.004
    // periods, hence 126. The line then really lasts 6.3 µs, and the other figures build on that.
    expectNear("line periods", c.linePeriods, t.linePeriods, 0);
    expectNear("base frame lines", c.baseLines, t.baseFrameLines, 0);
    // The largest need wins. On the IMX178 0.9 s is 118421 lines of 7.6 µs, and with the shutter
    // minimum of 8 the frame becomes 118429 lines, far above the base.
    expectNear("frame lines", c.frameLines, t.frameLines, 0);
    // Counted from the frame's start, so a longer exposure means a smaller number: 1 ms at 7.6 µs
    // is 132 lines, and 2203 - 132 = 2071.
    expectNear("shutter", c.shutter, t.shutter, 0);
    // Whole microseconds, cut off: 2203 lines of 7.6 µs are 16742.8, expected as 16742. The IMX585
    // counts its base lines instead, 2220 x 7.25 = 16095, even when the frame is longer.
    expectNear("frame readout time", c.readout, t.frameReadoutTime, 0);
    // The table gives one decimal and the field is a float, so a microsecond of slack covers
    // rounding.
    expectNear("frame period", c.period, t.framePeriod, 1.0);
    expectNear("GPIF pacing", c.gpifPace, t.gpifPace, 0);
    expectNear("transfer pace", c.pace, t.frameTransferPace, 2.0);
    if (d.shutterMin) {
        EXPECT_GE(t.shutter, d.shutterMin);
    }
    // A frame cannot repeat faster than it is read out. The period may be longer when the link is
    // the slower part, as with 16028 against 16744.7 in the IMX178's long exposure.
    EXPECT_GE(t.framePeriod, float(t.frameReadoutTime));
    if (d.check) d.check(*cam, c, t);
}

// GoogleTest wants unique names made of letters, digits and underscores. The product ID in front
// separates sentences that recur between classes: "16-bit floor" becomes 1780_16_bit_floor and
// 2242_16_bit_floor. Two rows of one model must differ in more than punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, HoldSensorTiming, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    char pid[8];
    // Four hex digits, the underscore and the terminator take 6 of the 8 bytes.
    std::snprintf(pid, sizeof pid, "%04X_", unsigned(info.param.pid));
    n += pid;
    // The cast keeps the argument of isalnum in range where char is signed; a negative value would
    // be undefined behaviour.
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

}  // namespace
}  // namespace vrs::test
