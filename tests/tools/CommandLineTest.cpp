// Argument parsing: what is refused (exit 2, one clear message) and what is taken.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "CameraSelector.h"
#include "FramePaths.h"

namespace vrs::cli {
namespace {

// What one parse left behind. An empty exitCode means the arguments were accepted and the command
// can run; a value means the program should stop with it.
struct Parsed {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

// The caller keeps the CommandLine and can read the parsed options from it afterwards.
Parsed parse(CommandLine& line, std::vector<std::string> args) {
    // Stands in for the program name that argv[0] holds. It must be added before the pointers are
    // collected, since inserting later could move the strings and leave argv dangling.
    args.insert(args.begin(), "vrs");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    Parsed p;
    p.exitCode = line.parse(int(argv.size()), argv.data(), out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  // part of what stderr must say
};

TEST(CommandLine, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
    const std::vector<std::string> capture = {"capture", "0", "--exposure", "1", "--out", "x.fits"};
    // Adds options to a capture line that is complete by itself, so the added part alone can cause
    // the error.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = capture;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Some rows pin down which check answers: a ROI starting with -2 is read as a value and
    // refused as negative, not taken for an option, and a width of 99999999999, too large for a
    // 32-bit int, is reported as a malformed ROI.
    const UsageCase cases[] = {
        {{}, "subcommand"},
        {{"focus"}, "unknown command 'focus'"},
        {with({"--roi", "1,2,3"}), "X,Y,W,H"},
        {with({"--roi", "1,2,3,4,5"}), "X,Y,W,H"},
        {with({"--roi", "a,b,c,d"}), "X,Y,W,H"},
        {with({"--roi", "1,,3,4"}), "X,Y,W,H"},
        {with({"--roi", "-2,0,10,10"}), "negative"},
        {with({"--roi", "0,0,0,10"}), "at least 1"},
        {with({"--roi", "0,0,99999999999,10"}), "X,Y,W,H"},
        {with({"--format", "raw12"}), "unknown format 'raw12'"},
        {with({"--bin", "5"}), "--bin"},
        {with({"--count", "0"}), "--count"},
        {with({"--gain", "-1"}), "--gain"},
        {with({"--exposure", "x"}), "--exposure"},
        {{"capture", "0", "--exposure", "1"}, "--out is required"},
        {{"capture", "0", "--out", "x.fits"}, "--exposure is required"},
        {{"capture", "0", "--exposure", "0", "--out", "x.fits"}, "--exposure"},
        {{"capture", "--exposure", "1", "--out", "x.fits"}, "CAMERA"},
        {{"video", "0"}, "--seconds is required"},
        {{"info"}, "CAMERA"},
    };
    for (const auto& c : cases) {
        CommandLine line;
        const Parsed p = parse(line, c.args);
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(p.exitCode, 2) << shown;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(p.err.rfind("vrs: ", 0), 0u) << shown << ": " << p.err;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << shown << ": " << p.err;
        EXPECT_TRUE(p.out.empty()) << shown;
    }
}

TEST(CommandLine, CaptureOptionsAreTakenAndUnsetOnesStayUnset) {
    CommandLine line;
    const Parsed p =
        parse(line, {"capture", "VS4554000001", "--exposure", "0.5", "--roi", "10,20,512,256", "--format",
                     "RAW16", "--bin", "2", "--count", "3", "--out", "m.fits", "--preview", "m.png"});
    // Checked first, because the options below mean nothing after a refused command line. The
    // format was given in capitals, so this also shows that its case does not matter.
    ASSERT_FALSE(p.exitCode) << p.err;
    ASSERT_EQ(line.command(), CommandLine::Command::Capture);
    const CaptureOptions& o = line.capture();
    EXPECT_EQ(o.camera, "VS4554000001");
    // 0.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(o.image.exposureSeconds, 0.5);
    ASSERT_TRUE(o.image.roi);
    EXPECT_EQ(o.image.roi->x, 10);
    EXPECT_EQ(o.image.roi->y, 20);
    EXPECT_EQ(o.image.roi->width, 512);
    EXPECT_EQ(o.image.roi->height, 256);
    EXPECT_EQ(o.image.format, VRS_RAW16);
    EXPECT_EQ(o.image.bin, 2);
    // Gain and offset were not given and must stay empty, which keeps "not given" apart from a
    // value of 0.
    EXPECT_FALSE(o.image.gain);
    EXPECT_FALSE(o.image.offset);
    EXPECT_EQ(o.count, 3);
    EXPECT_EQ(o.out, "m.fits");
    EXPECT_EQ(o.preview, "m.png");
}

TEST(CommandLine, HelpGoesToStdoutWithExitZeroOnEveryCommand) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"help"},
                                               {"list", "--help"},
                                               {"info", "--help"},
                                               {"capture", "--help"},
                                               {"video", "--help"},
                                               {"version", "--help"}}) {
        CommandLine line;
        const Parsed p = parse(line, args);
        EXPECT_EQ(p.exitCode, 0) << args[0];
        EXPECT_NE(p.out.find("Usage"), std::string::npos) << args[0];
        EXPECT_TRUE(p.err.empty()) << args[0];
    }
    // The general help must also name the five commands, which the loop above does not check.
    CommandLine line;
    const Parsed p = parse(line, {"help"});
    for (const char* command : {"list", "info", "capture", "video", "version"})
        EXPECT_NE(p.out.find(command), std::string::npos) << command;
}

TEST(CameraSelector, OnlyShortDecimalNumbersUpToFifteenAreIdentifiers) {
    // One or two digits with a value up to 15 count, so 07 is 7. 001 is refused for its length
    // although its value would fit, and 16 for its value. An empty result means the text is not an
    // identifier.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"0", 0},
        {"15", 15},
        {"07", 7},
        {"16", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"1a", std::nullopt},
        {"001", std::nullopt},
        {"VS4554000001", std::nullopt},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(CameraSelector::identifierOf(text), id) << "'" << text << "'";
}

TEST(FramePaths, SeriesAreNumberedBeforeTheExtension) {
    // A count of 1 leaves the path alone. Otherwise the index is padded to four digits, and 12345
    // keeps all five. The extension is looked for in the last path component, so the dot in
    // a.b/m31 belongs to the directory, and a leading dot as in .hidden starts no extension.
    const struct {
        std::string path;
        int index, count;
        std::string expected;
    } cases[] = {
        {"m31.fits", 1, 1, "m31.fits"},
        {"m31.fits", 2, 3, "m31-0002.fits"},
        {"out/m31.fit", 12, 20, "out/m31-0012.fit"},
        {"a.b/m31", 1, 2, "a.b/m31-0001"},
        {"dir/.hidden", 1, 2, "dir/.hidden-0001"},
        {"m31.fits", 12345, 20000, "m31-12345.fits"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FramePaths::numbered(c.path, c.index, c.count), c.expected) << c.path;
}

}  // namespace
}  // namespace vrs::cli
