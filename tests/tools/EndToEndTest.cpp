// vrs against virtual cameras: each case runs the real program under vrs-virtual.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "CommandProcess.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::ScratchDir;

using test::Outcome;

// Runs the real vrs program as a child of vrs-virtual and judges it from outside, by its exit
// code, its stdout and stderr, and the FITS and PNG files it leaves. vrs() and pixelsOf() build a
// command line and end in launch(), which blocks until the child has exited; tests whose command
// is not vrs call launch() directly. Output files go to one scratch directory and the stderr log
// to another, so a test can list exactly what the command wrote. GoogleTest makes a new fixture
// for each test, but the runs within one test share its directories, so those that reuse a file
// name pass --overwrite.
class EndToEnd : public ::testing::Test {
  protected:
    // `cameras` are vrs-virtual's options before "--".
    Outcome vrs(const std::vector<std::string>& cameras, const std::vector<std::string>& args) {
        // The order matters: what stands before "--" is read by vrs-virtual, and what follows is
        // the command it runs. {"--usb2"} with {"list"} becomes --usb2 -- VRS_BIN list, and
        // launch() puts vrs-virtual's own path in front.
        std::vector<std::string> all = cameras;
        all.push_back("--");
        all.push_back(VRS_BIN);
        all.insert(all.end(), args.begin(), args.end());
        return launch(all);
    }

    // vrs-virtual with `args` as they are (no command added).
    Outcome launch(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {VRS_VIRTUAL_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        // The log is truncated when each child starts, so the outcome's err holds this run's
        // messages alone even when a test launches several times.
        return test::runCommand(argv, logs_.file("err"));
    }
    // The raw 16-bit pixels of one capture of a region with stars in it.
    std::vector<long> pixelsOf(const std::vector<std::string>& cameras) {
        // Each call writes the same p.fits, hence --overwrite; a test that compares two captures
        // relies on the pixels having been copied into the returned vector before the next call
        // replaces the file.
        const Outcome r = vrs(cameras, {"capture", "0", "--exposure", "0.5", "--format", "raw16", "--roi",
                                        "2000,1000,320,160", "--out", work_.file("p.fits"), "--overwrite"});
        // EXPECT, not ASSERT: GoogleTest's fatal assertions return without a value, so they
        // compile only in functions returning void. After a failure here the code goes on to open
        // the file.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        FitsFile f(work_.file("p.fits"));
        std::vector<long> px = f.pixels(320 * 160);
        // Asked after the read, so that an error while reading the pixels counts as well as one
        // while opening the file.
        EXPECT_TRUE(f.ok());
        return px;
    }

    // Kept apart from work_ because the stderr log would otherwise turn up in work_.names(), which
    // two tests compare with an exact list or expect to be empty.
    ScratchDir logs_;
    ScratchDir work_;
};

TEST_F(EndToEnd, VirtualCamerasAreTheSameOnEveryRun) {
    // An option belongs to the camera named before it: --usb2 to 0x5854, --serial to the last one.
    // The three also cover the ways to name a model: its name, its product ID, and its name in
    // another case.
    const std::vector<std::string> cameras = {"--camera", "Merrow 455C PRO", "--camera", "0x5854", "--usb2",
                                              "--camera", "fennic-c pro",    "--serial", "SCOPE1"};
    // Which camera is listed first is libusb's business; which cameras there are and
    // where they sit follow from the options.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        std::sort(out.begin(), out.end());
        return out;
    };
    // A camera line starts with two spaces, a one-digit index and two more spaces, five characters
    // in all: "  0  Fennic-C PRO" becomes "Fennic-C PRO". The summary line does not start with
    // spaces and stays whole.
    auto withoutIndex = [](std::vector<std::string> listed) {
        for (std::string& line : listed)
            if (line.size() > 5 && line.rfind("  ", 0) == 0) line = line.substr(5);
        // Sorted again because the first sort went by index; with the index gone, the order has to
        // follow the model names for the comparison to hold.
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    const Outcome first = vrs(cameras, {"list"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The expected lines stand in sorted order. In a path the third and fourth fields are the bus
    // and the address, so 0002:0004 is address 4 on bus 2. The position in a default serial counts
    // all the cameras: the USB2 one is second, hence 000002, though it is the only one on bus 1.
    EXPECT_EQ(withoutIndex(lines(first.out)),
              (std::vector<std::string>{
                  "3 cameras found", "Fennic-C PRO  serial SCOPE1  path a0a0:5854:0002:0004:0001:0002  USB3",
                  "Fennic-C PRO  serial VS5854000002  path a0a0:5854:0001:0003:0001:0001  USB2",
                  "Merrow 455C PRO  serial VS4554000001  path a0a0:4554:0002:0003:0001:0001  USB3"}))
        << "default serials VS<product ID><position>, SuperSpeed on bus 2, high speed on bus 1";
    // Compared unsorted and with the indexes, unlike the check above: the listing order may be
    // any, but it has to repeat.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(vrs(cameras, {"list"}).out, first.out) << "the same addresses, serials and order again";

    // Without --camera: one Fennic-C PRO, and --serial and --usb2 apply to it.
    const Outcome implicit = vrs({"--serial", "ABC", "--usb2"}, {"list"});
    EXPECT_EQ(implicit.out,
              "1 camera found\n  0  Fennic-C PRO  serial ABC  path a0a0:5854:0001:0003:0001:0001  USB2\n");
    const Outcome verbose = vrs({"-v", "--camera", "0x4554"}, {"list"});
    // The notice is on stderr, so -v leaves the command's own stdout as it was. The device node
    // 002/003 holds the same bus and address that the listed path shows.
    EXPECT_EQ(verbose.err,
              "vrs-virtual: Merrow 455C PRO (0x4554) serial VS4554000001 at /sys/devices/usb2/2-1/2-1.1, "
              "/dev/bus/usb/002/003\n");
}

TEST_F(EndToEnd, VirtualCameraOptionsReachThePixels) {
    // The reference sky. Noise is off so that two exposures with the same seed can be equal pixel
    // for pixel; each comparison below changes one thing about this run.
    const std::vector<long> seven = pixelsOf({"--camera", "Merrow 455M PRO", "--seed", "7", "--no-noise"});
    EXPECT_EQ(pixelsOf({"--seed", "7", "--no-noise", "--camera", "Merrow 455M PRO"}), seven)
        << "options before the first camera apply to every camera";
    EXPECT_NE(pixelsOf({"--camera", "Merrow 455M PRO", "--seed", "8", "--no-noise"}), seven) << "another sky";
    // The seed is the same as the reference's, so the noise alone has to make the difference.
    EXPECT_NE(pixelsOf({"--camera", "Merrow 455M PRO", "--seed", "7"}), seven) << "with noise";
}

TEST_F(EndToEnd, AReplugBringsTheSameCameraBackAtANewAddress) {
    // Away for no time at all: the camera is back before, or soon after, the command
    // first lists; the command waits for the address to change.
    const std::string script =
        std::string("until ") + VRS_BIN + " list | grep -q ':0004:'; do :; done; " + VRS_BIN + " list";
    // The command is a shell script, so this goes to launch() and not through vrs(), which would
    // put VRS_BIN after the "--". In the script, grep -q prints nothing, so stdout holds only the
    // final listing, made once address 0004 has been seen.
    const Outcome r = launch(
        {"-v", "--camera", "0x4555", "--serial", "BACKAGAIN", "--replug", "0:0", "--", "sh", "-c", script});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "1 camera found\n  0  Merrow 455M PRO  serial BACKAGAIN  path a0a0:4555:0002:0004:0001:0001  USB3\n");
    // Searched for, not compared whole: -v also reports the camera at the start, and the lists run
    // by the loop share this stderr.
    EXPECT_NE(r.err.find("vrs-virtual: camera BACKAGAIN unplugged from /dev/bus/usb/002/003\n"
                         "vrs-virtual: camera BACKAGAIN plugged back in at /dev/bus/usb/002/004\n"),
              std::string::npos)
        << r.err;
}

TEST_F(EndToEnd, VirtualCameraArgumentErrorsExitWithTwo) {
    // The same message answers different mistakes, from a missing AWAY to a number out of range,
    // so only the quoted text varies.
    const auto kBadReplug = [](const std::string& text) {
        return "bad replug \"" + text +
               "\": WHEN:AWAY, WHEN seconds or a phase (open, init, exposure, long-exposure, video, "
               "cooling), "
               "AWAY seconds or release";
    };
    // Several rows sit just past a limit: the second long serial has 21 characters, 4294967296 is
    // 2^32, one more than the largest seed, and 86401 seconds is one more than a day. The last
    // three rows leave out the value or the command instead of giving a bad one.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--camera", "Nonesuch", "--", "true"}, "unknown camera model \"Nonesuch\""},
        {{"--camera", "0x10000", "--", "true"}, "unknown camera model \"0x10000\""},
        {{"--serial", "A", "--camera", "0x5854", "--", "true"},
         "--serial and --usb2 go after the --camera they belong to"},
        {{"--usb2", "--camera", "0x5854", "--", "true"},
         "--serial and --usb2 go after the --camera they belong to"},
        {{"--serial", "", "--", "true"}, "a serial has 1 to 20 characters"},
        {{"--serial", "123456789012345678901", "--", "true"}, "a serial has 1 to 20 characters"},
        {{"--seed", "-1", "--", "true"}, "a seed is a number from 0 to 4294967295, not \"-1\""},
        {{"--seed", "4294967296", "--", "true"},
         "a seed is a number from 0 to 4294967295, not \"4294967296\""},
        {{"--seed", "7x", "--", "true"}, "a seed is a number from 0 to 4294967295, not \"7x\""},
        {{"--fault", "bogus", "--", "true"}, "bad fault \"bogus\": KIND[:EVERY], EVERY at least 1"},
        {{"--fault", "short-frame:0", "--", "true"},
         "bad fault \"short-frame:0\": KIND[:EVERY], EVERY at least 1"},
        {{"--replug", "video", "--", "true"}, kBadReplug("video")},
        {{"--replug", "later:1", "--", "true"}, kBadReplug("later:1")},
        {{"--replug", "1:-2", "--", "true"}, kBadReplug("1:-2")},
        {{"--replug", "1:forever", "--", "true"}, kBadReplug("1:forever")},
        {{"--replug", "86401:1", "--", "true"}, kBadReplug("86401:1")},
        {{"--frobnicate", "--", "true"}, "unknown option --frobnicate"},
        {{"--camera"}, "--camera needs a value"},
        {{"--camera", "0x5854"}, "no command given after --"},
        {{"--camera", "0x5854", "--"}, "no command given after --"},
    };
    for (const auto& c : cases) {
        const Outcome r = launch(c.args);
        // The command in these rows is "true", which would exit with 0, so a 2 can only come from
        // vrs-virtual itself.
        EXPECT_EQ(r.exitCode, 2) << c.error;
        // The whole of stderr is compared, so a second message or a different hint fails the test
        // too.
        EXPECT_EQ(r.err, "vrs-virtual: " + c.error + " (vrs-virtual --help shows the options)\n");
        EXPECT_EQ(r.out, "");
    }
    const Outcome help = launch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: vrs-virtual ", 0), 0u) << help.out;
    // 5 is neither success nor vrs-virtual's own 2, so it must have been passed on from the
    // command.
    EXPECT_EQ(launch({"--", "sh", "-c", "exit 5"}).exitCode, 5) << "the command's own status";
}

// Shared by many tests, so it is const; a test that needs further options copies it and appends to
// the copy, where they apply to this camera.
const std::vector<std::string> kColour = {"--camera", "Merrow 455C PRO", "--no-noise"};

TEST_F(EndToEnd, CaptureWritesAFitsOfTheRegionAndADecodablePreview) {
    const Outcome r = vrs(kColour, {"capture", "0", "--exposure", "0.01", "--roi", "0,0,512,256", "--out",
                                    work_.file("X.fits"), "--preview", work_.file("X.png")});
    // Fatal, since everything below reads the files this run should have written.
    ASSERT_EQ(r.exitCode, 0) << r.err;

    FitsFile f(work_.file("X.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.bitpix(), SHORT_IMG);  // the sensor's native depth
    EXPECT_EQ(f.axes(), (std::vector<long>{512, 256}));
    // A missing keyword becomes -1, which is out of tolerance, so absence fails here like a wrong
    // value.
    EXPECT_NEAR(f.number("EXPTIME").value_or(-1), 0.01, 1e-6);
    EXPECT_EQ(f.text("INSTRUME"), "Merrow 455C PRO");
    EXPECT_EQ(f.number("XBINNING"), 1);
    EXPECT_EQ(f.number("XORGSUBF"), 0);
    EXPECT_EQ(f.number("YORGSUBF"), 0);
    // This asks only whether the keyword is present: a gain of 0 would pass, because it is the
    // optional that is tested and not its number.
    EXPECT_TRUE(f.number("GAIN"));
    EXPECT_TRUE(f.text("DATE-OBS"));
    EXPECT_GT(f.number("XPIXSZ").value_or(0), 0);
    EXPECT_EQ(f.text("BAYERPAT"), "RGGB");
    EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");

    const test::Png png = test::readPng(work_.file("X.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.width, 256);  // one pixel per 2x2 cell
    // 256 rows make 128 in the preview, as each 2x2 cell of the colour pattern gives one pixel.
    EXPECT_EQ(png.height, 128);
}

TEST_F(EndToEnd, FormatsAndBinningShapeTheFile) {
    // The region is given in binned pixels, so 512 by 256 at bin 2 still makes a file of 512 by
    // 256. rgb24 adds a third axis for the colour planes. BAYERPAT is expected only for raw16,
    // where each pixel still has a single colour.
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
        // All the cases write to F.fits in turn, so --overwrite is needed from the second one on.
        std::vector<std::string> args = {"capture",     "0",           "--exposure",
                                         "0.01",        "--overwrite", "--roi",
                                         "0,0,512,256", "--out",       work_.file("F.fits")};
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
        // FITS stores 16-bit integers signed, and unsigned samples are written with an offset in
        // BZERO; 8-bit data is unsigned already and needs none.
        EXPECT_EQ(f.number("BZERO").has_value(), c.bitpix == SHORT_IMG) << shown;
    }
}

// The virtual sky stays where it is, so a small region captured inside a larger one
// must hold the larger one's pixels at the offset between the two origins the files
// state: the pixels are the camera's, and XORGSUBF/YORGSUBF say where they came from.
// The small region is put on the brightest star of the large one, at a start the
// sensor must align (its horizontal window starts on 16-pixel steps; starts are even).
TEST_F(EndToEnd, FitsPixelsAndOriginsAgreeWithTheSky) {
    // Both rows cover the same width of sensor from the same column: 1200 at bin 1 and 600 at bin
    // 2 are both sensor column 1200, which is 75 steps of 16. With the outer start on a step,
    // rounding the inner start down can never take it left of the outer region.
    const struct {
        long bin;
        long x, y, width, height;  // the outer region, binned pixels, starting on a sensor step
        long innerWidth, innerHeight;
    } cases[] = {
        {1, 1200, 500, 320, 160, 64, 32},
        {2, 600, 300, 160, 80, 32, 16},
    };
    // Without noise, two separate exposures of the same sky can be compared for equality.
    const std::vector<std::string> mono = {"--camera", "Merrow 455M PRO", "--no-noise"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin);
        auto capture = [&](long x, long y, long w, long h, const std::string& name) {
            const std::string roi = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                                    "," + std::to_string(h);
            const Outcome r =
                vrs(mono, {"capture", "0", "--exposure", "0.5", "--format", "raw16", "--bin",
                           std::to_string(c.bin), "--roi", roi, "--out", work_.file(name), "--overwrite"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
        };
        // The outer region has to come first, since its brightest pixel decides where the inner
        // one goes.
        capture(c.x, c.y, c.width, c.height, "outer.fits");
        FitsFile outer(work_.file("outer.fits"));
        ASSERT_TRUE(outer.ok());
        ASSERT_EQ(outer.axes(), (std::vector<long>{c.width, c.height}));
        EXPECT_EQ(outer.number("XORGSUBF"), c.x);
        EXPECT_EQ(outer.number("YORGSUBF"), c.y);
        const std::vector<long> big = outer.pixels(c.width * c.height);
        ASSERT_TRUE(outer.ok());
        // An index into pixels stored row by row: the remainder by the width is the column and the
        // quotient is the row. Among equally bright pixels the first is taken.
        const long brightest = long(std::max_element(big.begin(), big.end()) - big.begin());

        // Centres the inner region on the star but keeps it inside the outer one. The spare 8
        // columns leave room for the 3 that may be added below: at bin 1 the offset is at most 320
        // - 64 - 8 = 248, then 251, and 251 + 64 = 315 still fits in 320.
        long x = c.x + std::clamp(brightest % c.width - c.innerWidth / 2, 0L, c.width - c.innerWidth - 8);
        long y = c.y + std::clamp(brightest / c.width - c.innerHeight / 2, 0L, c.height - c.innerHeight - 2);
        // A start already on a step would not show whether the file states the aligned origin or
        // the one asked for. At bin 1, 1200 becomes 1203, which the sensor has to bring back to
        // 1200.
        if ((x / 2 * 2 * c.bin) % 16 == 0) x += 3;  // a start the sensor must move
        // Makes the row odd, so that the rule of even starts has something to change: 627 is asked
        // for and 626 is expected.
        y |= 1;
        // Integer division from left to right does the rounding, so the order of the factors
        // matters. At bin 2, x = 613 goes to 612, to sensor column 1224, down to 1216 on a
        // 16-pixel step, and back to 608 in binned pixels.
        const long wantX = x / 2 * 2 * c.bin / 16 * 16 / c.bin, wantY = y / 2 * 2;
        SCOPED_TRACE(testing::Message() << "inner at " << x << "," << y);
        capture(x, y, c.innerWidth, c.innerHeight, "inner.fits");
        FitsFile inner(work_.file("inner.fits"));
        ASSERT_TRUE(inner.ok());
        ASSERT_EQ(inner.axes(), (std::vector<long>{c.innerWidth, c.innerHeight}));
        EXPECT_EQ(inner.number("XORGSUBF"), wantX) << "the aligned start, not the one asked for";
        EXPECT_EQ(inner.number("YORGSUBF"), wantY);
        EXPECT_EQ(inner.number("XBINNING"), c.bin);
        const std::vector<long> small = inner.pixels(c.innerWidth * c.innerHeight);
        ASSERT_TRUE(inner.ok());

        // At the origins the files state (checked against the rule above).
        const long dx = long(inner.number("XORGSUBF").value_or(0)) - c.x;
        const long dy = long(inner.number("YORGSUBF").value_or(0)) - c.y;
        // Keeps the indexes below within the outer pixels if the stated origins are wrong; a
        // missing keyword counts as 0 and gives a negative offset, which stops here.
        ASSERT_TRUE(dx >= 0 && dy >= 0 && dx + c.innerWidth <= c.width && dy + c.innerHeight <= c.height);
        long mismatches = 0, varied = 0;
        for (long row = 0; row < c.innerHeight; ++row)
            for (long col = 0; col < c.innerWidth; ++col) {
                // With offsets dx = 16 and dy = 26 in the first case, the inner file's first pixel
                // is compared with outer pixel 26 * 320 + 16 = 8336.
                const long want = big[size_t((row + dy) * c.width + col + dx)];
                mismatches += small[size_t(row * c.innerWidth + col)] != want;
                // Counts the pixels that differ from the first one of the patch. In a flat patch
                // every offset would match, and the comparison would prove nothing.
                varied += want != big[size_t(dy * c.width + dx)];
            }
        EXPECT_EQ(mismatches, 0) << "the inner file's pixels are the outer's at the stated origins";
        EXPECT_GT(varied, 0) << "a star there, so a wrong offset would show";
    }
}

TEST_F(EndToEnd, CountWritesNumberedFilesAndNothingElse) {
    const Outcome r = vrs(kColour, {"capture", "0", "--exposure", "0.01", "--roi", "0,0,64,32", "--count",
                                    "2", "--out", work_.file("s.fits"), "--preview", work_.file("s.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The number goes before the extension, and a frame and its preview share it. The whole
    // listing is compared, so a leftover temporary or an unnumbered file would fail.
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
    // Reads the summary line, which the next read overwrites, so first and second end up holding
    // the two camera lines below it.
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
    // Each label only has to occur somewhere in the output, so the order and layout of the
    // sections can change without breaking this.
    for (const char* part : {"Merrow 455C PRO", "RGGB", "Controls (", "Exposure", "Gain", "Offset", "Exp",
                             "Sensor modes", "Gain and offset presets", "unity gain"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
}

TEST_F(EndToEnd, InfoShowsEachFpgaVersionPartInItsPlace) {
    // A copy, because the shared list is const; the version option lands after --camera and so
    // applies to that camera.
    std::vector<std::string> camera = kColour;
    camera.insert(camera.end(), {"--fpga-version", "31"});
    const Outcome r = vrs(camera, {"info", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The comma in front and the newline behind tie the text to the end of its line, so nothing
    // may follow the build number.
    EXPECT_NE(r.out.find(", FPGA 31 (sub-version 7, build 84540)\n"), std::string::npos) << r.out;
}

TEST_F(EndToEnd, CameraBySerialNumber) {
    // Two cameras of the same model, so the serial is all that tells them apart.
    const Outcome r = vrs({"--camera", "Merrow 455C PRO", "--serial", "SCOPE1", "--camera", "Merrow 455C PRO",
                           "--serial", "SCOPE2"},
                          {"info", "SCOPE2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("serial number   SCOPE2\n"), std::string::npos) << r.out;
    // The other camera's serial must not show up at all, which rules out output about both.
    EXPECT_EQ(r.out.find("SCOPE1"), std::string::npos) << r.out;
}

TEST_F(EndToEnd, VideoReportsRateDropsAndThroughput) {
    // The clean and the damaged run share these arguments, so only the injected fault differs
    // between them.
    const std::vector<std::string> args = {"video",      "0",     "--seconds", "1",
                                           "--exposure", "0.001", "--roi",     "0,0,256,128"};
    const Outcome clean = vrs(kColour, args);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_NE(clean.out.find("frames per second"), std::string::npos) << clean.out;
    // A reader stalled by a busy machine may lose frames to timeouts, so the clean run's
    // count is not asserted to be 0; the damaged run below must count its drops.
    EXPECT_NE(clean.out.find("dropped frames: "), std::string::npos) << clean.out;
    EXPECT_NE(clean.out.find("MB/s"), std::string::npos) << clean.out;

    // The SDK forgets its count when the capture stops, so it must be read before.
    std::vector<std::string> faulty = kColour;
    faulty.insert(faulty.end(), {"--fault", "short-frame:3"});
    const Outcome damaged = vrs(faulty, args);
    ASSERT_EQ(damaged.exitCode, 0) << damaged.err;
    const size_t at = damaged.out.find("dropped frames: ");
    ASSERT_NE(at, std::string::npos) << damaged.out;
    // "dropped frames: " is 16 characters long, so the number starts at at + 16; stoi stops at the
    // first character after its digits.
    EXPECT_GT(std::stoi(damaged.out.substr(at + 16)), 0) << damaged.out;
}

TEST_F(EndToEnd, FailuresExitWithOneAndOneLineAndLeaveNoFile) {
    std::vector<std::string> faulty = kColour;
    // No EVERY here, unlike the video test's short-frame:3: the capture is expected to get no
    // whole frame at all and give up.
    faulty.insert(faulty.end(), {"--fault", "short-frame"});
    // line is a regular expression. The first rows contain no special characters and match as they
    // read; the last escapes its brackets and literal dots and leaves the waiting time open.
    const struct {
        std::vector<std::string> cameras;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {kColour, {"info", "7"}, "vrs: camera 7 not found: 1 camera listed\n"},
        {kColour,
         {"capture", "NOSUCH", "--exposure", "0.01", "--out", work_.file("n.fits")},
         "vrs: camera NOSUCH not found: 1 camera listed\n"},
        {{"--camera", "Merrow 455M PRO"},
         {"capture", "0", "--exposure", "0.01", "--format", "rgb24", "--out", work_.file("m.fits")},
         "vrs: RGB24 needs a colour camera\n"},
        {faulty,
         {"capture", "0", "--exposure", "0.01", "--roi", "0,0,64,32", "--out", work_.file("f.fits"),
          "--preview", work_.file("f.png")},
         // How long it took varies; what was awaited and why it failed do not.
         "vrs: no frame arrived within [0-9.]+ s \\(exposure 0\\.01 s, readout about 0\\.1 s\\): "
         "the camera did not send it whole \\(VRS_LOG=warning shows what arrived\\)\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = vrs(c.cameras, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.line;
        // regex_match has to cover the whole of stderr, so any line beyond the expected one fails.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.line))) << r.err;
    }
    // Checked once for all the cases: three of them name output files in this directory, and none
    // may be left, not even a partial one from the capture that had already started.
    EXPECT_TRUE(work_.names().empty());
}

}  // namespace
}  // namespace vrs::cli
