// The Varenstar models, one row each: product ID, model name, the sensor class that
// drives it, the image sensor it carries and what the model adds to that class.
// Everything the SDK knows per model comes from here: discovery's model table, the
// factory, each sensor class's products and the attributes it writes. A model of an
// existing sensor class is one row.
//
// The rows keep the family's listing order, which discovery's table shows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vrs {

// NameFromTable compares a camera's vendor ID with this before it looks up the product ID, since
// USB product IDs have a meaning only within one vendor: the same number under another vendor is a
// different device.
inline constexpr uint16_t kVendorId = 0xA0A0;
// Cameras listed, opened and given a slot at once.
inline constexpr int kMaxCameras = 16;

// The driver class a model gets from the factory.
enum class SensorClass : uint8_t {
    // These values do not line up with Sensor: Imx178 is 1 here and 2 there, because the IMX174
    // has no class of its own. Take the driver from Product::sensorClass and the profile from
    // Product::sensor, and do not cast one enum to the other.
    Ar0130,
    Imx178,
    Imx183,
    // Its one model is Kalmi-C. Kalmi-M goes to Ar0130 and Kalmi 462M to Imx462, so a model name
    // does not tell the class; the row does.
    Imx224,
    // Drives the IMX249 of Lusk-M and the IMX174 of Hestor-C and Hestor-M. The two profiles hold
    // the same numbers, so a change to one usually belongs in the other too.
    Imx249,
    // Drives the IMX294 of Tevrin-C PRO and the IMX492 of Tevrin-M PRO. Geometry has to come from
    // the sensor's profile, not from the class: 4144 x 2824 at 4.63 µm against 8288 x 5648 at
    // 2.315 µm, twice the pixels each way at half the pitch.
    Imx294,
    Imx428,
    Imx429,
    Imx432,
    Imx455,
    // Also drives the IMX290 of Brel-M. Both sensors are 1944 x 1096 at 2.9 µm, but their gain
    // scales differ, with gainHCG at 80 for the IMX462 and 60 for the IMX290, so gain limits have
    // to be read per sensor.
    Imx462,
    Imx464,
    // The one class whose models span all four Cooling values: Galvo has none, 0x5334 and 0x5335
    // use Host, 0x5336 uses HostAltTuning and 0x5339 uses Firmware. Cooling therefore has to be
    // read from the row and cannot follow from the class.
    Imx533,
    Imx568,
    Imx571,
    Imx585,
    Imx662,
    Imx664,
    Imx678,
};

// The image sensor itself; some classes drive two of them.
enum class Sensor : uint8_t {
    // The order here is also the row order of kSensorProfiles, which a static_assert below
    // compares by position: Ar0130 is 0 and must be row 0, Imx174 is 1 and must be row 1. A sensor
    // inserted in the middle needs its profile inserted at the same place.
    Ar0130,
    Imx174,
    Imx178,
    Imx183,
    Imx224,
    Imx249,
    Imx290,
    Imx294,
    Imx428,
    Imx429,
    Imx432,
    Imx455,
    Imx462,
    Imx464,
    Imx492,
    Imx533,
    Imx568,
    Imx571,
    Imx585,
    Imx662,
    Imx664,
    Imx678,
};

// The fixed attributes of one image sensor.
struct SensorProfile {
    // Has to be set in each row: left out, it would be value 0, which is Ar0130. Past row 0 the
    // position check below turns that slip into a build error.
    Sensor sensor{};
    // A view of a string literal, so it lives as long as the program and nobody frees it. Copy it
    // by its size, since a string_view does not promise a terminator.
    std::string_view name;
    // In pixels. Both must stay below 0xFFFF, because the dead-pixel table stores rows and columns
    // as uint16 and uses 0xFFFF as its end mark; the largest here is 9576 x 6388.
    uint32_t width = 0, height = 0;
    // Times the width it gives the sensor's size: the IMX455's 9576 columns at 3.76 µm are
    // 36005.76 µm, about 36 mm.
    float pixelSize = 0;  // µm
    // The rows use 12, 14 or 16. Dead-pixel correction keeps this many top bits of a 16-bit value,
    // so a 12-bit sensor leaves the low 4 bits out.
    uint32_t bitDepth = 12;
    // Electrons per output step at the lowest gain. Gain counts in 0.1 dB, so the figure falls by
    // a factor of 10^(gain/200): the AR0130's 4.45 reaches 1 near 200 * log10(4.45) = 129.7, and
    // its gainUnity is 130. The IMX178 starts at 0.92, already below 1, and its gainUnity is 0.
    float ePerAduAtMinGain = 1;
    // Gain in 0.1 dB.
    int32_t gainMax = 0, gainHCG = 0, gainUnity = 0, gainLowestReadNoise = 0;
    // Offsets pair with the gains of the same ending, so retuning a gain point means revisiting
    // its offset. In each row offsetDefault is the smallest and none exceeds offsetMax. Where
    // gainHCG is 0, offsetHCG equals offsetDefault, as with the AR0130's 20 and 20.
    int32_t offsetMax = 0, offsetDefault = 0, offsetUnity = 0, offsetLowestReadNoise = 0, offsetHCG = 0;
};

// None is first, and so the zero value. Among the rows, HostAltTuning belongs to 0x5336 alone and
// Firmware to 0x5339 alone; the other cooled models use Host.
enum class Cooling : uint8_t {
    None,
    Host,           // the SDK regulates the cooler
    HostAltTuning,  // the same with the second controller tuning and the full power scale
    Firmware,       // the camera regulates; noisy points are removed on the host
};

// The rows use designated initializers, which C++ accepts only in declaration order, so moving a
// member here breaks rows that name it. A member a row leaves out takes the default below, which
// is why a plain model names only what it has.
struct Product {
    uint16_t productId = 0;
    // Not a key: 0x5334 and 0x5336 are both called Rosk-C PRO but differ in cooling, guide port
    // and fan power. Identify a model by productId.
    std::string_view name;
    // Left out of a row, this would be Ar0130 without any error, as the checks at the end do not
    // look at it.
    SensorClass sensorClass{};
    // Kept apart from the class because it picks the profile: 0x2901 has class Imx462 but sensor
    // Imx290, and so gets the IMX290's gains and offsets. The same silent Ar0130 default applies.
    Sensor sensor{};
    // A trait of the model, not of the profile: 0x5850 and 0x5851 share the IMX585 profile and
    // differ only in ID, name and this flag.
    bool colour = false;  // RGGB mosaic
    // Set for each uncooled model; among the cooled ones only 0x5336 has it.
    bool st4 = false;     // guide port
    // Varies within a class, so it cannot be derived from the sensor: Dorvan-C has it and Jurra-C
    // does not, though both are Imx178.
    bool frameMemory = false;
    // Only the three uLIX rows set it.
    bool trigger = false;  // trigger input
    Cooling cooling = Cooling::None;
    // Uncooled rows hold 70 as well, so the value says nothing until cooling is known not to be
    // None. Cooled rows that do not name it, such as 0x4554, really use 70.
    uint8_t fanPowerDefault = 70;  // of a cooled model
};

// The IMX462's gains sit above its conversion-gain switch.
inline constexpr int32_t kImx462GainHCG = 80;

// clang-format off
inline constexpr auto kSensorProfiles = std::to_array<SensorProfile>({
    {.sensor = Sensor::Ar0130, .name = "AR0130", .width = 1284, .height = 964, .pixelSize = 3.75f, .bitDepth = 12,
     .ePerAduAtMinGain = 4.45f, .gainMax = 360, .gainHCG = 0, .gainUnity = 130, .gainLowestReadNoise = 200,
     .offsetMax = 500, .offsetDefault = 20, .offsetUnity = 70, .offsetLowestReadNoise = 120, .offsetHCG = 20},
    {.sensor = Sensor::Imx174, .name = "IMX174", .width = 1936, .height = 1216, .pixelSize = 5.86f, .bitDepth = 12,
     .ePerAduAtMinGain = 8.086f, .gainMax = 480, .gainHCG = 0, .gainUnity = 181, .gainLowestReadNoise = 240,
     .offsetMax = 500, .offsetDefault = 10, .offsetUnity = 35, .offsetLowestReadNoise = 60, .offsetHCG = 10},
    {.sensor = Sensor::Imx178, .name = "IMX178", .width = 3096, .height = 2078, .pixelSize = 2.4f, .bitDepth = 14,
     .ePerAduAtMinGain = 0.92f, .gainMax = 510, .gainHCG = 30, .gainUnity = 0, .gainLowestReadNoise = 270,
     .offsetMax = 1500, .offsetDefault = 50, .offsetUnity = 50, .offsetLowestReadNoise = 750, .offsetHCG = 60},
    {.sensor = Sensor::Imx183, .name = "IMX183", .width = 5544, .height = 3684, .pixelSize = 2.4f, .bitDepth = 12,
     .ePerAduAtMinGain = 3.795f, .gainMax = 270, .gainHCG = 0, .gainUnity = 116, .gainLowestReadNoise = 270,
     .offsetMax = 250, .offsetDefault = 10, .offsetUnity = 20, .offsetLowestReadNoise = 55, .offsetHCG = 10},
    {.sensor = Sensor::Imx224, .name = "IMX224", .width = 1304, .height = 976, .pixelSize = 3.75f, .bitDepth = 12,
     .ePerAduAtMinGain = 4.746f, .gainMax = 780, .gainHCG = 60, .gainUnity = 135, .gainLowestReadNoise = 360,
     .offsetMax = 500, .offsetDefault = 10, .offsetUnity = 20, .offsetLowestReadNoise = 200, .offsetHCG = 12},
    // The IMX174's twin.
    {.sensor = Sensor::Imx249, .name = "IMX249", .width = 1936, .height = 1216, .pixelSize = 5.86f, .bitDepth = 12,
     .ePerAduAtMinGain = 8.086f, .gainMax = 480, .gainHCG = 0, .gainUnity = 181, .gainLowestReadNoise = 240,
     .offsetMax = 500, .offsetDefault = 10, .offsetUnity = 35, .offsetLowestReadNoise = 60, .offsetHCG = 10},
    {.sensor = Sensor::Imx290, .name = "IMX290", .width = 1944, .height = 1096, .pixelSize = 2.9f, .bitDepth = 12,
     .ePerAduAtMinGain = 3.589f, .gainMax = 780, .gainHCG = 60, .gainUnity = 111, .gainLowestReadNoise = 360,
     .offsetMax = 500, .offsetDefault = 10, .offsetUnity = 20, .offsetLowestReadNoise = 250, .offsetHCG = 15},
    {.sensor = Sensor::Imx294, .name = "IMX294", .width = 4144, .height = 2824, .pixelSize = 4.63f, .bitDepth = 14,
     .ePerAduAtMinGain = 4.016f, .gainMax = 400, .gainHCG = 120, .gainUnity = 120, .gainLowestReadNoise = 400,
     .offsetMax = 250, .offsetDefault = 5, .offsetUnity = 5, .offsetLowestReadNoise = 70, .offsetHCG = 5},
    {.sensor = Sensor::Imx428, .name = "IMX428", .width = 3216, .height = 2208, .pixelSize = 4.5f, .bitDepth = 12,
     .ePerAduAtMinGain = 6.184f, .gainMax = 550, .gainHCG = 70, .gainUnity = 158, .gainLowestReadNoise = 310,
     .offsetMax = 1000, .offsetDefault = 12, .offsetUnity = 35, .offsetLowestReadNoise = 150, .offsetHCG = 15},
    {.sensor = Sensor::Imx429, .name = "IMX429", .width = 1944, .height = 1472, .pixelSize = 4.5f, .bitDepth = 12,
     .ePerAduAtMinGain = 6.318f, .gainMax = 550, .gainHCG = 70, .gainUnity = 160, .gainLowestReadNoise = 310,
     .offsetMax = 1000, .offsetDefault = 12, .offsetUnity = 35, .offsetLowestReadNoise = 150, .offsetHCG = 15},
    {.sensor = Sensor::Imx432, .name = "IMX432", .width = 1608, .height = 1104, .pixelSize = 9.0f, .bitDepth = 12,
     .ePerAduAtMinGain = 25.243f, .gainMax = 625, .gainHCG = 145, .gainUnity = 280, .gainLowestReadNoise = 385,
     .offsetMax = 1000, .offsetDefault = 12, .offsetUnity = 45, .offsetLowestReadNoise = 130, .offsetHCG = 13},
    {.sensor = Sensor::Imx455, .name = "IMX455", .width = 9576, .height = 6388, .pixelSize = 3.76f, .bitDepth = 16,
     .ePerAduAtMinGain = 1.0924f, .gainMax = 550, .gainHCG = 125, .gainUnity = 8, .gainLowestReadNoise = 550,
     .offsetMax = 2000, .offsetDefault = 20, .offsetUnity = 20, .offsetLowestReadNoise = 1200, .offsetHCG = 25},
    {.sensor = Sensor::Imx462, .name = "IMX462", .width = 1944, .height = 1096, .pixelSize = 2.9f, .bitDepth = 12,
     .ePerAduAtMinGain = 3.014f, .gainMax = kImx462GainHCG + 720, .gainHCG = kImx462GainHCG, .gainUnity = 96,
     .gainLowestReadNoise = kImx462GainHCG + 300,
     .offsetMax = 500, .offsetDefault = 12, .offsetUnity = 20, .offsetLowestReadNoise = 350, .offsetHCG = 17},
    {.sensor = Sensor::Imx464, .name = "IMX464", .width = 2712, .height = 1538, .pixelSize = 2.9f, .bitDepth = 12,
     .ePerAduAtMinGain = 2.995f, .gainMax = 650, .gainHCG = 83, .gainUnity = 95, .gainLowestReadNoise = 383,
     .offsetMax = 250, .offsetDefault = 3, .offsetUnity = 4, .offsetLowestReadNoise = 80, .offsetHCG = 4},
    {.sensor = Sensor::Imx492, .name = "IMX492", .width = 8288, .height = 5648, .pixelSize = 2.315f, .bitDepth = 14,
     .ePerAduAtMinGain = 4.549f, .gainMax = 400, .gainHCG = 120, .gainUnity = 229, .gainLowestReadNoise = 400,
     .offsetMax = 250, .offsetDefault = 5, .offsetUnity = 5, .offsetLowestReadNoise = 70, .offsetHCG = 5},
    {.sensor = Sensor::Imx533, .name = "IMX533", .width = 3008, .height = 3008, .pixelSize = 3.76f, .bitDepth = 14,
     .ePerAduAtMinGain = 4.473f, .gainMax = 600, .gainHCG = 125, .gainUnity = 130, .gainLowestReadNoise = 600,
     .offsetMax = 1500, .offsetDefault = 35, .offsetUnity = 50, .offsetLowestReadNoise = 1000, .offsetHCG = 50},
    {.sensor = Sensor::Imx568, .name = "IMX568", .width = 2472, .height = 2064, .pixelSize = 2.74f, .bitDepth = 12,
     .ePerAduAtMinGain = 2.44f, .gainMax = 480, .gainHCG = 0, .gainUnity = 77, .gainLowestReadNoise = 240,
     .offsetMax = 1000, .offsetDefault = 20, .offsetUnity = 35, .offsetLowestReadNoise = 200, .offsetHCG = 20},
    {.sensor = Sensor::Imx571, .name = "IMX571", .width = 6252, .height = 4176, .pixelSize = 3.76f, .bitDepth = 16,
     .ePerAduAtMinGain = 1.0941f, .gainMax = 550, .gainHCG = 125, .gainUnity = 8, .gainLowestReadNoise = 550,
     .offsetMax = 2000, .offsetDefault = 20, .offsetUnity = 20, .offsetLowestReadNoise = 1200, .offsetHCG = 25},
    {.sensor = Sensor::Imx585, .name = "IMX585", .width = 3856, .height = 2180, .pixelSize = 2.9f, .bitDepth = 12,
     .ePerAduAtMinGain = 11.403f, .gainMax = 750, .gainHCG = 210, .gainUnity = 210, .gainLowestReadNoise = 500,
     .offsetMax = 250, .offsetDefault = 3, .offsetUnity = 6, .offsetLowestReadNoise = 120, .offsetHCG = 6},
    {.sensor = Sensor::Imx662, .name = "IMX662", .width = 1936, .height = 1100, .pixelSize = 2.9f, .bitDepth = 12,
     .ePerAduAtMinGain = 13.24f, .gainMax = 800, .gainHCG = 210, .gainUnity = 224, .gainLowestReadNoise = 520,
     .offsetMax = 500, .offsetDefault = 2, .offsetUnity = 5, .offsetLowestReadNoise = 100, .offsetHCG = 5},
    {.sensor = Sensor::Imx664, .name = "IMX664", .width = 2704, .height = 1540, .pixelSize = 2.9f, .bitDepth = 12,
     .ePerAduAtMinGain = 9.402f, .gainMax = 800, .gainHCG = 180, .gainUnity = 195, .gainLowestReadNoise = 453,
     .offsetMax = 500, .offsetDefault = 3, .offsetUnity = 5, .offsetLowestReadNoise = 60, .offsetHCG = 5},
    {.sensor = Sensor::Imx678, .name = "IMX678", .width = 3856, .height = 2180, .pixelSize = 2.0f, .bitDepth = 12,
     .ePerAduAtMinGain = 9.478f, .gainMax = 750, .gainHCG = 110, .gainUnity = 195, .gainLowestReadNoise = 383,
     .offsetMax = 500, .offsetDefault = 5, .offsetUnity = 8, .offsetLowestReadNoise = 140, .offsetHCG = 8},
});

// A lambda called on the spot, so the short names C and S stay inside it and do not leak into
// every includer. The result is a compile-time constant, which the static_asserts below need, and
// inline makes it one object for the whole program, so pointers to its rows compare equal across
// source files.
inline constexpr auto kProducts = [] {
    using C = SensorClass;
    using S = Sensor;
    // The array size is deduced, so adding a row needs no count to be updated. Naming Product
    // explicitly lets each braced row initialise one.
    return std::to_array<Product>({
    {.productId = 0x4620, .name = "Brel-C", .sensorClass = C::Imx462, .sensor = S::Imx462, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x6620, .name = "Brel-C II", .sensorClass = C::Imx662, .sensor = S::Imx662, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x4640, .name = "Dorvan-C II", .sensorClass = C::Imx464, .sensor = S::Imx464, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x1780, .name = "Dorvan-C", .sensorClass = C::Imx178, .sensor = S::Imx178, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x1830, .name = "VRS183C", .sensorClass = C::Imx183, .sensor = S::Imx183, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x5850, .name = "Fennic-C", .sensorClass = C::Imx585, .sensor = S::Imx585, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x5330, .name = "Galvo-C SQR", .sensorClass = C::Imx533, .sensor = S::Imx533, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x1740, .name = "Hestor-C", .sensorClass = C::Imx249, .sensor = S::Imx174, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x6640, .name = "Dorvan 664C", .sensorClass = C::Imx664, .sensor = S::Imx664, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x6780, .name = "Dorvan 678C", .sensorClass = C::Imx678, .sensor = S::Imx678, .colour = true, .st4 = true, .frameMemory = true},
    {.productId = 0x2901, .name = "Brel-M", .sensorClass = C::Imx462, .sensor = S::Imx290, .st4 = true, .frameMemory = true},
    {.productId = 0x4621, .name = "Brel-M II", .sensorClass = C::Imx462, .sensor = S::Imx462, .st4 = true, .frameMemory = true},
    {.productId = 0x6621, .name = "Brel 662M", .sensorClass = C::Imx662, .sensor = S::Imx662, .st4 = true, .frameMemory = true},
    {.productId = 0x1781, .name = "Dorvan-M", .sensorClass = C::Imx178, .sensor = S::Imx178, .st4 = true, .frameMemory = true},
    {.productId = 0x1831, .name = "VRS183M", .sensorClass = C::Imx183, .sensor = S::Imx183, .st4 = true, .frameMemory = true},
    {.productId = 0x4321, .name = "Hestor-M MAX", .sensorClass = C::Imx432, .sensor = S::Imx432, .st4 = true, .frameMemory = true},
    {.productId = 0x4291, .name = "Hestor-M MINI", .sensorClass = C::Imx429, .sensor = S::Imx429, .st4 = true, .frameMemory = true},
    {.productId = 0x5851, .name = "Fennic-M", .sensorClass = C::Imx585, .sensor = S::Imx585, .st4 = true, .frameMemory = true},
    {.productId = 0x5331, .name = "Galvo-M SQR", .sensorClass = C::Imx533, .sensor = S::Imx533, .st4 = true, .frameMemory = true},
    {.productId = 0x1741, .name = "Hestor-M", .sensorClass = C::Imx249, .sensor = S::Imx174, .st4 = true, .frameMemory = true},
    {.productId = 0x6781, .name = "Dorvan 678M", .sensorClass = C::Imx678, .sensor = S::Imx678, .st4 = true, .frameMemory = true},
    {.productId = 0x5681, .name = "VRS568M", .sensorClass = C::Imx568, .sensor = S::Imx568, .st4 = true, .frameMemory = true},
    {.productId = 0x4281, .name = "Hestor 428M MAX", .sensorClass = C::Imx428, .sensor = S::Imx428, .st4 = true, .frameMemory = true},
    {.productId = 0x1782, .name = "Jurra-C", .sensorClass = C::Imx178, .sensor = S::Imx178, .colour = true, .st4 = true},
    {.productId = 0x1302, .name = "VRS130C", .sensorClass = C::Ar0130, .sensor = S::Ar0130, .colour = true, .st4 = true},
    {.productId = 0x2242, .name = "Kalmi-C", .sensorClass = C::Imx224, .sensor = S::Imx224, .colour = true, .st4 = true},
    {.productId = 0x1783, .name = "Jurra-M", .sensorClass = C::Imx178, .sensor = S::Imx178, .st4 = true},
    {.productId = 0x1303, .name = "Kalmi-M", .sensorClass = C::Ar0130, .sensor = S::Ar0130, .st4 = true},
    {.productId = 0x2493, .name = "Lusk-M", .sensorClass = C::Imx249, .sensor = S::Imx249, .st4 = true},
    {.productId = 0x4623, .name = "Kalmi 462M", .sensorClass = C::Imx462, .sensor = S::Imx462, .st4 = true},
    {.productId = 0x5853, .name = "Lusk 585M", .sensorClass = C::Imx585, .sensor = S::Imx585, .st4 = true, .frameMemory = true},
    {.productId = 0x4554, .name = "Merrow 455C PRO", .sensorClass = C::Imx455, .sensor = S::Imx455, .colour = true, .frameMemory = true, .cooling = Cooling::Host},
    {.productId = 0x5714, .name = "Nuvalo-C PRO", .sensorClass = C::Imx571, .sensor = S::Imx571, .colour = true, .frameMemory = true, .cooling = Cooling::Host},
    {.productId = 0x2944, .name = "Tevrin-C PRO", .sensorClass = C::Imx294, .sensor = S::Imx294, .colour = true, .frameMemory = true, .cooling = Cooling::Host},
    {.productId = 0x5334, .name = "Rosk-C PRO", .sensorClass = C::Imx533, .sensor = S::Imx533, .colour = true, .frameMemory = true, .cooling = Cooling::Host, .fanPowerDefault = 50},
    {.productId = 0x5854, .name = "Fennic-C PRO", .sensorClass = C::Imx585, .sensor = S::Imx585, .colour = true, .frameMemory = true, .cooling = Cooling::Host, .fanPowerDefault = 50},
    {.productId = 0x4555, .name = "Merrow 455M PRO", .sensorClass = C::Imx455, .sensor = S::Imx455, .frameMemory = true, .cooling = Cooling::Host},
    {.productId = 0x5715, .name = "Nuvalo-M PRO", .sensorClass = C::Imx571, .sensor = S::Imx571, .frameMemory = true, .cooling = Cooling::Host},
    {.productId = 0x2945, .name = "Tevrin-M PRO", .sensorClass = C::Imx294, .sensor = S::Imx492, .frameMemory = true, .cooling = Cooling::Host},
    {.productId = 0x5335, .name = "Rosk-M PRO", .sensorClass = C::Imx533, .sensor = S::Imx533, .frameMemory = true, .cooling = Cooling::Host, .fanPowerDefault = 50},
    {.productId = 0x5855, .name = "Fennic-M PRO", .sensorClass = C::Imx585, .sensor = S::Imx585, .frameMemory = true, .cooling = Cooling::Host, .fanPowerDefault = 50},
    {.productId = 0x4325, .name = "Hestor-M MAX PRO", .sensorClass = C::Imx432, .sensor = S::Imx432, .frameMemory = true, .cooling = Cooling::Host, .fanPowerDefault = 50},
    {.productId = 0x4285, .name = "Hestor 428M MAX PRO", .sensorClass = C::Imx428, .sensor = S::Imx428, .frameMemory = true, .cooling = Cooling::Host, .fanPowerDefault = 50},
    {.productId = 0x462A, .name = "uLIX462C", .sensorClass = C::Imx462, .sensor = S::Imx462, .colour = true, .st4 = true, .trigger = true},
    {.productId = 0x464A, .name = "uLIX464C", .sensorClass = C::Imx464, .sensor = S::Imx464, .colour = true, .st4 = true, .trigger = true},
    {.productId = 0x178B, .name = "uLIX178M", .sensorClass = C::Imx178, .sensor = S::Imx178, .st4 = true, .trigger = true},
    {.productId = 0x5339, .name = "ZRN Camera-S01", .sensorClass = C::Imx533, .sensor = S::Imx533, .frameMemory = true, .cooling = Cooling::Firmware, .fanPowerDefault = 50},
    {.productId = 0x5336, .name = "Rosk-C PRO", .sensorClass = C::Imx533, .sensor = S::Imx533, .colour = true, .st4 = true, .frameMemory = true, .cooling = Cooling::HostAltTuning, .fanPowerDefault = 100},
    });
}();
// clang-format on

// The row of a product ID, or null when the ID is not a model of ours.
constexpr const Product* productOf(uint16_t productId) {
    // The reference matters: the returned address must be that of the table's own row, which lives
    // as long as the program, and not of a loop copy that ends with the call. The first match is
    // the only one, as IDs are checked to be unique.
    for (const auto& p : kProducts)
        if (p.productId == productId) return &p;
    // An ordinary result for a foreign or newer ID, so callers must test for it before reading the
    // row.
    return nullptr;
}

// The model name of a product ID, or an empty view when the ID is not a model of ours.
constexpr std::string_view modelNameOf(uint16_t productId) {
    const Product* p = productOf(productId);
    // No row has an empty name, so an empty view can only mean an unknown ID; NameFromTable relies
    // on this to return false.
    return p ? p->name : std::string_view{};
}

// Unlike productOf it has no way to report a miss, so pass a named Sensor that has a profile row.
// The result refers to the table itself and needs no copy or release.
constexpr const SensorProfile& sensorProfileOf(Sensor sensor) {
    // Searches by value, so the lookup itself does not depend on the row order; again by
    // reference, since a copy would be gone after the return.
    for (const auto& s : kSensorProfiles)
        if (s.sensor == sensor) return s;
    return kSensorProfiles[0];  // unreachable: every sensor has its profile (checked below)
}

namespace product_table_checks {
constexpr bool everySensorHasOneProfile() {
    // Row i must hold the enumerator with value i, so two swapped rows, a repeated row or one
    // dropped from the middle all fail at the first row out of place.
    for (size_t i = 0; i < kSensorProfiles.size(); ++i)
        if (kSensorProfiles[i].sensor != Sensor(i)) return false;
    return true;
}
// Evaluated in each source file that includes this header, so a misplaced profile stops the build
// instead of reaching a camera.
static_assert(everySensorHasOneProfile(), "kSensorProfiles lists every Sensor once, in its order");
constexpr bool idsAreUnique() {
    // Starts j after i: each pair is compared once, and a row is not compared with itself, which
    // would always match.
    for (size_t i = 0; i < kProducts.size(); ++i)
        for (size_t j = i + 1; j < kProducts.size(); ++j)
            if (kProducts[i].productId == kProducts[j].productId) return false;
    return true;
}
// Without this, a second row with a used ID would compile, yet productOf would stop at the first
// one and the new model would get the older row's name, class and sensor.
static_assert(idsAreUnique(), "a product ID has one row");
}  // namespace product_table_checks

}  // namespace vrs
