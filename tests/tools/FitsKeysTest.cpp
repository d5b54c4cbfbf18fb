// The keys capture programs expect in a FITS header, read back with cfitsio, and
// the verdict of fitsverify on files that carry them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "FitsWriter.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::fitsverifyReport;
using test::ScratchDir;

// One value for each setting the read-back test looks up, so a change here has to be matched by
// the expectations there. The layout and encoding tests use the same keys to get a full header.
FitsWriter::Keys fullKeys() {
    FitsWriter::Keys k;
    k.exposureSeconds = 120;
    // Milliseconds since the Unix epoch. The odd 123 ms at the end shows whether the fraction of a
    // second survives into the dates.
    k.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797962192123));
    k.instrument = "Merrow 455C PRO";
    k.imageType = *FitsWriter::imageTypeOf("dark");
    k.bin = 2;
    k.pixelSizeUm = 3.76;
    k.gain = 100;
    k.electronsPerAdu = 0.301995;
    k.offset = 25;
    k.startX = 10;
    k.startY = 20;
    k.sensorTemperature = -9.8;
    k.setTemperature = -10;
    k.bayerPattern = "RGGB";
    k.cameraSerial = "VS4554000001";
    k.readMode = "Low Noise";
    k.flip = "HORIZONTAL";
    std::string error;
    // Each text is a key, a value and an optional comment after a slash. The slash in f/8 has to
    // stay in the value, while 1624/mm and L / luminance are split into value and comment.
    for (const char* text :
         {"OBJECT=M 31", "TELESCOP=RC 8\" f/8", "FOCALLEN=1624/mm", "APTDIA=203.2", "FILTER=L / luminance"})
        k.userKeys.push_back(*UserKey::parse(text, error));
    return k;
}

Frame raw16(int w, int h) {
    Frame f;
    f.width = w;
    f.height = h;
    f.format = VRS_RAW16;
    // Both bytes of a pixel are alike, so each 16-bit value is 0x1212 in either byte order.
    f.data.assign(size_t(w) * size_t(h) * 2, 0x12);
    return f;
}

TEST(FitsKeys, EveryKeyCaptureProgramsReadIsWritten) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(FitsWriter::write(dir.file("k.fits"), raw16(8, 4), fullKeys(), error)) << error;

    FitsFile f(dir.file("k.fits"));
    ASSERT_TRUE(f.ok());
    const std::optional<std::string> date = f.text("DATE");
    ASSERT_TRUE(date);
    // regex_match needs the whole text to fit, so a date without exactly three decimals fails.
    EXPECT_TRUE(std::regex_match(*date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})"))) << *date;
    EXPECT_EQ(f.text("SWCREATE"), FitsWriter::software());
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(f.text("SWCREATE")->rfind("vrs ", 0), 0u);
    EXPECT_EQ(f.text("IMAGETYP"), "Dark Frame");
    // A missing key reads as 0 here, far outside the tolerance, so it fails like a wrong value
    // would.
    EXPECT_NEAR(f.number("EGAIN").value_or(0), 0.301995, 1e-9);
    // The 3.76 um pixel times bin 2 gives 7.52.
    EXPECT_NEAR(f.number("PIXSIZE1").value_or(0), 7.52, 1e-9);  // binned, as XPIXSZ
    EXPECT_NEAR(f.number("PIXSIZE2").value_or(0), 7.52, 1e-9);
    EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");
    EXPECT_EQ(f.text("BAYERPAT"), "RGGB");
    // Zero is the expected value here, so the optional is compared directly: a value_or(0) would
    // let a missing key pass.
    EXPECT_EQ(f.number("XBAYROFF"), 0);
    EXPECT_EQ(f.number("YBAYROFF"), 0);
    EXPECT_DOUBLE_EQ(f.number("SET-TEMP").value_or(0), -10);
    EXPECT_DOUBLE_EQ(f.number("CCD-TEMP").value_or(0), -9.8);
    EXPECT_EQ(f.text("OBJECT"), "M 31");
    EXPECT_EQ(f.text("TELESCOP"), "RC 8\" f/8");
    EXPECT_EQ(f.text("FILTER"), "L");
    EXPECT_EQ(f.number("FOCALLEN"), 1624);
    EXPECT_DOUBLE_EQ(f.number("APTDIA").value_or(0), 203.2);
    EXPECT_EQ(f.comment("FOCALLEN"), "mm");
    EXPECT_EQ(f.comment("FILTER"), "luminance");
    // Beside IMAGETYP as other capture programs write it; the start 2026-12-22T17:56:32.123
    // as a modified Julian date, and the end 120 s later.
    EXPECT_EQ(f.text("FRAME"), "Dark");
    // 17:56:32.123 is the fraction of the day after midnight. The tolerance of 1e-8 day is about
    // 0.9 ms, tight enough to notice lost milliseconds.
    EXPECT_NEAR(f.number("MJD-OBS").value_or(0), 61396.0 + (17 * 3600 + 56 * 60 + 32.123) / 86400, 1e-8);
    EXPECT_EQ(f.text("DATE-END"), "2026-12-22T17:58:32.123");
    EXPECT_EQ(f.text("CAMSER"), "VS4554000001");
    EXPECT_EQ(f.text("READMODE"), "Low Noise");
    EXPECT_EQ(f.text("FLIP"), "HORIZONTAL");
}

TEST(FitsKeys, EveryFrameTypeHasTheNameCaptureProgramsUse) {
    // The kinds match in lower case only: "Light" gives no name, just as the unknown "sky" does.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"light", "Light Frame"}, {"dark", "Dark Frame"},  {"flat", "Flat Field"},
        {"bias", "Bias Frame"},   {"Light", std::nullopt}, {"sky", std::nullopt},
    };
    for (const auto& [kind, name] : cases) EXPECT_EQ(FitsWriter::imageTypeOf(kind), name) << kind;
    // The short FRAME name is derived from the IMAGETYP text rather than from the kind, so both
    // functions are run in a chain.
    const std::pair<const char*, const char*> frames[] = {
        {"light", "Light"}, {"dark", "Dark"}, {"flat", "Flat"}, {"bias", "Bias"}};
    for (const auto& [kind, frame] : frames)
        EXPECT_EQ(FitsWriter::frameOf(*FitsWriter::imageTypeOf(kind)), frame);
}

// fitsverify's whole report; its last line counts the warnings and errors.
std::string verify(const std::string& path) {
    return fitsverifyReport(FITSVERIFY_BIN, path);
}

TEST(FitsKeys, FitsverifyFindsNoWarningAndNoErrorInAnyLayout) {
    ScratchDir dir;
    Frame mono8 = raw16(6, 3);
    mono8.format = VRS_MONO8;
    // One byte per pixel: 6 * 3 = 18, half of what raw16 filled in.
    mono8.data.resize(18);
    Frame rgb = raw16(6, 3);
    rgb.format = VRS_RGB24;
    // Three bytes per pixel: 6 * 3 * 3 = 54. The 18 bytes that resize adds to raw16's 36 are zero.
    rgb.data.resize(54);
    FitsWriter::Keys bare;  // a camera with no offset, temperature or cooler
    bare.instrument = "Brel-M";
    const struct {
        const char* name;
        Frame frame;
        FitsWriter::Keys keys;
    } cases[] = {
        {"raw16.fits", raw16(9, 5), fullKeys()}, {"mono8.fits", mono8, bare}, {"rgb.fits", rgb, fullKeys()}};
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(FitsWriter::write(dir.file(c.name), c.frame, c.keys, error)) << error;
        const std::string report = verify(dir.file(c.name));
        EXPECT_NE(report.find("Verification found 0 warning(s) and 0 error(s)."), std::string::npos)
            << c.name << ":\n"
            << report;
    }
}

TEST(FitsKeys, EncodedBytesAreTheFileAndWholeBlocks) {
    ScratchDir dir;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(FitsWriter::encode(raw16(100, 40), fullKeys(), bytes, error)) << error;
    // FITS pads header and data to blocks of 2880 bytes. The 100 * 40 * 2 = 8000 bytes of pixels
    // therefore take three blocks, 8640 bytes.
    EXPECT_EQ(bytes.size() % 2880, 0u);
    // Header blocks plus exactly the data blocks: nothing of the memory file's slack.
    EXPECT_EQ(bytes.size(), 2880u * 2 + 2880u * 3);
    ASSERT_TRUE(FitsWriter::write(dir.file("a.fits"), raw16(100, 40), fullKeys(), error));
    FitsFile f(dir.file("a.fits"));
    // Reading the 100 * 40 = 4000 pixels back as 0x1212 also covers the offset by which FITS
    // stores unsigned 16-bit data. The ok() below has to come after this read, because a failed
    // read is recorded in the file's status.
    EXPECT_EQ(f.pixels(4000), std::vector<long>(4000, 0x1212));
    EXPECT_TRUE(f.ok());
}

}  // namespace
}  // namespace vrs::cli
