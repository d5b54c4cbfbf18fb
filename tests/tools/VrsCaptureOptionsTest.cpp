// vrs capture's and vrs video's options under vrs-virtual: series written through a
// device, serials in any case, late interval starts, sensor modes, trigger mode,
// hardware binning, the keys a FITS file carries of them and SER's text fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "CommandProcess.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::fitsverifyReport;
using test::Outcome;
using test::ScratchDir;

// Each test gets two new folders. The error log goes to logs_, so that work_ holds nothing but
// what the test and vrs put there and its names can be compared exactly.
class VrsCaptureOptions : public ::testing::Test {
  protected:
    // Runs the vrs binary on a virtual bus: `cameras` holds the options that describe the bus,
    // `args` those of vrs itself. The log file is reused by each call within a test.
    Outcome vrs(const std::vector<std::string>& cameras, const std::vector<std::string>& args) {
        std::vector<std::string> command = {VRS_BIN};
        command.insert(command.end(), args.begin(), args.end());
        return test::runCommand(test::onVirtualBus(cameras, command), logs_.file("err"));
    }
    // The arguments of a quick capture: camera 0, 10 ms, a region of 64 x 32. Whatever a test adds
    // goes after them.
    std::vector<std::string> capture(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"capture", "0",         "--exposure", "0.01",
                                      "--roi",   "0,0,64,32", "--out",      out};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string verify(const std::string& path) { return fitsverifyReport(FITSVERIFY_BIN, path); }

    ScratchDir logs_;
    ScratchDir work_;
};

const std::vector<std::string> kMono = {"--camera", "Merrow 455M PRO", "--no-noise"};

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(VrsCaptureOptions, ASeriesToADeviceWritesEachFrameThroughIt) {
    // The link leads to a device but has an ordinary name in an ordinary folder. This shows
    // whether vrs follows it, or replaces it or numbers files beside it as it would for a regular
    // path.
    const std::string link = work_.file("sink");
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    for (const std::string& out : {std::string("/dev/null"), link}) {
        SCOPED_TRACE(out);
        const Outcome r = vrs(kMono, capture(out, {"--count", "2", "--preview", out}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A series to a regular file gets numbered names; here both frames have to report the
        // unnumbered path.
        EXPECT_EQ(count(r.out, "wrote " + out + " ("), 2u) << r.out;
        EXPECT_FALSE(std::filesystem::exists("/dev/null-0001")) << "a regular file beside the device";
        // The link has to be the only entry left: no numbered file, no preview and no temporary
        // file beside it.
        EXPECT_EQ(work_.names(), std::vector<std::string>{"sink"});
    }
}

TEST_F(VrsCaptureOptions, SerialsMatchInAnyCase) {
    const std::vector<std::string> cameras = {"--camera", "Merrow 455M PRO", "--serial", "VS4555ABC"};
    for (const char* typed : {"VS4555ABC", "vs4555abc", "Vs4555aBc"}) {
        const Outcome r = vrs(cameras, capture(work_.file(std::string(typed) + ".fits")));
        EXPECT_EQ(r.exitCode, 0) << typed << ": " << r.err;
    }
    // The serial differs from the camera's in its last letter alone, so ignoring case must not
    // become a loose match. The message repeats the serial as it was typed.
    const Outcome missing = vrs(cameras, {"info", "vs4555abd"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "vrs: camera vs4555abd not found: 1 camera listed\n");
}

TEST_F(VrsCaptureOptions, AStartTheIntervalCannotKeepIsWarnedOnceWithTheRealSpacing) {
    // Each frame takes at least its 10 ms exposure, so no start can come 1 ms after the last.
    const Outcome r = vrs(kMono, capture(work_.file("s.fits"), {"--count", "3", "--interval", "0.001"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch m;
    // regex_match has to cover all of the error output, so a second warning for frame 3 would fail
    // the test. The measured spacing varies from run to run and is only held to one decimal.
    ASSERT_TRUE(
        std::regex_match(r.err, m,
                         std::regex("vrs: warning: frame 2 starts ([0-9]+\\.[0-9]) s after frame 1, not "
                                    "the 0.001 s --interval asks: an exposure and its download take "
                                    "longer; later frames follow as they can\n")))
        << r.err;
    // The warning does not end the series: all three frames are still written.
    EXPECT_EQ(count(r.out, "wrote "), 3u) << r.out;
}

// The serial and the mode are typed in lower case, while the file has to carry the camera's own
// spelling, SCOPE7 and Low Noise.
TEST_F(VrsCaptureOptions, TheFileNamesTheCameraItsModeFlipAndTimes) {
    const std::string path = work_.file("k.fits");
    const Outcome r =
        vrs({"--camera", "Merrow 455M PRO", "--serial", "SCOPE7"},
            {"capture", "scope7", "--exposure", "2.5", "--roi", "0,0,64,32", "--out", path, "--frame", "flat",
             "--mode", "low noise", "--key", "FOCALLEN=1624/mm", "--key", "OBSERVER=A. Lee / remote"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FitsFile f(path);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.text("IMAGETYP"), "Flat Field");
    EXPECT_EQ(f.text("FRAME"), "Flat");
    EXPECT_EQ(f.text("CAMSER"), "SCOPE7");
    EXPECT_EQ(f.text("READMODE"), "Low Noise");
    EXPECT_EQ(f.text("FLIP"), "NONE");
    EXPECT_EQ(f.number("FOCALLEN"), 1624);
    EXPECT_EQ(f.comment("FOCALLEN"), "mm");
    EXPECT_EQ(f.text("OBSERVER"), "A. Lee");
    EXPECT_EQ(f.comment("OBSERVER"), "remote");
    // DATE-OBS to the millisecond; MJD-OBS the same instant, DATE-END the exposure later.
    const std::string start = f.text("DATE-OBS").value_or("");
    std::tm t{};
    // strptime reads the date to whole seconds, the first 19 characters. A missing key gives an
    // empty text and stops the test here, before substr(19) could throw on it.
    ASSERT_NE(::strptime(start.c_str(), "%Y-%m-%dT%H:%M:%S", &t), nullptr) << start;
    // What follows character 19 is the fraction, such as ".123", which stod reads as 0.123. timegm
    // takes the fields as UTC, so the machine's time zone has no effect.
    const double startSeconds = double(::timegm(&t)) + std::stod(start.substr(19));
    // 40587 is the modified Julian date of 1970-01-01, and 86400 seconds make a day. The tolerance
    // of 2e-8 day is about 1.7 ms.
    EXPECT_NEAR(f.number("MJD-OBS").value_or(0), 40587 + startSeconds / 86400, 2e-8);
    const std::string end = f.text("DATE-END").value_or("");
    ASSERT_NE(::strptime(end.c_str(), "%Y-%m-%dT%H:%M:%S", &t), nullptr) << end;
    // The exposure was 2.5 s. The tolerance leaves room for the start and the end each being cut
    // to a millisecond.
    EXPECT_NEAR(double(::timegm(&t)) + std::stod(end.substr(19)) - startSeconds, 2.5, 0.0015);
    const std::string report = verify(path);
    EXPECT_NE(report.find("Verification found 0 warning(s) and 0 error(s)."), std::string::npos) << report;
}

TEST_F(VrsCaptureOptions, ModesTriggerAndHardwareBinAreTakenOrRefusedWithTheCause) {
    const std::vector<std::string> hdrCapable = {"--camera", "Fennic-C PRO", "--fpga-version", "17"};
    const std::vector<std::string> oldFpga = {"--camera", "Fennic-C PRO", "--fpga-version", "16"};
    const std::vector<std::string> triggered = {"--camera", "uLIX178M"};
    const std::vector<std::string> plain = {"--camera", "Brel-C"};
    // A case with an error text expects a refusal with exactly that message; one without expects a
    // file. A null readMode then means that the file must have no READMODE key at all.
    const struct {
        const char* name;
        std::vector<std::string> cameras;
        std::vector<std::string> options;
        std::string error;  // empty: captured
        const char* readMode = nullptr;
    } cases[] = {
        {"HDR where the FPGA has it", hdrCapable, {"--mode", "HDR"}, "", "HDR"},
        {"HDR on an older FPGA",
         oldFpga,
         {"--mode", "HDR"},
         "vrs: camera 0 (Fennic-C PRO) has no sensor modes: --mode HDR\n"},
        {"a mode the camera lacks",
         kMono,
         {"--mode", "HDR"},
         "vrs: camera 0 (Merrow 455M PRO) has no sensor mode \"HDR\"; its modes: Normal, Low Noise\n"},
        {"trigger where there is an input", triggered, {"--trigger", "--count", "2"}, ""},
        {"trigger without one",
         kMono,
         {"--trigger"},
         "vrs: camera 0 (Merrow 455M PRO) has no trigger input: --trigger\n"},
        {"hardware bin", kMono, {"--hardware-bin", "--bin", "2"}, "", "Normal"},
        {"hardware bin where the sensor cannot",
         plain,
         {"--hardware-bin", "--bin", "2"},
         "vrs: camera 0 (Brel-C) cannot bin in its sensor: --hardware-bin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work_.file("m.fits");
        // `path` is the same for each case, so a file left there could be taken for this case's
        // result.
        std::filesystem::remove(path);
        std::vector<std::string> args = capture(path, c.options);
        args.push_back("--overwrite");
        const Outcome r = vrs(c.cameras, args);
        if (!c.error.empty()) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, c.error);
            // This holds only because each captured case before it has emptied work_ at the end of
            // its turn.
            EXPECT_TRUE(work_.names().empty()) << "nothing written";
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The trigger case asks for two frames, so its files are numbered and the first is
        // m-0001.fits. The other captures take one frame and use the path as given.
        const std::string first = c.options[0] == "--trigger" ? work_.file("m-0001.fits") : path;
        FitsFile f(first);
        ASSERT_TRUE(f.ok()) << first;
        // Comparing optionals tells an absent key from an empty one, and both from a wrong name.
        EXPECT_EQ(f.text("READMODE"), c.readMode ? std::optional<std::string>(c.readMode) : std::nullopt);
        // All files go, not just the one opened: the trigger case leaves more than one, and a
        // later refusal expects an empty folder.
        for (const std::string& name : work_.names()) std::filesystem::remove(work_.file(name));
    }
}

TEST_F(VrsCaptureOptions, VideoTakesGainOffsetAndTheSerTextFields) {
    const std::string path = work_.file("v.ser");
    const Outcome r =
        vrs(kMono, {"video", "0", "--seconds", "0.3", "--exposure", "0.01", "--roi", "0,0,64,32", "--gain",
                    "100", "--offset", "12", "--observer", "A. Lee", "--telescope", "RC 8", "--out", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string ser = test::slurp(path);
    // The SER header takes 178 bytes, so a longer file holds data after it.
    ASSERT_GT(ser.size(), 178u);
    // The text fields are 40 bytes each, filled up with zero bytes: 6 characters and 34 zeros for
    // the observer at 42, 4 and 36 for the telescope at 122. The camera's name sits between them
    // at 82, where only its 15 characters are compared.
    EXPECT_EQ(ser.substr(42, 40), std::string("A. Lee") + std::string(34, '\0'));
    EXPECT_EQ(ser.substr(82, 15), "Merrow 455M PRO");
    EXPECT_EQ(ser.substr(122, 40), std::string("RC 8") + std::string(36, '\0'));

    // The two refusals differ in exit status: a gain outside the camera's range gives 1, a text
    // too long for its field gives 2.
    const Outcome outside = vrs(kMono, {"video", "0", "--seconds", "0.3", "--gain", "99999"});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_NE(outside.err.find("--gain 99,999 is outside the camera's range"), std::string::npos)
        << outside.err;
    // One character more than the 40 bytes of the field, the shortest text that has to be refused.
    const Outcome tooLong =
        vrs(kMono, {"video", "0", "--seconds", "0.3", "--observer", std::string(41, 'x')});
    EXPECT_EQ(tooLong.exitCode, 2);
    EXPECT_NE(tooLong.err.find("at most 40 characters, not 41"), std::string::npos) << tooLong.err;
}

}  // namespace
}  // namespace vrs::cli

namespace vrs::cli {
namespace {

TEST_F(VrsCaptureOptions, InfoGivesEachControlItsUnitInTheTableAndTheJson) {
    const Outcome table = vrs(kMono, {"info", "0"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const struct {
        const char* name;
        const char* unit;  // null: none
    } cases[] = {
        {"Exposure", "us"},      {"Exp", "s"},        {"Gain", "0.1 dB"},     {"Offset", "steps"},
        {"Temperature", "C"},    {"TargetTemp", "C"}, {"CoolPowerPerc", "%"}, {"AutoExpMaxExpMS", "ms"},
        {"HardwareBin", nullptr}};
    const Outcome json = vrs(kMono, {"info", "0", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's row ends in the unit, or in the current value when there is none.
        const std::regex row(std::string("\n  [0-9]+ +") + c.name + " +[a-z]+ +[a-z,]+( +[^ \n]+){4}" +
                             (c.unit ? std::string("  ") + c.unit : std::string()) + "\n");
        // The pattern spans one whole line: number, name, two lower-case words, four values and
        // then the unit. The space required after the name keeps Exp from matching the Exposure
        // row.
        EXPECT_TRUE(std::regex_search(table.out, row)) << table.out;
        // The quotes and the comma are part of the search, so that Exp is not found inside
        // Exposure or AutoExpMaxExpMS.
        const std::string member = std::string("\"name\":\"") + c.name + "\",";
        const size_t at = json.out.find(member);
        ASSERT_NE(at, std::string::npos) << json.out;
        const std::string unit = c.unit ? std::string("\"unit\":\"") + c.unit + "\"" : "\"unit\":null";
        // The expected unit has to stand where the first unit after the name stands. Merely
        // finding it would accept the unit of a later control.
        EXPECT_EQ(json.out.find(unit, at), json.out.find("\"unit\":", at)) << json.out.substr(at, 200);
    }
}

TEST_F(VrsCaptureOptions, ARunWithoutATerminalSaysEachFrameAsItStarts) {
    const Outcome r = vrs(kMono, capture(work_.file("p.fits"), {"--count", "2"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The search text runs over two lines, so it also checks the order: the start of a frame is
    // announced directly before the line that reports its file.
    EXPECT_NE(r.out.find("\nframe 1/2 exposing 0.01 s\nwrote " + work_.file("p-0001.fits")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nframe 2/2 exposing 0.01 s\nwrote " + work_.file("p-0002.fits")),
              std::string::npos)
        << r.out;
    // Progress belongs to standard output; a script that reads standard error for warnings must
    // find it empty.
    EXPECT_EQ(r.err, "") << "progress is no warning";
}

}  // namespace
}  // namespace vrs::cli
