// vrs against virtual cameras: each case runs the real program under vrs-virtual.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::ScratchDir;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class EndToEnd : public ::testing::Test {
  protected:
    // `cameras` are vrs-virtual's options before "--".
    Outcome vrs(const std::vector<std::string>& cameras, const std::vector<std::string>& args) {
        std::string cmd = quoted(VRS_VIRTUAL_BIN);
        for (const auto& c : cameras) cmd.append(" ").append(quoted(c));
        cmd += " -- " + quoted(VRS_BIN);
        for (const auto& a : args) cmd.append(" ").append(quoted(a));
        const std::string outPath = logs_.file("out"), errPath = logs_.file("err");
        cmd += " >" + quoted(outPath) + " 2>" + quoted(errPath) + " </dev/null";
        const int status = std::system(cmd.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(outPath);
        r.err = slurp(errPath);
        return r;
    }

    ScratchDir logs_;
    ScratchDir work_;
};

const std::vector<std::string> kColour = {"--camera", "Merrow 455C PRO", "--no-noise"};

TEST_F(EndToEnd, CaptureWritesAFitsOfTheRegionAndADecodablePreview) {
    const Outcome r = vrs(kColour, {"capture", "0", "--exposure", "0.01", "--roi", "0,0,512,256", "--out",
                                    work_.file("X.fits"), "--preview", work_.file("X.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    FitsFile f(work_.file("X.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.bitpix(), BYTE_IMG);
    EXPECT_EQ(f.axes(), (std::vector<long>{512, 256}));
    EXPECT_NEAR(f.number("EXPTIME").value_or(-1), 0.01, 1e-6);
    EXPECT_EQ(f.text("INSTRUME"), "Merrow 455C PRO");
    EXPECT_EQ(f.number("XBINNING"), 1);
    EXPECT_EQ(f.number("XORGSUBF"), 0);
    EXPECT_EQ(f.number("YORGSUBF"), 0);
    EXPECT_TRUE(f.number("GAIN"));
    EXPECT_TRUE(f.text("DATE-OBS"));
    EXPECT_GT(f.number("XPIXSZ").value_or(0), 0);
    EXPECT_EQ(f.text("BAYERPAT"), "RGGB");
    EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");

    const test::Png png = test::readPng(work_.file("X.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.width, 256);  // one pixel per 2x2 cell
    EXPECT_EQ(png.height, 128);
}

TEST_F(EndToEnd, FormatsAndBinningShapeTheFile) {
    const struct {
        std::vector<std::string> extra;
        int bitpix;
        std::vector<long> axes;
        bool bayer;
        int bin;
    } cases[] = {
        {{"--format", "raw16"}, SHORT_IMG, {512, 256}, true, 1},
        {{"--format", "rgb24"}, BYTE_IMG, {512, 256, 3}, false, 1},
        {{"--format", "mono8", "--bin", "2"}, BYTE_IMG, {512, 256}, false, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"capture", "0",           "--exposure", "0.01",
                                         "--roi",   "0,0,512,256", "--out",      work_.file("F.fits")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome r = vrs(kColour, args);
        const std::string shown = ::testing::PrintToString(c.extra);
        ASSERT_EQ(r.exitCode, 0) << shown << ": " << r.err;
        FitsFile f(work_.file("F.fits"));
        ASSERT_TRUE(f.ok()) << shown;
        EXPECT_EQ(f.bitpix(), c.bitpix) << shown;
        EXPECT_EQ(f.axes(), c.axes) << shown;
        EXPECT_EQ(f.text("BAYERPAT").has_value(), c.bayer) << shown;
        EXPECT_EQ(f.number("XBINNING"), c.bin) << shown;
        EXPECT_EQ(f.number("BZERO").has_value(), c.bitpix == SHORT_IMG) << shown;
    }
}

TEST_F(EndToEnd, CountWritesNumberedFilesAndNothingElse) {
    const Outcome r = vrs(kColour, {"capture", "0", "--exposure", "0.01", "--roi", "0,0,64,32", "--count",
                                    "2", "--out", work_.file("s.fits"), "--preview", work_.file("s.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(work_.names(),
              (std::vector<std::string>{"s-0001.fits", "s-0001.png", "s-0002.fits", "s-0002.png"}));
}

TEST_F(EndToEnd, ListShowsEveryCamera) {
    const Outcome r =
        vrs({"--camera", "Fennic-C PRO", "--serial", "SCOPE1", "--camera", "Merrow 455M PRO", "--usb2"},
            {"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const size_t summary = r.out.find("2 cameras found\n");
    ASSERT_NE(summary, std::string::npos) << r.out;
    std::istringstream lines(r.out.substr(summary));
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_NE(first.find("Fennic-C PRO"), std::string::npos) << first;
    EXPECT_NE(first.find("SCOPE1"), std::string::npos) << first;
    EXPECT_NE(first.find("USB3"), std::string::npos) << first;
    EXPECT_NE(first.find("a0a0:"), std::string::npos) << first;  // the USB path
    EXPECT_NE(second.find("Merrow 455M PRO"), std::string::npos) << second;
    EXPECT_NE(second.find("USB2"), std::string::npos) << second;
}

TEST_F(EndToEnd, InfoShowsPropertiesControlsModesAndPresets) {
    const Outcome r = vrs(kColour, {"info", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* part : {"Merrow 455C PRO", "RGGB", "Controls (", "Exposure", "Gain", "Offset", "Exp",
                             "Sensor modes", "Gain and offset presets", "unity gain"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
}

TEST_F(EndToEnd, InfoShowsEachFpgaVersionPartInItsPlace) {
    std::vector<std::string> camera = kColour;
    camera.insert(camera.end(), {"--fpga-version", "31"});
    const Outcome r = vrs(camera, {"info", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(", FPGA 31 (sub-version 7, build 84540)\n"), std::string::npos) << r.out;
}

TEST_F(EndToEnd, CameraBySerialNumber) {
    const Outcome r = vrs({"--camera", "Merrow 455C PRO", "--serial", "SCOPE1", "--camera", "Merrow 455C PRO",
                           "--serial", "SCOPE2"},
                          {"info", "SCOPE2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("serial number   SCOPE2\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SCOPE1"), std::string::npos) << r.out;
}

TEST_F(EndToEnd, VideoReportsRateDropsAndThroughput) {
    const std::vector<std::string> args = {"video",      "0",     "--seconds", "1",
                                           "--exposure", "0.001", "--roi",     "0,0,256,128"};
    const Outcome clean = vrs(kColour, args);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_NE(clean.out.find("frames per second"), std::string::npos) << clean.out;
    EXPECT_NE(clean.out.find("dropped frames: 0\n"), std::string::npos) << clean.out;
    EXPECT_NE(clean.out.find("MB/s"), std::string::npos) << clean.out;

    // The SDK forgets its count when the capture stops, so it must be read before.
    std::vector<std::string> faulty = kColour;
    faulty.insert(faulty.end(), {"--fault", "short-frame:3"});
    const Outcome damaged = vrs(faulty, args);
    ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
    const size_t at = damaged.out.find("dropped frames: ");
    ASSERT_NE(at, std::string::npos) << damaged.out;
    EXPECT_GT(std::stoi(damaged.out.substr(at + 16)), 0) << damaged.out;
}

TEST_F(EndToEnd, FailuresExitWithOneAndOneLineAndLeaveNoFile) {
    std::vector<std::string> faulty = kColour;
    faulty.insert(faulty.end(), {"--fault", "short-frame"});
    const struct {
        std::vector<std::string> cameras;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {kColour, {"info", "7"}, "vrs: VRSGetCameraPropertiesByID: invalid camera id\n"},
        {kColour,
         {"capture", "NOSUCH", "--exposure", "0.01", "--out", work_.file("n.fits")},
         "vrs: no camera with the serial number 'NOSUCH' (1 camera found)\n"},
        {{"--camera", "Merrow 455M PRO"},
         {"capture", "0", "--exposure", "0.01", "--format", "rgb24", "--out", work_.file("m.fits")},
         "vrs: VRSSetImageFormat: operation failed\n"},
        {faulty,
         {"capture", "0", "--exposure", "0.01", "--roi", "0,0,64,32", "--out", work_.file("f.fits"),
          "--preview", work_.file("f.png")},
         "vrs: VRSGetImageData: operation failed\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = vrs(c.cameras, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.line;
        EXPECT_EQ(r.err, c.line);
    }
    EXPECT_TRUE(work_.names().empty());
}

}  // namespace
}  // namespace vrs::cli
