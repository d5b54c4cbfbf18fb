// FITS files read back with cfitsio: layout, scaling, keys and pixel order.
#include "FitsWriter.h"

#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::ScratchDir;

// Writes small hand-made frames through FitsWriter::write into a scratch folder, then opens the
// result with FitsFile and compares type, axes, keywords and pixels with literals. The helpers
// here build the two inputs, a plain set of keys and a frame around given bytes; a test that needs
// other keys changes its own copy. A key that is absent reads back as an empty optional, so the
// same calls show both presence and absence. Failed writes are judged by the folder listing, and
// timestamps are checked without a file.
FitsWriter::Keys sampleKeys() {
    FitsWriter::Keys k;
    k.exposureSeconds = 0.25;
    // The uneven 123 ms shows that the fraction survives: DATE-OBS must end in 32.123, not 32.000.
    k.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797962192123));
    k.instrument = "Merrow 455C PRO";
    // With a bin other than 1 the written pixel size, 3.76 x 2 = 7.52, differs from the sensor's
    // own, so a missing multiplication shows.
    k.bin = 2;
    k.pixelSizeUm = 3.76;
    k.gain = 120;
    k.offset = 30;
    k.startX = 64;
    k.startY = 32;
    return k;
}

// The byte count is not matched to w, h and format, so the caller sizes the data: 3 x 2 RAW16
// needs 12 bytes, 2 x 1 RGB24 needs 6. One test relies on this to build a frame that is too short.
Frame frameOf(int w, int h, _VRSImageFormat format, std::vector<uint8_t> data) {
    Frame f;
    f.width = w;
    f.height = h;
    f.format = format;
    f.data = std::move(data);
    return f;
}

TEST(FitsWriter, SixteenBitDataIsUnsignedThroughBzeroAndKeepsRowOrder) {
    ScratchDir dir;
    // The values lie on both sides of 32768, where the stored signed number changes sign: with
    // BZERO 32768, 32767 is stored as -1 and 32768 as 0, while 0 and 65535 become the ends, -32768
    // and 32767.
    const uint16_t values[] = {0, 1, 32767, 32768, 40000, 65535};  // 3 x 2, top row first
    std::vector<uint8_t> bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    std::string error;
    ASSERT_TRUE(FitsWriter::write(dir.file("a.fits"), frameOf(3, 2, VRS_RAW16, bytes), sampleKeys(), error))
        << error;

    FitsFile f(dir.file("a.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.bitpix(), SHORT_IMG);  // unsigned through BZERO 32768
    EXPECT_EQ(f.number("BITPIX"), 16);
    EXPECT_EQ(f.number("BZERO"), 32768);
    EXPECT_EQ(f.axes(), (std::vector<long>{3, 2}));
    EXPECT_EQ(f.pixels(6), (std::vector<long>{0, 1, 32767, 32768, 40000, 65535}));
    EXPECT_TRUE(f.ok()) << f.status();
}

TEST(FitsWriter, HeaderCarriesTheCaptureKeys) {
    ScratchDir dir;
    FitsWriter::Keys keys = sampleKeys();
    keys.sensorTemperature = -10.5;
    keys.bayerPattern = "GRBG";
    std::string error;
    ASSERT_TRUE(FitsWriter::write(dir.file("k.fits"), frameOf(4, 2, VRS_RAW8, std::vector<uint8_t>(8, 7)),
                                  keys, error));

    FitsFile f(dir.file("k.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.number("BITPIX"), 8);
    // FITS defines 8-bit samples as unsigned, so they need no offset key.
    EXPECT_FALSE(f.number("BZERO"));
    EXPECT_DOUBLE_EQ(*f.number("EXPTIME"), 0.25);
    EXPECT_EQ(f.text("DATE-OBS"), "2026-12-22T17:56:32.123");
    EXPECT_EQ(f.text("INSTRUME"), "Merrow 455C PRO");
    EXPECT_EQ(f.number("XBINNING"), 2);
    EXPECT_EQ(f.number("YBINNING"), 2);
    EXPECT_NEAR(*f.number("XPIXSZ"), 7.52, 1e-9);  // pixel size times bin
    EXPECT_NEAR(*f.number("YPIXSZ"), 7.52, 1e-9);
    EXPECT_EQ(f.number("GAIN"), 120);
    EXPECT_EQ(f.number("OFFSET"), 30);
    EXPECT_EQ(f.number("XORGSUBF"), 64);
    EXPECT_EQ(f.number("YORGSUBF"), 32);
    EXPECT_DOUBLE_EQ(*f.number("CCD-TEMP"), -10.5);
    EXPECT_EQ(f.text("BAYERPAT"), "GRBG");
    EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");
}

TEST(FitsWriter, KeysTheCameraLacksAreLeftOut) {
    ScratchDir dir;
    FitsWriter::Keys keys = sampleKeys();
    // CCD-TEMP and BAYERPAT need no reset, as sampleKeys never sets their fields.
    keys.offset.reset();
    std::string error;
    ASSERT_TRUE(FitsWriter::write(dir.file("m.fits"), frameOf(4, 2, VRS_MONO8, std::vector<uint8_t>(8)), keys,
                                  error));

    FitsFile f(dir.file("m.fits"));
    EXPECT_FALSE(f.number("OFFSET"));
    EXPECT_FALSE(f.number("CCD-TEMP"));
    EXPECT_FALSE(f.text("BAYERPAT"));
    EXPECT_FALSE(f.text("XBAYROFF"));
    EXPECT_FALSE(f.text("SET-TEMP"));
    EXPECT_FALSE(f.text("EGAIN"));
    // Every image says which way its rows run, mono ones too.
    EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");
}

TEST(FitsWriter, Rgb24BecomesRedGreenBluePlanes) {
    ScratchDir dir;
    // Two pixels as the SDK stores them: B, G, R.
    const std::vector<uint8_t> bgr = {10, 20, 30, 11, 21, 31};
    std::string error;
    ASSERT_TRUE(FitsWriter::write(dir.file("c.fits"), frameOf(2, 1, VRS_RGB24, bgr), sampleKeys(), error));

    FitsFile f(dir.file("c.fits"));
    EXPECT_EQ(f.bitpix(), BYTE_IMG);
    EXPECT_EQ(f.axes(), (std::vector<long>{2, 1, 3}));
    // Plane after plane, not pixel after pixel: the reds 30 31, then the greens 20 21, then the
    // blues 10 11.
    EXPECT_EQ(f.pixels(6), (std::vector<long>{30, 31, 20, 21, 10, 11}));
}

TEST(FitsWriter, FailureLeavesNoFileAndSuccessNoLeftovers) {
    ScratchDir dir;
    std::string error;
    const Frame frame = frameOf(4, 2, VRS_RAW8, std::vector<uint8_t>(8, 1));
    EXPECT_FALSE(FitsWriter::write(dir.file("missing/x.fits"), frame, sampleKeys(), error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    Frame truncated = frame;
    // 4 x 2 RAW8 needs 8 bytes; with 7 the write must refuse before it reads past the end of the
    // data.
    truncated.data.resize(7);
    EXPECT_FALSE(FitsWriter::write(dir.file("short.fits"), truncated, sampleKeys(), error));
    EXPECT_TRUE(dir.names().empty());

    // An existing file is replaced whole; no temporary stays behind.
    ASSERT_TRUE(FitsWriter::write(dir.file("x.fits"), frame, sampleKeys(), error));
    ASSERT_TRUE(FitsWriter::write(dir.file("x.fits"), frame, sampleKeys(), error));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.fits"});
}

TEST(FitsWriter, TimestampIsUtcWithMilliseconds) {
    using std::chrono::milliseconds;
    using TP = std::chrono::system_clock::time_point;
    EXPECT_EQ(FitsWriter::isoTimestamp(TP(milliseconds(0))), "1970-01-01T00:00:00.000");
    EXPECT_EQ(FitsWriter::isoTimestamp(TP(milliseconds(1797962192123))), "2026-12-22T17:56:32.123");
    // Times before 1970 must round down: -1 ms is second -1 plus 999 ms. Division that cuts
    // towards zero would give second 0 and a negative fraction.
    EXPECT_EQ(FitsWriter::isoTimestamp(TP(milliseconds(-1))), "1969-12-31T23:59:59.999");
}

}  // namespace
}  // namespace vrs::cli
