// The options added to vrs: numbers refused as such, ranges as people write them,
// defaults in the help, and the values each option sets.
#include <gtest/gtest.h>

#include <sstream>

#include "CommandLine.h"
#include "NumberText.h"
#include "UserKey.h"

namespace vrs::cli {
namespace {

// Feeds argument lists to CommandLine, and single texts to NumberText and UserKey, then compares
// the values and messages that come back with tables of exact expectations. For command lines,
// parse() builds the argv array, captures both output streams and returns them with the exit code
// in a Parsed. The accepted values stay in the CommandLine itself, so a test first looks at the
// exit code and only then reads capture(), video(), cool() or json(). Each parse gets a new
// CommandLine, so that nothing set by one case can reach the next.
struct Parsed {
    // Empty when the arguments were accepted and the command can go on. It holds 0 after --help or
    // --version and 2 after a refused argument, so 0 is not the sign of an accepted command line.
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

// The caller keeps the line and reads the parsed options from it afterwards; args is a copy, so
// the program name can be put in front without touching the caller's list.
Parsed parse(CommandLine& line, std::vector<std::string> args) {
    // This must come before the pointers are collected: inserting at the front moves the strings,
    // and pointers taken earlier would no longer be valid.
    args.insert(args.begin(), "vrs");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    Parsed p;
    // The argv pointers refer to strings owned by args, so they are good only until this function
    // returns.
    p.exitCode = line.parse(int(argv.size()), argv.data(), out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

// The refusals come in two kinds: NaN in any of the tabled spellings, and text that is not wholly
// a number, are "not a number", while infinity and a value too big for a double, such as 1e999,
// are "not a finite number". One leading plus is taken; a leading space, a unit suffix,
// hexadecimal and a second plus are not.
TEST(NumberText, FiniteNumbersAreTakenAndEverythingElseNamed) {
    const struct {
        std::string text;
        std::optional<double> value;
        std::string error;
    } cases[] = {
        {"1", 1, ""},
        {"0.25", 0.25, ""},
        {"+2", 2, ""},
        {"-3.5", -3.5, ""},
        {"1e-3", 0.001, ""},
        {"nan", std::nullopt, "'nan' is not a number"},
        {"NaN", std::nullopt, "'NaN' is not a number"},
        {"-nan", std::nullopt, "'-nan' is not a number"},
        {"inf", std::nullopt, "'inf' is not a finite number"},
        {"-Infinity", std::nullopt, "'-Infinity' is not a finite number"},
        {"1e999", std::nullopt, "'1e999' is not a finite number"},
        {"x", std::nullopt, "'x' is not a number"},
        {"", std::nullopt, "'' is not a number"},
        {"1.5s", std::nullopt, "'1.5s' is not a number"},
        {" 1", std::nullopt, "' 1' is not a number"},
        {"0x10", std::nullopt, "'0x10' is not a number"},
        {"++1", std::nullopt, "'++1' is not a number"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The comparison of doubles is exact, so "1e-3" must give the same double as the literal
        // 0.001. An empty result equals only nullopt, so a refusal cannot pass for a zero.
        EXPECT_EQ(NumberText::parseFinite(c.text, error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Text that reads as some number but not as plain digits is "not a whole number", even 1e3, whose
// value is 1000. Text that is no number at all, such as "two" or a lone "-", is "not a number".
// Twenty nines pass the limit of long long, about 9.2e18, and are reported as too large instead of
// wrapping.
TEST(NumberText, WholeNumbersRefuseFractionsAndNonNumbers) {
    const struct {
        std::string text;
        std::optional<long long> value;
        std::string error;
    } cases[] = {
        {"5", 5, ""},
        {"-3", -3, ""},
        {"+4", 4, ""},
        {"1.5", std::nullopt, "'1.5' is not a whole number"},
        {"1e3", std::nullopt, "'1e3' is not a whole number"},
        {"nan", std::nullopt, "'nan' is not a whole number"},
        {"inf", std::nullopt, "'inf' is not a whole number"},
        {"two", std::nullopt, "'two' is not a number"},
        {"-", std::nullopt, "'-' is not a number"},
        {"99999999999999999999", std::nullopt, "'99999999999999999999' is too large"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(NumberText::parseWhole(c.text, error), c.value) << c.text;
        // The error starts out empty in each round, so for accepted text this also checks that
        // nothing was written to it.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Small values must keep their digits without an exponent, so 1e-7 is 0.0000001. Large ones lose
// their fraction: 123456.7 rounds to 123,457, while -50.5 keeps its half.
TEST(NumberText, NumbersPrintWithoutExponentsAndWithThousandsSeparators) {
    const std::pair<double, std::string> cases[] = {
        {0, "0"},     {0.000032, "0.000032"}, {1e-7, "0.0000001"},   {0.01, "0.01"},
        {1.5, "1.5"}, {3.76, "3.76"},         {550, "550"},          {3600, "3,600"},
        {-10, "-10"}, {-50.5, "-50.5"},       {123456.7, "123,457"}, {2e9, "2,000,000,000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText::format(value), text) << value;
    EXPECT_EQ(NumberText::range(0.000032, 3600), "0.000032 to 3,600");
}

// Ten options meet five bad texts, fifty command lines in all. Each must be refused in the words
// of NumberText, with the option's name in front.
TEST(VrsOptions, EveryNumericOptionRefusesNonNumbersAsSuch) {
    // Each base is a complete command by itself, so the appended option is the only thing left to
    // refuse. Some options, such as --exposure here, then appear twice, and the bad second text
    // must still be the one reported.
    const std::vector<std::string> capture = {"capture", "0", "--exposure", "1", "--out", "x.fits"};
    const std::vector<std::string> video = {"video", "0", "--seconds", "1"};
    const std::vector<std::string> cool = {"cool", "0", "--target", "-10"};
    const struct {
        std::vector<std::string> base;
        std::string option;
        // Chooses the expected wording: true for options that take whole numbers, false for those
        // that take fractions.
        bool whole;
    } options[] = {
        {capture, "--exposure", false}, {capture, "--gain", true},    {capture, "--offset", true},
        {capture, "--bin", true},       {capture, "--count", true},   {capture, "--interval", false},
        {video, "--seconds", false},    {video, "--exposure", false}, {video, "--bin", true},
        {cool, "--target", false},
    };
    const struct {
        std::string text;
        std::string whole;   // what a whole-number option says
        std::string finite;  // what any other says
    } values[] = {
        {"nan", "'nan' is not a whole number", "'nan' is not a number"},
        {"inf", "'inf' is not a whole number", "'inf' is not a finite number"},
        {"-inf", "'-inf' is not a whole number", "'-inf' is not a finite number"},
        {"abc", "'abc' is not a number", "'abc' is not a number"},
        {"2x", "'2x' is not a number", "'2x' is not a number"},
    };
    for (const auto& o : options) {
        for (const auto& v : values) {
            std::vector<std::string> args = o.base;
            // "-inf" begins with a dash, yet has to be read as the value of the option before it
            // and not as another option.
            args.insert(args.end(), {o.option, v.text});
            CommandLine line;
            const Parsed p = parse(line, args);
            // For --gain and "nan" this gives "vrs: --gain: 'nan' is not a whole number"; for
            // --interval and "nan" it ends in "is not a number".
            const std::string expected = "vrs: " + o.option + ": " + (o.whole ? v.whole : v.finite) + "\n";
            EXPECT_EQ(p.exitCode, 2) << o.option << " " << v.text;
            // Only the first line is compared, so further lines may follow it. If there is no line
            // break at all, npos + 1 wraps to 0, the substring is empty and the check fails.
            EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), expected) << o.option << " " << v.text;
        }
    }
}

// The wording follows the kind of limit: two limits give "not in the range", a lowest allowed
// value gives "is below 0", and a limit that is itself excluded gives "is not above 0". So
// --interval 0 would not be below its limit, but --seconds 0 is refused.
TEST(VrsOptions, OutOfRangeArgumentsNameTheRangeAsPeopleWriteIt) {
    const std::vector<std::string> capture = {"capture", "0", "--exposure", "1", "--out", "x.fits"};
    // Appends to a copy of the valid capture command, so that the cases don't build on each other.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = capture;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {with({"--bin", "7"}), "vrs: --bin: 7 is not in the range 1 to 4"},
        {with({"--count", "0"}), "vrs: --count: 0 is not in the range 1 to 1,000,000"},
        {with({"--count", "2000000"}), "vrs: --count: 2,000,000 is not in the range 1 to 1,000,000"},
        {with({"--gain", "-5"}), "vrs: --gain: -5 is below 0"},
        {with({"--interval", "-1"}), "vrs: --interval: -1 is below 0"},
        {{"capture", "0", "--exposure", "-0.5", "--out", "x.fits"}, "vrs: --exposure: -0.5 is not above 0"},
        {{"video", "0", "--seconds", "0"}, "vrs: --seconds: 0 is not above 0"},
        {with({"--frame", "sky"}), "vrs: --frame: unknown frame type 'sky' (light, dark, flat or bias)"},
        {with({"--key", "OBJECT"}), "vrs: --key: expected NAME=VALUE, got 'OBJECT'"},
        {with({"--key", "EXPTIME=3"}), "vrs: --key: vrs writes EXPTIME itself"},
    };
    for (const auto& [args, message] : cases) {
        CommandLine line;
        const Parsed p = parse(line, args);
        EXPECT_EQ(p.exitCode, 2) << message;
        // The line break is left out here, unlike in the test above, so the messages in the table
        // have none.
        EXPECT_EQ(p.err.substr(0, p.err.find('\n')), message);
    }
}

TEST(VrsOptions, TheNewOptionsAreTakenAndDefaultToSafeChoices) {
    {
        CommandLine line;
        const Parsed p = parse(line, {"capture", "0", "--exposure", "2", "--out", "m.fits"});
        // This asks whether there is an exit code, not whether it is zero: a parse that ended with
        // 0 would fail here too.
        ASSERT_FALSE(p.exitCode) << p.err;
        const CaptureOptions& o = line.capture();
        // Without --overwrite, replacing an output file is refused; the next block shows the flag
        // turning this to Allowed.
        EXPECT_EQ(o.replace, OutputFile::Replace::Refused);
        EXPECT_EQ(o.frameKind, "light");
        EXPECT_EQ(o.intervalSeconds, 0);
        EXPECT_FALSE(o.image.clamp);
        EXPECT_FALSE(o.image.format);  // the camera's native depth, decided with the camera
        EXPECT_TRUE(o.keys.empty());
    }
    {
        CommandLine line;
        const Parsed p = parse(
            line, {"capture", "0", "--exposure", "2", "--out", "m.fits", "--overwrite", "--clamp", "--frame",
                   "flat", "--interval", "30", "--key", "object=M 31", "--key", "FOCALLEN=800"});
        ASSERT_FALSE(p.exitCode) << p.err;
        const CaptureOptions& o = line.capture();
        EXPECT_EQ(o.replace, OutputFile::Replace::Allowed);
        EXPECT_TRUE(o.image.clamp);
        EXPECT_EQ(o.frameKind, "flat");
        EXPECT_EQ(o.intervalSeconds, 30);
        // --key may be given repeatedly, and the keys are kept in the order of the command line.
        ASSERT_EQ(o.keys.size(), 2u);
        // The name was typed as "object": names are stored in capitals, while the value keeps its
        // case and its inner space.
        EXPECT_EQ(o.keys[0].name, "OBJECT");
        EXPECT_EQ(o.keys[0].value, "M 31");
        // The value is stored as text, and number() reads it as a number when asked: "800" gives
        // 800.
        EXPECT_EQ(o.keys[1].number(), 800);
    }
    {
        CommandLine line;
        const Parsed p = parse(line, {"video", "0", "--seconds", "5", "--out", "j.ser", "--overwrite"});
        ASSERT_FALSE(p.exitCode) << p.err;
        EXPECT_EQ(line.command(), CommandLine::Command::Video);
        EXPECT_EQ(line.video().out, "j.ser");
        EXPECT_EQ(line.video().replace, OutputFile::Replace::Allowed);
    }
    {
        CommandLine line;
        const Parsed p = parse(line, {"cool", "VS1", "--target", "-12.5", "--wait"});
        ASSERT_FALSE(p.exitCode) << p.err;
        EXPECT_EQ(line.command(), CommandLine::Command::Cool);
        // The camera argument is kept as text, so it can be an index such as "0" or a name such as
        // "VS1".
        EXPECT_EQ(line.cool().camera, "VS1");
        EXPECT_EQ(line.cool().targetCelsius, -12.5);
        EXPECT_TRUE(line.cool().wait);
    }
    for (const char* command : {"list", "info"}) {
        CommandLine line;
        std::vector<std::string> args = {command};
        // The info command is given a camera to describe; list is run without one.
        if (std::string(command) == "info") args.push_back("0");
        args.push_back("--json");
        const Parsed p = parse(line, args);
        ASSERT_FALSE(p.exitCode) << p.err;
        EXPECT_TRUE(line.json()) << command;
    }
}

// The flag works without a command and ends the run with 0, its text on standard output.
TEST(VrsOptions, VersionFlagPrintsTheVersions) {
    CommandLine line;
    const Parsed p = parse(line, {"--version"});
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_EQ(p.out, CommandLine::versionText() + "\n");
    // The SDK's version appears twice, because vrs gives it as its own version too.
    EXPECT_EQ(CommandLine::versionText(), std::string("vrs ") + VRSGetSDKVersion() + " (SDK " +
                                              VRSGetSDKVersion() + ", API " +
                                              std::to_string(VRS_API_VERSION) + ")");
}

TEST(VrsOptions, HelpShowsTheDefaultOfEveryOptionThatHasOne) {
    const struct {
        const char* command;
        std::vector<std::string> options;  // each one's text must name its default
    } cases[] = {
        {"capture",
         {"--gain", "--offset", "--bin", "--roi", "--format", "--clamp", "--overwrite", "--count",
          "--interval", "--preview", "--frame"}},
        {"video", {"--exposure", "--bin", "--roi", "--format", "--clamp", "--overwrite", "--out"}},
        {"cool", {"--wait", "--clamp"}},
        {"list", {"--json"}},
    };
    for (const auto& c : cases) {
        CommandLine line;
        const Parsed p = parse(line, {c.command, "--help"});
        ASSERT_EQ(p.exitCode, 0);
        for (const std::string& option : c.options) {
            // The spaces around the name matter: the two in front pass over a mention in running
            // text after a single space, and the one behind keeps a name from matching the start
            // of a longer one.
            const size_t at = p.out.find("  " + option + " ");
            ASSERT_NE(at, std::string::npos) << c.command << " " << option;
            // The option's text runs to the next option.
            const size_t next = p.out.find("\n  -", at + 1);
            // For the last option next is npos; the length is then larger than what remains, and
            // substr stops at the end of the help.
            const std::string text = p.out.substr(at, next - at);
            EXPECT_NE(text.find("default"), std::string::npos) << c.command << ": " << text;
        }
    }
}

// A value alone may have 68 characters, what fits between the quotes of an 80-character FITS card.
// With a comment the two share 65, because " / " takes three: 40 + 26 = 66 is one too many. A
// slash starts the comment after a number, as in 1624/mm, or after a space, but the one inside
// "f/8" stays in the value.
TEST(UserKey, NamesAndValuesFitsCanHold) {
    const struct {
        std::string text;
        bool ok;
        std::string name;
        std::string error;
        // The value and comment default to empty so that rows which expect a refusal can leave
        // them out.
        std::string value = {};
        std::string comment = {};
    } cases[] = {
        {"OBJECT=M31", true, "OBJECT", "", "M31"},
        {"FOCALLEN=1624/mm", true, "FOCALLEN", "", "1624", "mm"},
        {"TELESCOP=RC 8 / at f/8", true, "TELESCOP", "", "RC 8", "at f/8"},  // the first '/' only
        {"TELESCOP=RC 8\" f/8", true, "TELESCOP", "", "RC 8\" f/8"},         // inside text: the value's
        {"FILTER= /none given", false, "", "no value for FILTER"},
        {"NOTE=" + std::string(40, 'a') + " / " + std::string(26, 'b'), false, "",
         "the value and comment of NOTE have 66 characters; at most 65 fit"},
        {"NOTE=x / caf\xc3\xa9", false, "",
         "the comment of NOTE has a character FITS cannot hold (printable ASCII only)"},
        {"telescop=RC 8", true, "TELESCOP", ""},
        {"DATE-LOC=x", true, "DATE-LOC", ""},
        {"FILTER=", false, "", "no value for FILTER"},
        {"=M31", false, "", "expected NAME=VALUE, got '=M31'"},
        {"OBSERVATORY=x", false, "", "a key name has at most 8 characters, 'OBSERVATORY' has 11"},
        {"MY KEY=x", false, "", "a key name has only letters, digits, '-' and '_', not 'MY KEY'"},
        {"BITPIX=8", false, "", "vrs writes BITPIX itself"},
        {"gain=100", false, "", "vrs writes GAIN itself"},
        {"NOTE=" + std::string(69, 'a'), false, "", "the value of NOTE has 69 characters; at most 68 fit"},
        {"NOTE=caf\xc3\xa9", false, "",
         "the value of NOTE has a character FITS cannot hold (printable ASCII only)"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto key = UserKey::parse(c.text, error);
        EXPECT_EQ(key.has_value(), c.ok) << c.text;
        // The check above does not stop the test, so this keeps a wrongly refused key from being
        // dereferenced.
        if (key) {
            EXPECT_EQ(key->name, c.name) << c.text;
            // An empty value in the table means that it is not compared, as in the row for
            // "telescop=RC 8". The comment is always compared, so there an empty text means that
            // no comment may be found.
            if (!c.value.empty()) {
                EXPECT_EQ(key->value, c.value) << c.text;
            }
            EXPECT_EQ(key->comment, c.comment) << c.text;
        }
        EXPECT_EQ(error, c.error) << c.text;
    }
    const std::pair<std::string, std::optional<double>> numbers[] = {
        {"800", 800},           {"-1.5", -1.5},        {"2e3", 2000},         {"M31", std::nullopt},
        {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1.2.3", std::nullopt},
    };
    // The key is built directly, without parse(), to test number() alone: it gives nothing for
    // text that is not wholly a finite decimal number. The extra parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    for (const auto& [value, number] : numbers) EXPECT_EQ((UserKey{"K", value}.number()), number) << value;
}

}  // namespace
}  // namespace vrs::cli
