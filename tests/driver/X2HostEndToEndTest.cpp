// x2-host end to end: the real program loads the plug-in library by dlopen, under
// vrs-virtual, and its files are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "CommandProcess.h"
#include "MosaicCheck.h"
#include "ToolTestSupport.h"

namespace vrs::host {
namespace {

using cli::test::expectLabelMatchesData;
using cli::test::FitsFile;
using cli::test::ScratchDir;
using cli::test::subGridMedians;

using cli::test::Outcome;
using cli::test::slurp;

// Wraps a text in single quotes for /bin/sh. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Noise is off because tests compare frames from separate exposures pixel for pixel.
const std::vector<std::string> kColour = {"--camera", "Merrow 455C PRO", "--no-noise"};

// Each test gets fresh folders. Within one test the settings file persists from run to run, and
// that is how a choice made by one process reaches the next. The error log lives in a folder of
// its own, apart from the files under test.
class X2HostEndToEnd : public ::testing::Test {
  protected:
    // `cameras` are vrs-virtual's options; none: the program runs on its own.
    Outcome run(const std::vector<std::string>& cameras, const std::string& program,
                const std::vector<std::string>& args) {
        std::vector<std::string> command = {program};
        command.insert(command.end(), args.begin(), args.end());
        return cli::test::runCommand(cameras.empty() ? command : cli::test::onVirtualBus(cameras, command),
                                     logs_.file("err"));
    }
    // The settings option goes in front of the subcommand, so callers pass only the subcommand and
    // its arguments.
    Outcome host(const std::vector<std::string>& cameras, std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings()});
        return run(cameras, X2HOST_BIN, args);
    }
    std::string settings() const { return work_.file("x2-host.ini"); }

    ScratchDir logs_;
    ScratchDir work_;
};

TEST_F(X2HostEndToEnd, EverySubcommandHasHelp) {
    // No cameras are given, so the help has to work without the virtual bus.
    for (const char* sub : {"list", "select", "link", "settings", "expose", "temperature", "fan", "guide"}) {
        const Outcome r = run({}, X2HOST_BIN, {sub, "--help"});
        EXPECT_EQ(r.exitCode, 0) << sub << ": " << r.err;
        EXPECT_NE(r.out.find(sub), std::string::npos) << r.out;
    }
    const Outcome top = run({}, X2HOST_BIN, {"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("expose"), std::string::npos) << top.out;
}

// The exposure through the plug-in, bin 2, a subframe, read row by row into a host
// buffer whose rows are longer than the frame's, equals the SDK's own capture with
// the same gain, offset, bin and subframe; the file carries the driver's keys. The
// 8-bit frames come from a build of the plug-in whose cameras report an 8-bit ADC,
// the only cameras the driver reads 8-bit frames from.
TEST_F(X2HostEndToEnd, ExposeWritesTheSdksPixelsWithTheDriversKeys) {
    // Both paddings amount to three pixels: 6 bytes at 16 bits make rows of 256 + 6 = 262 bytes,
    // and 3 bytes at 8 bits make rows of 128 + 3 = 131. A copy that took the stride for the
    // frame's width would shear the picture.
    const struct {
        const char* plugin;  // empty: the plug-in as shipped
        const char* format;  // vrs's for the same frame
        int bitpix;
        const char* padding;  // bytes past each row of the host's buffer
    } cases[] = {{"", "raw16", SHORT_IMG, "6"}, {ADC8_PLUGIN, "raw8", BYTE_IMG, "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string x2 = work_.file(std::string("x2-") + c.format + ".fits");
        const std::string sdk = work_.file(std::string("sdk-") + c.format + ".fits");
        std::string x2host = quoted(X2HOST_BIN) + " --settings " + quoted(settings());
        if (*c.plugin) x2host.append(" --plugin ").append(quoted(c.plugin));
        // Both programs run in one shell under one virtual bus, so they meet the same camera. The
        // && makes the exit code cover both: if the exposure fails, the SDK's capture is not
        // tried.
        const Outcome r =
            run(kColour, "/bin/sh",
                {"-c", x2host + " expose --exposure 0.01 --bin 2 --roi 16,8,128,64 --row-padding " +
                           c.padding + " --out " + quoted(x2) + " && " + quoted(VRS_BIN) +
                           " capture 0 --exposure 0.01 --bin 2 --roi 16,8,128,64 --format " + c.format +
                           " --gain 125 --offset 25 --out " + quoted(sdk)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(std::to_string(c.bitpix) + "-bit, bin 2"), std::string::npos) << r.out;

        FitsFile f(x2);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.bitpix(), c.bitpix);
        EXPECT_EQ(f.axes(), (std::vector<long>{128, 64}));
        EXPECT_EQ(f.number("GAIN"), 125) << "the high-conversion-gain preset, taken at a first link";
        EXPECT_EQ(f.number("BLACK-OFFSET"), 25);
        for (const char* key : {"R-WB", "G-WB", "B-WB"}) EXPECT_TRUE(f.number(key)) << key;
        // The text comes as an optional, so these two lines ask only that the key is there,
        // whatever it says.
        for (const char* key : {"DEBAYER", "BAYERPAT"}) EXPECT_TRUE(f.text(key)) << key;
        EXPECT_EQ(f.text("FLIP"), "None");
        EXPECT_EQ(f.text("SENSOR_MODE"), "Low Noise");
        EXPECT_EQ(f.number("XBINNING"), 2);
        // The origin is recorded in binned pixels, as it was asked for: 16 stays 16 at bin 2.
        EXPECT_EQ(f.number("XORGSUBF"), 16);
        EXPECT_EQ(f.text("INSTRUME"), "Merrow 455C PRO");

        FitsFile reference(sdk);
        ASSERT_TRUE(reference.ok());
        EXPECT_EQ(reference.bitpix(), c.bitpix);
        const std::vector<long> ours = f.pixels(128 * 64), theirs = reference.pixels(128 * 64);
        EXPECT_EQ(ours, theirs);
        // Two blank frames would also be equal, so the comparison above counts only if the picture
        // has some contrast.
        EXPECT_NE(*std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
    }
}

// A subframe of any start and size is what the host asked for, pixel for pixel: the
// crop at the host's origin of a frame the SDK read from the sensor's corner. One the
// camera cannot read is refused, and the log says what it can.
TEST_F(X2HostEndToEnd, SubframesAreExactlyTheRegionAskedForOrRefused) {
    struct Case {
        const char* name;
        int bin;
        int x, y, w, h;  // binned pixels
        bool refused;
    };
    // The sensor has 9576 by 6388 pixels. The fifth case starts inside it but ends at column 9500
    // + 200 = 9700, and the sixth starts past the last column, 9575; both must be refused, not
    // clipped.
    const Case cases[] = {
        {"aligned", 1, 32, 16, 128, 64, false},
        {"unaligned origin", 1, 101, 51, 128, 64, false},
        {"unaligned size", 1, 32, 16, 101, 51, false},
        {"binned, all unaligned", 2, 33, 17, 61, 31, false},
        {"partly beyond the sensor", 1, 9500, 6300, 200, 200, true},
        {"wholly beyond the sensor", 1, 9600, 0, 10, 10, true},
    };
    // The reference frames start at the sensor's corner, where no alignment moves them.
    const int referenceWidth[] = {0, 256, 128}, referenceHeight[] = {0, 128, 64};
    // Under set -e a failed reference capture ends the script and the test. The cases run as
    // conditions of an if, which set -e exempts, so a refusal is only reported and the next case
    // still runs.
    std::string script = "set -e; ";
    for (const int bin : {1, 2})
        script += quoted(VRS_BIN) +
                  " capture 0 --exposure 0.01 --format raw16 --gain 125 --offset 25 --bin " +
                  std::to_string(bin) + " --roi 0,0," + std::to_string(referenceWidth[bin]) + "," +
                  std::to_string(referenceHeight[bin]) + " --out " +
                  quoted(work_.file("reference-" + std::to_string(bin) + ".fits")) + " >/dev/null; ";
    // The origin and size are passed on as binned pixels, without scaling by the bin.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string roi = std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.w) +
                                "," + std::to_string(c.h);
        // The verbose log and the errors go to a file for each case, while the shell's own "0
        // taken" or "4 refused" goes to the common output. The case number joins the two when they
        // are checked below.
        script += "if " + quoted(X2HOST_BIN) + " -v --settings " + quoted(settings()) +
                  " expose --exposure 0.01 --bin " + std::to_string(c.bin) + " --roi " + roi + " --out " +
                  quoted(work_.file("case-" + std::to_string(i) + ".fits")) + " > " +
                  quoted(work_.file("case-" + std::to_string(i) + ".out")) + " 2>&1; then echo " +
                  std::to_string(i) + " taken; else echo " + std::to_string(i) + " refused; fi; ";
    }
    const Outcome r = run(kColour, "/bin/sh", {"-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string log = slurp(work_.file("case-" + std::to_string(i) + ".out"));
        // A refused case has no frame to compare, so its log is checked instead: it must name the
        // call that failed and the range the camera can read.
        if (c.refused) {
            EXPECT_NE(r.out.find(std::to_string(i) + " refused"), std::string::npos) << r.out;
            EXPECT_NE(log.find("CCSetBinnedSubFrame"), std::string::npos) << log;
            EXPECT_NE(log.find("columns 0 to 9575 and rows 0 to 6387"), std::string::npos) << log;
            continue;
        }
        ASSERT_NE(r.out.find(std::to_string(i) + " taken"), std::string::npos) << r.out << log;
        FitsFile f(work_.file("case-" + std::to_string(i) + ".fits"));
        ASSERT_TRUE(f.ok());
        // A size rounded to the camera's alignment would show here, for example 101 columns turned
        // into 104. It is an assertion because the pixel count read below depends on it.
        ASSERT_EQ(f.axes(), (std::vector<long>{c.w, c.h}));
        EXPECT_EQ(f.number("XORGSUBF"), c.x);
        EXPECT_EQ(f.number("YORGSUBF"), c.y);
        const std::vector<long> ours = f.pixels(long(c.w) * c.h);
        FitsFile reference(work_.file("reference-" + std::to_string(c.bin) + ".fits"));
        ASSERT_TRUE(reference.ok());
        // The array is indexed by bin, and its entry 0 is unused. The references must cover every
        // accepted case: at bin 1 the furthest reach is 101 + 128 = 229 of 256 columns and 51 + 64
        // = 115 of 128 rows. A case that reaches further needs a larger reference.
        const int rw = referenceWidth[c.bin];
        const std::vector<long> full = reference.pixels(long(rw) * referenceHeight[c.bin]);
        std::vector<long> crop;
        // Rows of the reference are rw pixels long, so the crop for origin 101,51 begins at index
        // 51 * 256 + 101 = 13157.
        for (int row = 0; row < c.h; ++row)
            for (int col = 0; col < c.w; ++col) crop.push_back(full[size_t((c.y + row) * rw + c.x + col)]);
        EXPECT_EQ(ours, crop);
        EXPECT_NE(*std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
    }
}

// Through the host's FITS keys, a colour frame binned by 2, 3 and 4 is labelled with
// the pattern its sub-grids show; binned to grey it is MONO and has no mosaic. An odd
// subframe start moves the pattern with it.
TEST_F(X2HostEndToEnd, ColourLabelsSayWhatThePixelsAre) {
    struct Case {
        int bin;
        bool grey;
        int x, y;
    };
    // The case at 7,3 starts on an odd column and an odd row. The last case asks for grey at bin
    // 1, where nothing is combined, so the frame must keep its colour pattern.
    const Case cases[] = {{2, false, 0, 0}, {3, false, 0, 0}, {4, false, 0, 0},
                          {2, false, 7, 3}, {2, true, 0, 0},  {1, true, 1, 0}};
    std::string script = "set -e; ";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Each case has its own settings file, or the grey option stored by one case would carry
        // over into the next.
        const std::string ini = quoted(work_.file("labels-" + std::to_string(i) + ".ini"));
        const std::string host = quoted(X2HOST_BIN) + " --settings " + ini;
        // The option is stored by a run of the settings dialog, and the exposure that follows is a
        // new process which finds it in the same file.
        if (c.grey) script += host + " settings --set checkBox_5=1 --ok; ";
        script += host + " expose --exposure 1 --bin " + std::to_string(c.bin) + " --roi " +
                  std::to_string(c.x) + "," + std::to_string(c.y) + ",96,64 --out " +
                  quoted(work_.file("labels-" + std::to_string(i) + ".fits")) + "; ";
    }
    const Outcome r = run(kColour, "/bin/sh", {"-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message()
                     << "bin " << c.bin << (c.grey ? " to grey" : "") << " at " << c.x << "," << c.y);
        FitsFile f(work_.file("labels-" + std::to_string(i) + ".fits"));
        ASSERT_TRUE(f.ok());
        // If both keys were missing, the label would be "none" and the next line would fail, since
        // an empty optional does not equal a text.
        const std::string label = f.text("BAYERPAT").value_or("none");
        EXPECT_EQ(f.text("DEBAYER"), label);
        // Two conditions are compared for equality, so this fails both when a grey frame lacks
        // MONO and when a colour frame carries it.
        EXPECT_EQ(label == "MONO", c.grey && c.bin > 1) << label;
        // The label is held against the medians of the pixels themselves; the 96 by 64 here must
        // match the region asked for in the script.
        expectLabelMatchesData(label, subGridMedians(f.pixels(96 * 64), 96, 64));
    }
}

TEST_F(X2HostEndToEnd, SettingsWrittenOnOkComeBackOnTheNextLink) {
    const Outcome ok = host(kColour, {"settings", "--set", "Gain=210", "--set", "Offset=40", "--ok"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const std::string ini = slurp(settings());
    EXPECT_NE(ini.find("Gain=210"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Offset=40"), std::string::npos) << ini;

    // This is a second process, so the gain of 210 that it reports can only come from the stored
    // settings. The offset is checked in the file alone.
    const Outcome linked = host(kColour, {"link"});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_NE(linked.out.find("User value (210)"), std::string::npos) << linked.out;
    EXPECT_NE(linked.out.find("Merrow 455C PRO ("), std::string::npos) << linked.out;
}

// Neither command is given --ok or a camera to choose, so the dialogs are only drawn. The size
// limits and the test for differing pixels reject a picture that exists but shows nothing.
TEST_F(X2HostEndToEnd, DialogScreenshotsArePictures) {
    const std::string settingsShot = work_.file("settings.png"), selectShot = work_.file("select.png");
    const Outcome a = host(kColour, {"settings", "--screenshot", settingsShot});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const Outcome b = host(kColour, {"select", "--screenshot", selectShot});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_NE(b.out.find("Merrow 455C PRO ["), std::string::npos) << b.out;
    for (const auto& shot : {settingsShot, selectShot}) {
        const cli::test::Png png = cli::test::readPng(shot);
        ASSERT_TRUE(png.ok) << shot;
        EXPECT_GT(png.width, 300) << shot;
        EXPECT_GT(png.height, 100) << shot;
        EXPECT_NE(*std::min_element(png.pixels.begin(), png.pixels.end()),
                  *std::max_element(png.pixels.begin(), png.pixels.end()))
            << shot << " is blank";
    }
}

TEST_F(X2HostEndToEnd, ListAndSelectChooseTheCameraOfTheNextLink) {
    // Fixed serial numbers let separate runs, each with its own virtual bus, mean the same two
    // cameras.
    const std::vector<std::string> two = {"--camera", "Merrow 455C PRO", "--serial", "SCOPE1",
                                          "--camera", "Merrow 455M PRO", "--serial", "SCOPE2"};
    const Outcome listed = host(two, {"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Merrow 455C PRO [SCOPE1]"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Merrow 455M PRO [SCOPE2]"), std::string::npos) << listed.out;

    // The second camera is chosen so that a link which ignored the choice and took the first one
    // listed would be noticed.
    const Outcome chosen = host(two, {"select", "SCOPE2"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    const Outcome linked = host(two, {"link"});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_NE(linked.out.find("Merrow 455M PRO (SCOPE2)"), std::string::npos) << linked.out;

    // A serial number that matches no camera ends with exit code 1.
    const Outcome missing = host(two, {"select", "NOSUCH"});
    EXPECT_EQ(missing.exitCode, 1);
}

// A choice is made in the one run of the selection dialog: no extra dialog for a
// person to see flash by, and the choice is the one the next link uses.
TEST_F(X2HostEndToEnd, SelectRunsItsDialogOnce) {
    const std::vector<std::string> two = {"--camera", "Merrow 455C PRO", "--serial", "ONCE1",
                                          "--camera", "Merrow 455M PRO", "--serial", "ONCE2"};
    const Outcome listed = host(two, {"list"});
    const size_t line = listed.out.find("Merrow 455M PRO [ONCE2]");
    ASSERT_NE(line, std::string::npos) << listed.out;
    // The digit that starts the camera's line is its index. rfind gives the end of the line
    // before; on the first line it gives npos, and npos + 1 wraps to 0, the start of the text. One
    // character is enough for two cameras.
    const std::string index = listed.out.substr(listed.out.rfind('\n', line) + 1, 1);  // "0  Merrow ..."
    for (const std::string& choice : {std::string("ONCE2"), index}) {
        SCOPED_TRACE(choice);
        // The choice is first put back to the other camera. Without this the second round would
        // find ONCE2 already selected by the first and prove nothing.
        ASSERT_EQ(host(two, {"select", "ONCE1"}).exitCode, 0);
        const Outcome chosen = host(two, {"-v", "select", choice});
        ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
        // With -v each run of the dialog leaves its name in the error output, so the number of
        // occurrences is the number of runs.
        size_t runs = 0;
        for (size_t at = chosen.err.find("dialog VarenstarCamSelect"); at != std::string::npos;
             at = chosen.err.find("dialog VarenstarCamSelect", at + 1))
            ++runs;
        EXPECT_EQ(runs, 1u) << chosen.err;
        EXPECT_NE(chosen.out.find("selected Merrow 455M PRO [ONCE2]"), std::string::npos) << chosen.out;
        const Outcome linked = host(two, {"link"});
        EXPECT_NE(linked.out.find("(ONCE2)"), std::string::npos) << linked.out;
    }
}

// A --set the dialog cannot take is refused with every control and its range, and
// nothing reaches the camera or the settings file.
TEST_F(X2HostEndToEnd, SetRefusesUnknownControlsAndValuesOutOfRange) {
    // Flip has four entries, so its indices run from 0 to 3. -1 is Qt's index for no selection and
    // is refused like any other value outside the list.
    const struct {
        const char* set;
        const char* why;
    } cases[] = {
        {"Gian=200", "the dialog has no control 'Gian'"},
        {"Flip=9", "Flip=9 is not in the range 0 to 3"},
        {"Flip=-1", "Flip=-1 is not in the range 0 to 3"},
        {"SpeedMode=2", "SpeedMode=2 is not in the range 0 to 1"},
        {"Gain=100000", "Gain=100000 is not in the range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // A valid edit comes before the faulty one on purpose. If edits were applied as they are
        // read, Offset=33 would already be in place when the second is refused; the last check of
        // this loop looks for it in the file.
        const Outcome r = host(kColour, {"settings", "--set", "Offset=33", "--set", c.set, "--ok"});
        // A refused edit gives exit code 2, while a store that fails or a camera that is not found
        // gives 1.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        // Each control is listed on a line of its own, indented by two blanks. The blank after the
        // name keeps a longer name from matching.
        for (const char* control : {"Gain ", "Flip ", "SpeedMode "})
            EXPECT_NE(r.err.find("\n  " + std::string(control)), std::string::npos) << "no " << control << "in " << r.err;
        EXPECT_NE(r.err.find("(None, "), std::string::npos) << "a list's entries are shown: " << r.err;
        EXPECT_EQ(slurp(settings()).find("Offset=33"), std::string::npos) << "an edit went through";
    }
}

// A settings file x2-host cannot read as INI is not rewritten in its own format: it
// stays byte for byte, the commands still run, and storing into it fails aloud.
TEST_F(X2HostEndToEnd, ASettingsFileThatIsNotIniIsLeftAsItIs) {
    // 131 is odd, so the formula passes through all 256 byte values before it repeats, and 512
    // steps give each of them twice, NUL and bytes that are not UTF-8 included. The content is the
    // same on every run.
    std::string binary;
    for (int i = 0; i < 512; ++i) binary += char((i * 131 + 7) % 256);
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"binary", binary},
        {"prose", "Dear camera,\nplease keep Gain=100 for me.\n"},
        {"latin-1", "[Varenstar]\nName=Caf\xe9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The file is written afresh for each case, in binary mode, so that the comparison at
            // the end is byte for byte.
            std::ofstream f(settings(), std::ios::binary | std::ios::trunc);
            f << c.content;
        }
        // Linking only reads the settings, so it succeeds with a warning; the store below has to
        // fail, because its result would otherwise be lost unnoticed.
        const Outcome linked = host(kColour, {"link"});
        EXPECT_EQ(linked.exitCode, 0) << linked.err;
        EXPECT_NE(linked.err.find("it is left as it is"), std::string::npos) << linked.err;
        const Outcome stored = host(kColour, {"settings", "--set", "Gain=210", "--ok"});
        EXPECT_EQ(stored.exitCode, 1) << stored.err;
        EXPECT_NE(stored.err.find("the settings were not stored"), std::string::npos) << stored.err;
        // Checked after both commands, so neither the link nor the failed store may have touched
        // the file.
        EXPECT_EQ(slurp(settings()), c.content);
    }
}

// --settings with a bare file name: the file in the current folder, without Qt's
// complaint about an empty folder name.
TEST_F(X2HostEndToEnd, ABareSettingsFileNameIsInTheCurrentFolder) {
    // host() is not used here, since it would pass a path with a folder in it. The shell changes
    // into the scratch folder first, which makes the bare name point there.
    const Outcome r = run(kColour, "/bin/sh",
                          {"-c", "cd " + quoted(work_.file(".")) + " && " + quoted(X2HOST_BIN) +
                                     " --settings u.ini settings --set Gain=210 --ok"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("mkpath"), std::string::npos) << r.err;
    // The file must turn up in the folder the shell changed to, not merely be accepted as a name.
    EXPECT_NE(slurp(work_.file("u.ini")).find("Gain=210"), std::string::npos);
}

TEST_F(X2HostEndToEnd, TemperatureFanAndGuidingCommands) {
    // The set point is negative and stands as an argument of its own, so the command line has to
    // take -10 for a value and not for an option.
    const Outcome t = host(kColour, {"temperature", "--cooler", "on", "--setpoint", "-10"});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_NE(t.out.find("cooler on"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("set point -10.0 C"), std::string::npos) << t.out;
    const Outcome fan = host(kColour, {"fan", "on"});
    EXPECT_EQ(fan.exitCode, 0) << fan.err;
    // Guiding is tried on two models: the first has to report the driver's call and its result
    // code and exit with 1, the second has to send the pulse.
    const Outcome guide = host(kColour, {"guide", "east", "20"});
    EXPECT_EQ(guide.exitCode, 1) << "a Merrow 455 has no ST4 port";
    EXPECT_NE(guide.err.find("CCActivateRelays: result 228"), std::string::npos) << guide.err;
    const Outcome st4 = host({"--camera", "Fennic-C", "--no-noise"}, {"guide", "north", "20"});
    EXPECT_EQ(st4.exitCode, 0) << "a Fennic-C has one: " << st4.err;
    EXPECT_NE(st4.out.find("pulsed north for 20 ms"), std::string::npos) << st4.out;
}

// No virtual bus is needed, as loading fails before any camera is looked for. The message must
// name the library, so that a mistyped path can be recognised.
TEST_F(X2HostEndToEnd, APlugInThatCannotBeLoadedIsOneLine) {
    const Outcome r = run({}, X2HOST_BIN, {"--plugin", work_.file("none.so"), "link"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("none.so"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vrs::host
