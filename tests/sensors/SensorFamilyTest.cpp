// Every product ID through the factory: the class it gets and the attributes that
// class writes, read back from a camera on the virtual bus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "FpgaRegisterFile.h"
#include "SensorWire.h"
#include "VRSAr0130.h"
#include "VRSCameraFactory.h"
#include "VRSImx178.h"
#include "VRSImx183.h"
#include "VRSImx224.h"
#include "VRSImx249.h"
#include "VRSImx294.h"
#include "VRSImx428.h"
#include "VRSImx429.h"
#include "VRSImx432.h"
#include "VRSImx455.h"
#include "VRSImx462.h"
#include "VRSImx464.h"
#include "VRSImx533.h"
#include "VRSImx568.h"
#include "VRSImx571.h"
#include "VRSImx585.h"
#include "VRSImx662.h"
#include "VRSImx664.h"
#include "VRSImx678.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Expected attributes of one sensor, shared by all rows whose cameras carry it. The initialisers
// are positional and the gains and offsets are plain ints, so two swapped numbers still compile
// and only show as a failed comparison.
struct Sensor {
    const char* name;
    uint32_t width, height;
    float pixelSize;
    uint32_t bitDepth;
    float ePerAdu;
    // The gains and the offsets are not listed in the same order: HCG comes second among the gains
    // but last among the offsets. For the IMX178, 30 is gainHCG and the closing 60 is offsetHCG.
    int gainMax, gainHCG, gainUnity, gainLowestReadNoise, gainDefault;
    int offsetMax, offsetDefault, offsetUnity, offsetLowestReadNoise, offsetHCG;
};

// clang-format off
constexpr Sensor kIMX178{"IMX178", 3096, 2078, 2.4f, 14, 0.92f, 510, 30, 0, 270, 0, 1500, 50, 50, 750, 60};
constexpr Sensor kIMX183{"IMX183", 5544, 3684, 2.4f, 12, 3.795f, 270, 0, 116, 270, 0, 250, 10, 20, 55, 10};
constexpr Sensor kIMX224{"IMX224", 1304, 976, 3.75f, 12, 4.746f, 780, 60, 135, 360, 0, 500, 10, 20, 200, 12};
constexpr Sensor kIMX174{"IMX174", 1936, 1216, 5.86f, 12, 8.086f, 480, 0, 181, 240, 0, 500, 10, 35, 60, 10};
// The same numbers as the IMX174, and both come from VRSImx249, so the sensor name is what tells
// the two entries apart in the checks.
constexpr Sensor kIMX249{"IMX249", 1936, 1216, 5.86f, 12, 8.086f, 480, 0, 181, 240, 0, 500, 10, 35, 60, 10};
constexpr Sensor kIMX294{"IMX294", 4144, 2824, 4.63f, 14, 4.016f, 400, 120, 120, 400, 0, 250, 5, 5, 70, 5};
// The IMX294's figures at half the pixel pitch: 2 x 4144 = 8288 columns, 2 x 2824 = 5648 rows and
// 4.63 / 2 = 2.315. It is also the one entry whose default gain is not 0.
constexpr Sensor kIMX492{"IMX492", 8288, 5648, 2.315f, 14, 4.549f, 400, 120, 229, 400, 110, 250, 5, 5, 70, 5};
constexpr Sensor kIMX428{"IMX428", 3216, 2208, 4.5f, 12, 6.184f, 550, 70, 158, 310, 0, 1000, 12, 35, 150, 15};
constexpr Sensor kIMX429{"IMX429", 1944, 1472, 4.5f, 12, 6.318f, 550, 70, 160, 310, 0, 1000, 12, 35, 150, 15};
constexpr Sensor kIMX432{"IMX432", 1608, 1104, 9.0f, 12, 25.243f, 625, 145, 280, 385, 0, 1000, 12, 45, 130, 13};
constexpr Sensor kIMX455{"IMX455", 9576, 6388, 3.76f, 16, 1.0924f, 550, 125, 8, 550, 0, 2000, 20, 20, 1200, 25};
constexpr Sensor kIMX462{"IMX462", 1944, 1096, 2.9f, 12, 3.014f, 800, 80, 96, 380, 0, 500, 12, 20, 350, 17};
// Driven by the same class as the IMX462 and of the same size, but with its own gain and offset
// points, so VRSImx462 has to choose by product ID.
constexpr Sensor kIMX290{"IMX290", 1944, 1096, 2.9f, 12, 3.589f, 780, 60, 111, 360, 0, 500, 10, 20, 250, 15};
constexpr Sensor kIMX464{"IMX464", 2712, 1538, 2.9f, 12, 2.995f, 650, 83, 95, 383, 0, 250, 3, 4, 80, 4};
constexpr Sensor kIMX533{"IMX533", 3008, 3008, 3.76f, 14, 4.473f, 600, 125, 130, 600, 0, 1500, 35, 50, 1000, 50};
constexpr Sensor kIMX568{"IMX568", 2472, 2064, 2.74f, 12, 2.44f, 480, 0, 77, 240, 0, 1000, 20, 35, 200, 20};
constexpr Sensor kIMX571{"IMX571", 6252, 4176, 3.76f, 16, 1.0941f, 550, 125, 8, 550, 0, 2000, 20, 20, 1200, 25};
constexpr Sensor kIMX585{"IMX585", 3856, 2180, 2.9f, 12, 11.403f, 750, 210, 210, 500, 0, 250, 3, 6, 120, 6};
constexpr Sensor kIMX662{"IMX662", 1936, 1100, 2.9f, 12, 13.24f, 800, 210, 224, 520, 0, 500, 2, 5, 100, 5};
constexpr Sensor kIMX664{"IMX664", 2704, 1540, 2.9f, 12, 9.402f, 800, 180, 195, 453, 0, 500, 3, 5, 60, 5};
constexpr Sensor kIMX678{"IMX678", 3856, 2180, 2.0f, 12, 9.478f, 750, 110, 195, 383, 0, 500, 5, 8, 140, 8};
constexpr Sensor kAR0130{"AR0130", 1284, 964, 3.75f, 12, 4.45f, 360, 0, 130, 200, 0, 500, 20, 70, 120, 20};
// clang-format on

enum Cap : unsigned {
    // Each flag is a single bit, so a row can combine them with |. A flag left out is a claim too:
    // expectAttributes then requires the matching attribute to be 0.
    kSt4 = 1 << 0,
    kCooled = 1 << 1,
    kMem = 1 << 2,
    kHb2 = 1 << 3,
    kHb3 = 1 << 4,
    kOut = 1 << 5,
    kModes01 = 1 << 6,
    kTrig = 1 << 7,
    kFixedBin2 = 1 << 8,      // IMX492: always binned by 2 in the sensor
    kAltCooling = 1 << 9,     // 0x5336
    kFirmwareCool = 1 << 10,  // 0x5339: firmware regulates, noisy points removed
};
// Holds more than the two binning flags: frame memory, the bin output mode and sensor modes 0 and
// 1 come with it. The IMX183 also bins by 2 and 3 but lacks the last two, so its rows spell their
// flags out.
constexpr unsigned kSensorBin23 = kMem | kHb2 | kHb3 | kOut | kModes01;

// Wraps the cast in a plain function so that a table row can store its address. That address also
// serves as the class's identity where a rule applies to one class, as in the comparison with
// &isA<VRSImx585>.
template <class T>
bool isA(const VRSCamera* cam) {
    // The cast also succeeds for a class derived from T, and gives null for any unrelated class.
    return dynamic_cast<const T*>(cam) != nullptr;
}

// What one product ID must yield: the class the factory picks, the sensor behind it, and the
// traits that differ between models sharing that sensor.
struct Row {
    uint16_t pid;
    const char* className;
    bool (*isClass)(const VRSCamera*);
    // A reference, so rows share one Sensor object. The constants live at namespace scope and
    // outlast the table.
    const Sensor& sensor;
    const char* model;
    bool colour;
    unsigned caps;
    // Rows that leave this out expect 70. It is compared for uncooled models as well, so the
    // default matters even where there is no fan.
    uint8_t fan = 70;
};

// clang-format off
#define CLS(T) #T, &isA<T>
// CLS(T) fills two members at once, the class name as text and the matching isA<T>, so the name
// printed on a failure cannot disagree with the class that was checked.
const Row kRows[] = {
    {0x1302, CLS(VRSAr0130), kAR0130, "VRS130C", true, kSt4},
    {0x1303, CLS(VRSAr0130), kAR0130, "Kalmi-M", false, kSt4},
    {0x1780, CLS(VRSImx178), kIMX178, "Dorvan-C", true, kSt4 | kMem},
    {0x1781, CLS(VRSImx178), kIMX178, "Dorvan-M", false, kSt4 | kMem},
    {0x1782, CLS(VRSImx178), kIMX178, "Jurra-C", true, kSt4},
    {0x1783, CLS(VRSImx178), kIMX178, "Jurra-M", false, kSt4},
    {0x178B, CLS(VRSImx178), kIMX178, "uLIX178M", false, kSt4 | kTrig},
    {0x1830, CLS(VRSImx183), kIMX183, "VRS183C", true, kSt4 | kMem | kHb2 | kHb3},
    {0x1831, CLS(VRSImx183), kIMX183, "VRS183M", false, kSt4 | kMem | kHb2 | kHb3},
    {0x2242, CLS(VRSImx224), kIMX224, "Kalmi-C", true, kSt4},
    {0x1740, CLS(VRSImx249), kIMX174, "Hestor-C", true, kSt4 | kMem | kOut},
    {0x1741, CLS(VRSImx249), kIMX174, "Hestor-M", false, kSt4 | kMem | kOut},
    {0x2493, CLS(VRSImx249), kIMX249, "Lusk-M", false, kSt4},
    {0x2944, CLS(VRSImx294), kIMX294, "Tevrin-C PRO", true, kCooled | kMem | kOut},
    {0x2945, CLS(VRSImx294), kIMX492, "Tevrin-M PRO", false, kCooled | kMem | kOut | kFixedBin2},
    {0x4281, CLS(VRSImx428), kIMX428, "Hestor 428M MAX", false, kSt4 | kMem | kHb2},
    {0x4285, CLS(VRSImx428), kIMX428, "Hestor 428M MAX PRO", false, kCooled | kMem | kHb2, 50},
    {0x4291, CLS(VRSImx429), kIMX429, "Hestor-M MINI", false, kSt4 | kMem | kHb2},
    {0x4321, CLS(VRSImx432), kIMX432, "Hestor-M MAX", false, kSt4 | kMem},
    {0x4325, CLS(VRSImx432), kIMX432, "Hestor-M MAX PRO", false, kCooled | kMem, 50},
    {0x4554, CLS(VRSImx455), kIMX455, "Merrow 455C PRO", true, kCooled | kSensorBin23},
    {0x4555, CLS(VRSImx455), kIMX455, "Merrow 455M PRO", false, kCooled | kSensorBin23},
    {0x2901, CLS(VRSImx462), kIMX290, "Brel-M", false, kSt4 | kMem},
    {0x4620, CLS(VRSImx462), kIMX462, "Brel-C", true, kSt4 | kMem},
    {0x4621, CLS(VRSImx462), kIMX462, "Brel-M II", false, kSt4 | kMem},
    {0x4623, CLS(VRSImx462), kIMX462, "Kalmi 462M", false, kSt4},
    {0x462A, CLS(VRSImx462), kIMX462, "uLIX462C", true, kSt4 | kTrig},
    {0x4640, CLS(VRSImx464), kIMX464, "Dorvan-C II", true, kSt4 | kMem},
    {0x464A, CLS(VRSImx464), kIMX464, "uLIX464C", true, kSt4 | kTrig},
    {0x5330, CLS(VRSImx533), kIMX533, "Galvo-C SQR", true, kSt4 | kSensorBin23},
    {0x5331, CLS(VRSImx533), kIMX533, "Galvo-M SQR", false, kSt4 | kSensorBin23},
    {0x5334, CLS(VRSImx533), kIMX533, "Rosk-C PRO", true, kCooled | kSensorBin23, 50},
    {0x5335, CLS(VRSImx533), kIMX533, "Rosk-M PRO", false, kCooled | kSensorBin23, 50},
    {0x5336, CLS(VRSImx533), kIMX533, "Rosk-C PRO", true, kSt4 | kCooled | kAltCooling | kSensorBin23, 100},
    {0x5339, CLS(VRSImx533), kIMX533, "ZRN Camera-S01", false, kCooled | kFirmwareCool | kSensorBin23, 50},
    {0x5681, CLS(VRSImx568), kIMX568, "VRS568M", false, kSt4 | kMem | kHb2},
    {0x5714, CLS(VRSImx571), kIMX571, "Nuvalo-C PRO", true, kCooled | kSensorBin23},
    {0x5715, CLS(VRSImx571), kIMX571, "Nuvalo-M PRO", false, kCooled | kSensorBin23},
    // The virtual camera's FPGA is older than the HDR readout: no sensor modes.
    {0x5850, CLS(VRSImx585), kIMX585, "Fennic-C", true, kSt4 | kMem | kHb2 | kOut},
    {0x5851, CLS(VRSImx585), kIMX585, "Fennic-M", false, kSt4 | kMem | kHb2 | kOut},
    {0x5853, CLS(VRSImx585), kIMX585, "Lusk 585M", false, kSt4 | kMem | kHb2 | kOut},
    {0x5854, CLS(VRSImx585), kIMX585, "Fennic-C PRO", true, kCooled | kMem | kHb2 | kOut, 50},
    {0x5855, CLS(VRSImx585), kIMX585, "Fennic-M PRO", false, kCooled | kMem | kHb2 | kOut, 50},
    {0x6620, CLS(VRSImx662), kIMX662, "Brel-C II", true, kSt4 | kMem | kOut},
    {0x6621, CLS(VRSImx662), kIMX662, "Brel 662M", false, kSt4 | kMem | kOut},
    {0x6640, CLS(VRSImx664), kIMX664, "Dorvan 664C", true, kSt4 | kMem | kHb2},
    {0x6780, CLS(VRSImx678), kIMX678, "Dorvan 678C", true, kSt4 | kMem | kHb2},
    {0x6781, CLS(VRSImx678), kIMX678, "Dorvan 678M", false, kSt4 | kMem | kHb2},
};
// clang-format on
#undef CLS
// Adding or removing a row stops the build until this number is changed with it. It counts rows
// only; a duplicated product ID would pass.
static_assert(std::size(kRows) == 48);

// Label for SCOPED_TRACE, for example "product 0x5336 (VRSImx533)". Without it a failure inside
// the loop over the table would not say which model it belongs to.
std::string describe(const Row& row) {
    char s[64];
    std::snprintf(s, sizeof s, "product 0x%04X (%s)", row.pid, row.className);
    return s;
}

// Compares a camera with its row using EXPECT only, so one run reports all mismatches of a model.
// The camera must have been made with a real index, since one made with -1 keeps the core's
// defaults.
void expectAttributes(const VRSCamera& cam, const Row& row) {
    const Sensor& s = row.sensor;
    // Reduces the masked bits to a bool. The camera's flags are compared with 0 or 1, while the
    // bare mask of kCooled, for one, would be 2.
    auto cap = [&](unsigned c) { return (row.caps & c) != 0; };

    EXPECT_STREQ(cam.sensorName, s.name);
    EXPECT_EQ(cam.productID, row.pid);
    EXPECT_EQ(cam.maxWidth, s.width);
    EXPECT_EQ(cam.maxHeight, s.height);
    EXPECT_FLOAT_EQ(cam.pixelSize, s.pixelSize);
    EXPECT_EQ(cam.bitDepth, s.bitDepth);
    EXPECT_FLOAT_EQ(cam.ePerAduAtMinGain, s.ePerAdu);
    EXPECT_EQ(cam.maxBin, 4);
    EXPECT_EQ(cam.isColor, row.colour);
    // Pattern 0 goes with colour models; monochrome ones keep -1, which is also the core's
    // default.
    EXPECT_EQ(cam.bayerPattern, row.colour ? 0 : -1);
    // RGB24 and MONO8 are expected on colour models alone, the two raw formats on all.
    EXPECT_EQ(cam.supportsRgb24, row.colour);
    EXPECT_EQ(cam.supportsMono8, row.colour);
    EXPECT_EQ(cam.supportsRaw8, 1);
    EXPECT_EQ(cam.supportsRaw16, 1);

    EXPECT_EQ(cam.gainMin, 0);
    EXPECT_EQ(cam.gainMax, s.gainMax);
    EXPECT_EQ(cam.gainDefault, s.gainDefault);
    EXPECT_EQ(cam.gainHCG, s.gainHCG);
    EXPECT_EQ(cam.gainUnity, s.gainUnity);
    EXPECT_EQ(cam.gainLowestReadNoise, s.gainLowestReadNoise);
    EXPECT_EQ(cam.offsetMin, 0);
    EXPECT_EQ(cam.offsetMax, s.offsetMax);
    EXPECT_EQ(cam.offsetDefault, s.offsetDefault);
    // There is no separate HDR figure in the table: the HDR offset must equal the sensor's default
    // offset.
    EXPECT_EQ(cam.offsetHDR, s.offsetDefault);
    EXPECT_EQ(cam.offsetUnity, s.offsetUnity);
    EXPECT_EQ(cam.offsetLowestReadNoise, s.offsetLowestReadNoise);
    EXPECT_EQ(cam.offsetHCG, s.offsetHCG);

    // Flags that are 1 on all models in the table. The loop deduces its list type from the braces,
    // so a field added here must have the same type as the others.
    for (uint8_t common : {cam.hasTempSensor, cam.hasFpgaAutoWB, cam.hasFpgaBin, cam.hasImageMean,
                           cam.isFrameRateLimitSupported, cam.isUsbBwLimitSupported, cam.hasOffset})
        EXPECT_EQ(common, 1);

    EXPECT_EQ(cam.hasST4Port, cap(kSt4));
    // Cooler, fan and lens heater hang on one flag. The ST4 port is independent of it: 0x5336 has
    // both the port and a cooler.
    EXPECT_EQ(cam.hasCooler, cap(kCooled));
    EXPECT_EQ(cam.hasFan, cap(kCooled));
    EXPECT_EQ(cam.hasLensHeater, cap(kCooled));
    EXPECT_EQ(cam.fanPowerDefault, row.fan);
    EXPECT_EQ(cam.hasFrameMemory, cap(kMem));
    // kFixedBin2 is deliberately absent: binning that cannot be switched is not offered as an
    // option. So 0x2945 expects hasHardwareBin 0 although hwBinCapable[1] is 1.
    EXPECT_EQ(cam.hasHardwareBin, cap(kHb2) || cap(kHb3));
    // The index is the bin factor minus one: [1] stands for bin 2 and [2] for bin 3. Bins 1 and 4
    // are never done by the sensor, so both end entries stay 0.
    EXPECT_EQ(cam.hwBinCapable[0], 0);
    EXPECT_EQ(cam.hwBinCapable[1], cap(kHb2) || cap(kFixedBin2));
    EXPECT_EQ(cam.hwBinCapable[2], cap(kHb3));
    EXPECT_EQ(cam.hwBinCapable[3], 0);
    // With the fixed sensor bin the hardware default is on, yet binDefault below remains 1: the
    // user still sees an unbinned camera.
    EXPECT_EQ(cam.hardBinDefault, cap(kFixedBin2));
    EXPECT_EQ(cam.binDefault, 1);
    EXPECT_EQ(cam.hasHwBinShift, cap(kFixedBin2));
    EXPECT_EQ(cam.hwBinShiftY[1], cap(kFixedBin2) ? -3 : 0);
    EXPECT_EQ(cam.hasBinOutMode, cap(kOut));
    EXPECT_EQ(cam.isTriggerSupported, cap(kTrig));
    // The IMX585's HDR mode (2) comes with FPGA images after 16.
    const bool hdr = row.isClass == &isA<VRSImx585> && sim::FpgaRegisterFile::kVersionMajor > 16;
    EXPECT_EQ(cam.hasSensorModes, cap(kModes01) || hdr);
    // The conditional binds last, so this reads (modes or hdr) ? 2 : 1. 0x5330 expects two modes
    // with IDs 0 and 1; 0x5850 expects one mode on FPGA 16, and two with IDs 0 and 2 on FPGA 17.
    EXPECT_EQ(cam.sensorModeCount, cap(kModes01) || hdr ? 2 : 1);
    EXPECT_EQ(cam.sensorModeIds[0], 0);
    // With a single mode the second entry is unused and must be 0.
    EXPECT_EQ(cam.sensorModeIds[1], cap(kModes01) ? 1 : hdr ? 2 : 0);
    EXPECT_EQ(cam.coolerTuningAlt, cap(kAltCooling));
    // The 0.9 applies to all rows without kAltCooling, uncooled models included.
    EXPECT_FLOAT_EQ(cam.coolerPowerScale, cap(kAltCooling) ? 1.0f : 0.9f);
    EXPECT_EQ(cam.hasFwTempControl, cap(kFirmwareCool));
    EXPECT_EQ(cam.hasNoiseRemoval, cap(kFirmwareCool));

    // No model changes the core's USB budgets or exposure range.
    EXPECT_FLOAT_EQ(cam.usb3Bandwidth, 365000);
    EXPECT_EQ(cam.exposureMin, 10u);
    // The value exceeds the largest 32-bit number, 4294967295, hence the ull suffix.
    EXPECT_EQ(cam.exposureMax, 7200000000ull);
}

// The core's defaults, which a camera object built without a device must keep.
void expectCoreDefaults(const VRSCamera& cam) {
    EXPECT_STREQ(cam.modelName, "");
    EXPECT_STREQ(cam.sensorName, "");
    EXPECT_STREQ(cam.usbPath, "");
    EXPECT_STREQ(cam.serialNumber, "");
    EXPECT_EQ(cam.maxWidth, 0u);
    EXPECT_EQ(cam.maxHeight, 0u);
    EXPECT_EQ(cam.bitDepth, 12u);
    EXPECT_FLOAT_EQ(cam.pixelSize, 1.0f);
    EXPECT_FLOAT_EQ(cam.ePerAduAtMinGain, 1.0f);
    EXPECT_EQ(cam.isColor, 0);
    EXPECT_EQ(cam.bayerPattern, -1);
    // No Sensor entry has a gainMax of 500 or an offsetMax of 200, so a class that wrote its
    // attributes without a device would be caught here. Some other defaults, such as a bit depth
    // of 12, also occur in the table and prove less.
    EXPECT_EQ(cam.gainMax, 500);
    EXPECT_EQ(cam.gainDefault, 100);
    EXPECT_EQ(cam.offsetMax, 200);
    EXPECT_EQ(cam.offsetDefault, 50);
    EXPECT_EQ(cam.hasTempSensor, 0);
    EXPECT_EQ(cam.hasST4Port, 0);
    EXPECT_EQ(cam.hasCooler, 0);
    EXPECT_EQ(cam.hasFrameMemory, 0);
    EXPECT_EQ(cam.hasHardwareBin, 0);
    // Unlike the feature flags around it, this one starts at 1. A class whose rows lack kOut
    // therefore has to clear it itself.
    EXPECT_EQ(cam.hasBinOutMode, 1);
    EXPECT_EQ(cam.hasSensorModes, 0);
    EXPECT_EQ(cam.isFrameRateLimitSupported, 0);
    EXPECT_EQ(cam.longExposureThreshold, 1000000u);
    EXPECT_EQ(cam.lowPowerWakeLead, 0u);
}

class SensorFamily : public testing::Test {
  protected:
    // GoogleTest builds a new fixture, and so a new rig, for each TEST_F. Within one test the rig
    // is shared, which is why the loops unplug each camera before plugging the next.
    VirtualRig rig{false};
};

// Takes each row through a full cycle: plug a camera, list it, create its object, compare, destroy
// the object, unplug.
TEST_F(SensorFamily, EveryProductIdGetsItsClassAndAttributes) {
    const bool oldFpga = sim::FpgaRegisterFile::kVersionMajor < 30;
    for (const Row& row : kRows) {
        SCOPED_TRACE(describe(row));
        const std::string serial = serialFor(row.pid, 1);
        RigCamera& plugged = rig.plug({.productId = row.pid, .serial = serial});
        // Exactly one camera must be listed, or index 0 below might name another one. As an ASSERT
        // it ends the whole test, leaving the remaining rows unchecked.
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        {
            // The inner block destroys the camera object before its device is unplugged.
            const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(0, row.pid);
            ASSERT_NE(cam, nullptr);
            EXPECT_TRUE(row.isClass(cam.get()));
            expectAttributes(*cam, row);

            // Identity from the device; the virtual camera's product string is the model name.
            EXPECT_STREQ(cam->modelName, row.model);
            EXPECT_EQ(std::string(cam->serialNumber), serial);
            char pathStart[16];
            std::snprintf(pathStart, sizeof pathStart, "a0a0:%04x:", row.pid);
            // rfind with position 0 can match only at the very start, so a result of 0 means the
            // path begins with this prefix. The rest of the path is left open.
            EXPECT_EQ(std::string(cam->usbPath).rfind(pathStart, 0), 0u) << cam->usbPath;
            EXPECT_EQ(cam->isUSB3, 1);
            EXPECT_EQ(cam->fwVersion, 0x31);
            EXPECT_EQ(cam->fpgaVersion, sim::FpgaRegisterFile::kVersionMajor);

            // Only the IMX533 class reacts to an FPGA below version 30. The expectation is
            // computed from the virtual camera's version, so it stays right if that version
            // changes.
            const bool slowWake = oldFpga && row.isClass == &isA<VRSImx533>;
            EXPECT_EQ(cam->longExposureThreshold, slowWake ? 2000000u : 1000000u);
            EXPECT_EQ(cam->lowPowerWakeLead, slowWake ? 1000000u : 0u);
            // The identity above came from the device, yet the factory must hand the camera over
            // closed.
            EXPECT_FALSE(cam->isOpened);
        }
        rig.unplug(plugged);
    }
}

// Three cameras are plugged in as witnesses: if any class touched a device despite the index of
// -1, their traffic logs could show it.
TEST_F(SensorFamily, NegativeIndexKeepsDefaultsAndOpensNothing) {
    RigCamera& a = rig.plug({.productId = 0x5850, .serial = serialFor(0x5850, 1)});
    RigCamera& b = rig.plug({.productId = 0x5330, .serial = serialFor(0x5330, 1)});
    RigCamera& c = rig.plug({.productId = 0x4555, .serial = serialFor(0x4555, 1)});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 3);
    for (const Row& row : kRows) {
        SCOPED_TRACE(describe(row));
        const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(-1, row.pid);
        ASSERT_NE(cam, nullptr);
        EXPECT_TRUE(row.isClass(cam.get()));
        // The product ID is set even without a device; the remaining fields checked must be the
        // core's own.
        EXPECT_EQ(cam->productID, row.pid);
        expectCoreDefaults(*cam);
    }
    // The logs are never cleared, so they cover the listing above as well as all the objects made
    // in the loop.
    EXPECT_TRUE(a.model->traffic().empty());
    EXPECT_TRUE(b.model->traffic().empty());
    EXPECT_TRUE(c.model->traffic().empty());
}

TEST_F(SensorFamily, ACameraThatCannotBeOpenedStillCarriesItsListedPath) {
    // The registry tells cameras apart by path; an empty one would never match the listing.
    for (uint16_t pid : {0x4555, 0x5850, 0x5330, 0x1302}) {
        SCOPED_TRACE(pid);
        RigCamera& plugged = rig.plug({.productId = pid, .serial = serialFor(pid, 1)});
        ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
        // Copied into a string before the unplugging, so the comparison does not depend on what
        // later happens to the listing.
        const std::string listed = VRSUsb::ConnectedCamerasPathArray[0];
        rig.unplug(plugged);  // gone before its object is made: the open fails
        // Index 0 still refers to the listing made before the unplugging, because the test does
        // not count the cameras again in between.
        const std::unique_ptr<VRSCamera> cam = VRSCameraFactory::Create(0, pid);
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(std::string(cam->usbPath), listed);
        // The serial number needs an open device, so it stays empty. The sensor's attributes do
        // not: the width is set here, whereas with index -1 it would be 0.
        EXPECT_STREQ(cam->serialNumber, "");
        EXPECT_NE(cam->maxWidth, 0u);
    }
}

// Several of these lie one past a valid ID (0x1304, 0x4556, 0x533A), so a factory matching ranges
// instead of exact IDs would fail. The loop variable is an int so that -1 and 0x15850 arrive
// unshortened.
TEST(SensorFactory, ProductIdsOutsideTheTableYieldNothing) {
    // 0x5852 lies between two IMX585 models; 0x15850 only matches in its low 16 bits.
    for (int pid : {0x5852, 0x0000, 0x1304, 0x4556, 0x533A, 0xA0A0, 0xFFFF, 0x15850, -1}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(VRSCameraFactory::Create(-1, pid), nullptr);
    }
}

// The FPGA version the virtual camera reports is fixed, so these set it on the object.
class Imx585AtFpga : public VRSImx585 {
  public:
    explicit Imx585AtFpga(uint8_t version) : VRSImx585(-1, 0x5850) {
        deviceIndex = 0;  // as if read from a device; its attributes need no device
        fpgaVersion = version;
        // Must come after fpgaVersion is set, because the number of sensor modes is decided from
        // it.
        CamAttributesInit();
    }
};

class Imx533AtFpga : public VRSImx533 {
  public:
    explicit Imx533AtFpga(uint8_t version) : VRSImx533(-1, 0x5330) {
        fpgaVersion = version;
        // Applies just the version rules, without the sensor's attributes, so such an object is
        // fit only for checking the two long exposure timings.
        ApplyFpgaVersionRules();
    }
};

TEST(SensorFirmwareRules, Imx585OffersHdrFromFpgaVersion17) {
    // The two versions on either side of the limit: 16 is the last without HDR, 17 the first with
    // it.
    const Imx585AtFpga v16(16), v17(17);
    EXPECT_EQ(v16.hasSensorModes, 0);
    EXPECT_EQ(v16.sensorModeCount, 1);
    EXPECT_EQ(v17.hasSensorModes, 1);
    EXPECT_EQ(v17.sensorModeCount, 2);
    EXPECT_EQ(v17.sensorModeIds[0], 0);
    EXPECT_EQ(v17.sensorModeIds[1], 2);
    // The name is empty until a class writes its attributes, so this confirms that
    // CamAttributesInit did its work.
    EXPECT_STREQ(v17.sensorName, "IMX585");
}

TEST(SensorFirmwareRules, Imx533LengthensTheLongExposureBelowFpgaVersion30) {
    const Imx533AtFpga v29(29), v30(30);
    // Below version 30 the threshold grows by exactly the wake lead: 1000000 + 1000000 = 2000000.
    // Version 30 itself already keeps the core's values.
    EXPECT_EQ(v29.longExposureThreshold, 2000000u);
    EXPECT_EQ(v29.lowPowerWakeLead, 1000000u);
    EXPECT_EQ(v30.longExposureThreshold, 1000000u);
    EXPECT_EQ(v30.lowPowerWakeLead, 0u);
}

// Every product ID has its driver now; the base a driver not yet programmed would
// start from is still checked, through a camera object with no sensor behind it.
TEST(PendingSensors, RefuseEverySensorOperation) {
    // Built directly rather than through the factory, which would return the VRSImx571 driver for
    // this ID.
    ListedCamera cam(-1, 0x5714);
    EXPECT_FALSE(cam.CamInit());
    EXPECT_FALSE(cam.CamStart());
    EXPECT_FALSE(cam.CamStop());
    EXPECT_FALSE(cam.CamGainSet(0));
    EXPECT_FALSE(cam.CamOffSet(0));
    EXPECT_FALSE(cam.CamLowPowerSet(true));
    EXPECT_FALSE(cam.CamExpTimeSet());
    EXPECT_FALSE(cam.CamStartPosSet());
    EXPECT_FALSE(cam.CamResolutionSet());
    EXPECT_FALSE(cam.CamLongExpFinishOpt());
    // Lower than absolute zero in Celsius, so it cannot be mistaken for a real reading.
    EXPECT_FLOAT_EQ(cam.CamTemperatureGet(), -300.0f);
}

TEST_F(SensorFamily, APendingSensorFailsToInitialiseAndProgramsNothing) {
    RigCamera& plugged = rig.plug({.productId = 0x5714, .serial = serialFor(0x5714, 1)});
    ASSERT_EQ(VRSUsb::GetCamerasCount(), 1);
    ListedCamera cam(0, 0x5714);
    // Opening has to succeed first; otherwise InitCamera could fail for want of a device and the
    // test would say nothing about the sensor.
    ASSERT_TRUE(cam.OpenCamera());
    // Discards what opening the camera sent, so the log compared below holds the traffic of
    // InitCamera alone.
    plugged.model->clearTraffic();
    EXPECT_FALSE(cam.InitCamera());
    EXPECT_EQ(tokens(*plugged.model), std::vector<std::string>{});
}

}  // namespace
}  // namespace vrs::test
