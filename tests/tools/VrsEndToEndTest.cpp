// vrs under vrs-virtual: what it writes over, how signals end it, the keys it writes,
// the ranges and causes it reports, SER video, JSON listings and vrs-virtual's models.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "CommandProcess.h"
#include "ToolTestSupport.h"

namespace vrs::cli {
namespace {

using test::FitsFile;
using test::fitsverifyReport;
using test::ScratchDir;

using test::Outcome;
using test::slurp;

// vrs-virtual CAMERAS -- vrs ARGS (or vrs-virtual CAMERAS ARGS), its stdout readable
// line by line while it runs, so that a test can act on what it has said.
class Process : public test::CommandProcess {
  public:
    // Hands a finished argv to the base class, which runs it with stderr going to errPath. With
    // vrsCommand false the program is vrs-virtual itself, so that its own options and errors can
    // be tested.
    Process(const std::vector<std::string>& cameras, const std::vector<std::string>& args,
            const std::string& errPath, bool vrsCommand = true)
        : CommandProcess(argvOf(cameras, args, vrsCommand), errPath) {}

  private:
    // Static because the constructor calls it while building the base, before this object has any
    // state of its own.
    static std::vector<std::string> argvOf(const std::vector<std::string>& cameras,
                                           const std::vector<std::string>& args, bool vrsCommand) {
        // Nothing is put between the two lists here, so a caller who wants a command run must pass
        // the separator too, as in {"--camera", "0x1234", "--", "true"}.
        if (!vrsCommand) {
            std::vector<std::string> argv = {VRS_VIRTUAL_BIN};
            argv.insert(argv.end(), cameras.begin(), cameras.end());
            argv.insert(argv.end(), args.begin(), args.end());
            return argv;
        }
        std::vector<std::string> command = {VRS_BIN};
        command.insert(command.end(), args.begin(), args.end());
        return test::onVirtualBus(cameras, command);
    }
};

// Gives each test two fresh directories and a way to run vrs to its end. Tests that must act while
// vrs is running create a Process themselves.
class VrsEndToEnd : public ::testing::Test {
  protected:
    // Blocks until the command has ended, so it suits only runs that end by themselves. The
    // Outcome carries the exit code, stdout and stderr that the tests compare.
    Outcome vrs(const std::vector<std::string>& cameras, const std::vector<std::string>& args) {
        Process run(cameras, args, logs_.file("err"));
        return run.wait();
    }
    // Returns the report as text and judges nothing; callers look for the summary line with its
    // counts of warnings and errors.
    std::string verify(const std::string& path) { return fitsverifyReport(FITSVERIFY_BIN, path); }

    // Kept apart from work_ so that stderr logs never show up in work_.names(), which tests
    // compare with the exact set of files they expect.
    ScratchDir logs_;
    ScratchDir work_;
};

// The same sensor family in mono and colour: the tests rely on the first having no Bayer pattern
// and on the second reporting RGGB.
const std::vector<std::string> kMono = {"--camera", "Merrow 455M PRO", "--no-noise"};
const std::vector<std::string> kColour = {"--camera", "Merrow 455C PRO", "--no-noise"};

// Arguments for a quick capture from camera 0: 10 ms and a 64 by 32 region, the size the tests
// later expect in the files. The extra options follow the defaults, so capture(p, {"--gain",
// "5000"}) ends in "--out p --gain 5000".
std::vector<std::string> capture(const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"capture", "0", "--exposure", "0.01", "--roi", "0,0,64,32", "--out", out};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// Uses lstat, not stat, so that a symbolic link put in the device's place would not pass for the
// device. A path that cannot be examined counts as no device.
bool isCharDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Runs vrs against names that are taken, unreachable or unsuitable. Every case asks for an hour's
// exposure, so a check that came too late would show as a hanging test rather than a wrong
// message.
TEST_F(VrsEndToEnd, EveryOutputNameIsCheckedBeforeTheExposureStarts) {
    // An hour's exposure: a check made after it would never be reached.
    const std::vector<std::string> hour = {"--exposure", "3600"};
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before vrs looks at it.
    std::ofstream(work_.file("old.fits")) << "old";
    // With --count 2 the preview s.png becomes a numbered series. Only its second name is taken,
    // so a check of the first name alone would miss the clash.
    std::ofstream(work_.file("s-0002.png")) << "old";
    std::ofstream(work_.file("old.ser")) << "old";
    ::mkdir(work_.file("folder").c_str(), 0755);
    // Exit code 2 goes with arguments that contradict each other, here one name for two outputs; 1
    // goes with names that the file system or the recording format rules out.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string line;
    } cases[] = {
        {{"capture", "0", "--exposure", "3600", "--out", work_.file("old.fits")},
         1,
         "vrs: " + work_.file("old.fits") + " exists; --overwrite replaces it\n"},
        {{"capture", "0", "--exposure", "3600", "--out", work_.file("missing/a.fits")},
         1,
         "vrs: cannot write in " + work_.file("missing") + ": No such file or directory\n"},
        {{"capture", "0", "--exposure", "3600", "--out", work_.file("folder")},
         1,
         "vrs: cannot write " + work_.file("folder") + ": Is a directory\n"},
        {{"capture", "0", "--exposure", "3600", "--count", "2", "--out", work_.file("s.fits"), "--preview",
          work_.file("s.png")},
         1,
         "vrs: " + work_.file("s-0002.png") + " exists; --overwrite replaces it\n"},
        {{"capture", "0", "--exposure", "3600", "--out", work_.file("same"), "--preview", work_.file("same")},
         2,
         "vrs: --out and --preview both name " + work_.file("same") + "\n"},
        {{"video", "0", "--seconds", "10", "--exposure", "3600", "--out", work_.file("old.ser")},
         1,
         "vrs: " + work_.file("old.ser") + " exists; --overwrite replaces it\n"},
        {{"video", "0", "--seconds", "10", "--exposure", "3600", "--out", "/dev/null"},
         1,
         "vrs: cannot record SER video to /dev/null: it needs a regular file, which it can seek\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = vrs(kMono, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.line;
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(r.out.empty()) << r.out;  // nothing was captured
    }
    // The directory must hold exactly what the test put there: a refused run leaves neither an
    // output nor a temporary file behind.
    EXPECT_EQ(work_.names(), (std::vector<std::string>{"folder", "old.fits", "old.ser", "s-0002.png"}));
    EXPECT_EQ(slurp(work_.file("old.fits")), "old");
}

// Replacing an output by renaming a new file over it would destroy a device node or a link. The
// test checks that the node or link survives and that the data reached what it stands for.
TEST_F(VrsEndToEnd, DevicesAreWrittenThroughAndLinksFollowedNeverReplaced) {
    Outcome r = vrs(kMono, capture("/dev/null"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(isCharDevice("/dev/null"));

    // Linux's /dev/full opens normally and fails writes with ENOSPC, so this reaches the error
    // path of the write itself and not that of the open.
    r = vrs(kMono, capture("/dev/full"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vrs: cannot write /dev/full: No space left on device\n");
    EXPECT_TRUE(isCharDevice("/dev/full"));

    // A link to a file that does not exist yet, and one to a file replaced by --overwrite.
    ASSERT_EQ(::symlink("new.fits", work_.file("to-new.fits").c_str()), 0);
    std::ofstream(work_.file("old.png")) << "old";
    // This link holds an absolute path, while the one above holds a bare name, which is resolved
    // against the link's own directory. Both forms have to lead to the right file.
    ASSERT_EQ(::symlink(work_.file("old.png").c_str(), work_.file("to-old.png").c_str()), 0);
    r = vrs(kMono,
            capture(work_.file("to-new.fits"), {"--preview", work_.file("to-old.png"), "--overwrite"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    for (const char* link : {"to-new.fits", "to-old.png"}) {
        // lstat describes the link itself; stat would follow it and report a regular file even if
        // the link were intact.
        ASSERT_EQ(::lstat(work_.file(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    // Opened by the target's name, not the link's, to show that the new file was created where the
    // link points.
    FitsFile f(work_.file("new.fits"));
    EXPECT_TRUE(f.ok());
    EXPECT_EQ(f.axes(), (std::vector<long>{64, 32}));
    EXPECT_TRUE(test::readPng(work_.file("old.png")).ok);
    // Two links and two targets, and no leftover from the replacement of old.png.
    EXPECT_EQ(work_.names(), (std::vector<std::string>{"new.fits", "old.png", "to-new.fits", "to-old.png"}));
}

// A shell reports a command killed by a signal as 128 plus its number, and vrs is held to the same
// values: SIGTERM is 15, giving 143, and SIGINT is 2, giving 130.
TEST_F(VrsEndToEnd, SignalsEndLongExposuresAtOnceWithTheShellsStatus) {
    const struct {
        std::vector<std::string> args;
        int signal;
        int exitCode;
        std::string line;
    } cases[] = {
        {{"capture", "0", "--exposure", "3600", "--roi", "0,0,64,32", "--out", work_.file("c.fits")},
         SIGTERM,
         143,
         "vrs: terminated\n"},
        {{"capture", "0", "--exposure", "3600", "--roi", "0,0,64,32", "--out", work_.file("c.fits")},
         SIGINT,
         130,
         "vrs: interrupted\n"},
        {{"video", "0", "--exposure", "3600", "--seconds", "7200", "--roi", "0,0,64,32"},
         SIGTERM,
         143,
         "vrs: terminated\n"},
        {{"video", "0", "--exposure", "3600", "--seconds", "7200", "--roi", "0,0,64,32", "--out",
          work_.file("v.ser")},
         SIGINT,
         130,
         "vrs: interrupted\n"},
        {{"cool", "0", "--target", "-10"}, SIGTERM, 143, "vrs: terminated\n"},
    };
    for (const auto& c : cases) {
        Process run(kMono, c.args, logs_.file("err"));
        // Its first line comes once the camera is set up and the signal handled.
        const std::string first = run.line();
        // An empty line would mean that vrs said nothing before its output ended, and a signal
        // sent then would prove nothing about the exposure.
        ASSERT_FALSE(first.empty()) << c.line;
        run.signal(c.signal);
        const Outcome r = run.wait();
        EXPECT_EQ(r.exitCode, c.exitCode) << first;
        EXPECT_EQ(r.err, c.line) << first;
    }
    // No partial FITS; the interrupted video keeps its (empty) recording, complete.
    EXPECT_EQ(work_.names(), std::vector<std::string>{"v.ser"});
    // A SER header is 178 bytes long. A file of exactly that size therefore has a whole header, no
    // frames and no timestamps.
    const std::string ser = slurp(work_.file("v.ser"));
    ASSERT_EQ(ser.size(), 178u);
    EXPECT_EQ(ser.substr(0, 14), "LUCAM-RECORDER");
}

// Stops vrs in the middle of a write by letting a pipe fill up, sends SIGTERM, then drains the
// pipe and checks that the whole file came through before vrs ended with the signal's status.
TEST_F(VrsEndToEnd, ASignalDuringAFileWriteIsAnsweredOnceTheFileIsComplete) {
    // A pipe the test drains itself: vrs cannot finish writing before the test lets it.
    const std::string fifo = work_.file("pipe.fits");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The order of the two opens matters. A non-blocking open for reading succeeds without a
    // writer, but one for writing fails with ENXIO unless a reader exists. The reader's flags are
    // cleared afterwards, so that its reads wait for data.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Held until vrs writes, so that the reader sees no end of file before.
    int keeper = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(keeper, 0);
    ::fcntl(reader, F_SETFL, 0);

    // 512 x 256 RAW16 is four times what a pipe holds.
    Process run(kMono, {"capture", "0", "--exposure", "0.01", "--roi", "0,0,512,256", "--out", fifo},
                logs_.file("err"));
    // Room for the one byte that the first read takes. It stays at the front of the string, and
    // the loop below appends the rest, so bytes ends up as the complete file.
    std::string bytes(1, '\0');
    // Blocks until vrs has written something. Only then may the keeper be closed: from there on
    // vrs holds the write end, and its close is what gives the reader the end of file.
    ASSERT_EQ(::read(reader, bytes.data(), 1), 1);  // vrs is writing the file
    ::close(keeper);
    // Straight to vrs: vrs-virtual's forwarding could come after the write has ended.
    const pid_t vrs = run.command();
    // kill treats 0 and negative numbers as process groups, so an invalid pid must end the test
    // before the signal is sent.
    ASSERT_GT(vrs, 0);
    ASSERT_EQ(::kill(vrs, SIGTERM), 0);
    char buffer[65536];
    // Signed, because read returns -1 on an error. The loop stops on that as well as on 0, the end
    // of file.
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
    ::close(reader);
    // Waiting comes after the draining; the other way round, vrs would still be blocked on the
    // full pipe and neither side would move.
    const Outcome r = run.wait();
    EXPECT_EQ(r.exitCode, 143);
    EXPECT_EQ(r.err, "vrs: terminated\n");
    // The success message shows that the write was finished and reported, even though the exit
    // status is that of the signal.
    EXPECT_NE(r.out.find("wrote " + fifo), std::string::npos) << r.out;

    // A pipe's data can be read only once, so the collected bytes go into a regular file for
    // FitsFile to open.
    std::ofstream(work_.file("copy.fits"), std::ios::binary) << bytes;
    FitsFile f(work_.file("copy.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.axes(), (std::vector<long>{512, 256}));
    // FITS files are padded to whole blocks of 2880 bytes, so a remainder would mean that the end
    // was cut off.
    EXPECT_EQ(bytes.size() % 2880, 0u);
    // The pixels alone take 512 x 256 x 2 = 262,144 bytes, so a file that lost part of them would
    // be too short.
    EXPECT_GE(bytes.size(), 512u * 256u * 2u);
}

TEST_F(VrsEndToEnd, CoolingShowsTemperatureAndPowerAndReachesTheHeader) {
    // A copy of the mono camera with its thermal model speeded up, so that the cooler's response
    // shows without a long wait.
    std::vector<std::string> fast = kMono;
    fast.insert(fast.end(), {"--thermal-speed", "100"});
    {
        Process run(fast, {"cool", "0", "--target", "-10"}, logs_.file("err"));
        ASSERT_EQ(run.line(), "cooling camera 0 (Merrow 455M PRO) to -10 C; Ctrl-C ends");
        // Lines until the regulation has turned the cooler on.
        const std::regex status(R"(\s*\d+ s  temperature\s+(-?\d+\.\d) C  power\s+(\d+) %  target -10 C)");
        // An smatch refers to positions in the string it matched and does not copy the text. Hence
        // line lives outside the loop and is not changed until the power has been read from m.
        std::smatch m;
        std::string line;
        int power = 0;
        while (power == 0) {
            line = run.line();
            // Also what ends the loop if the output dries up: an empty line does not match the
            // pattern and fails the test.
            ASSERT_TRUE(std::regex_match(line, m, status)) << line;
            // Group 2 is the power in percent; group 1, the temperature, is matched for its form
            // only.
            power = std::stoi(m[2]);
        }
        run.signal(SIGINT);
        const Outcome r = run.wait();
        EXPECT_EQ(r.exitCode, 130);
    }
    // While capturing, the set point and the temperature at the start go in the header.
    const Outcome r = vrs(fast, capture(work_.file("c.fits"), {"--cool", "-10"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FitsFile f(work_.file("c.fits"));
    // The key's value is optional, and an absent one never equals -10, so this checks presence and
    // value together.
    EXPECT_EQ(f.number("SET-TEMP"), -10);
    // Asks only whether the key is there. The temperature at the start depends on how far cooling
    // has got, so no value is expected.
    EXPECT_TRUE(f.number("CCD-TEMP"));
}

// Takes a colour flat in 8 bits with two keys of the user's own, checks the header key by key,
// then lets fitsverify judge the file as a whole.
TEST_F(VrsEndToEnd, FitsCarriesTheKeysCaptureProgramsExpectAndVerifiesClean) {
    const Outcome r =
        vrs(kColour, capture(work_.file("f.fits"), {"--frame", "flat", "--key", "OBJECT=M 31", "--key",
                                                    "FOCALLEN=800", "--format", "raw8"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FitsFile f(work_.file("f.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f.text("DATE"));
    // rfind with position 0 can match only at the very start, so this is a test for a prefix; the
    // version after it is left open.
    EXPECT_EQ(f.text("SWCREATE")->rfind("vrs ", 0), 0u);
    EXPECT_EQ(f.text("IMAGETYP"), "Flat Field");
    // A missing key is read as 0 and so fails the comparison, just as a gain of zero would.
    EXPECT_GT(f.number("EGAIN").value_or(0), 0);
    EXPECT_EQ(f.number("PIXSIZE1"), f.number("XPIXSZ"));
    EXPECT_EQ(f.number("PIXSIZE2"), f.number("YPIXSZ"));
    EXPECT_EQ(f.text("ROWORDER"), "TOP-DOWN");
    EXPECT_EQ(f.text("BAYERPAT"), "RGGB");
    EXPECT_EQ(f.number("XBAYROFF"), 0);
    EXPECT_EQ(f.number("YBAYROFF"), 0);
    EXPECT_TRUE(f.number("CCD-TEMP"));
    EXPECT_FALSE(f.number("SET-TEMP"));  // the cooler is off
    // The blank inside the value given to --key must survive; FOCALLEN below shows that a numeric
    // value can be read back as a number.
    EXPECT_EQ(f.text("OBJECT"), "M 31");
    EXPECT_EQ(f.number("FOCALLEN"), 800);
    const std::string report = verify(work_.file("f.fits"));
    EXPECT_NE(report.find("Verification found 0 warning(s) and 0 error(s)."), std::string::npos) << report;
}

// Checks the whole of stderr, so the wording, the units and the range are all fixed by these
// cases. The runs that succeed are there to show that only a clamped value draws a warning.
TEST_F(VrsEndToEnd, ValuesOutsideTheCamerasRangeAreRefusedOrClampedWithTheRange) {
    const std::vector<std::string> two = {"--camera", "Merrow 455M PRO", "--camera", "Merrow 455M PRO"};
    // Numbers are echoed with thousands separators: --gain 5000 comes back as 5,000 and the
    // exposure limit as 7,200 s. An empty err means that the run must be silent.
    const struct {
        std::vector<std::string> cameras;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {kMono, capture(work_.file("g.fits"), {"--gain", "5000"}), 1,
         "vrs: --gain 5,000 is outside the camera's range, 0 to 550 (--clamp uses the nearest)\n"},
        {kMono,
         {"capture", "0", "--exposure", "100000", "--out", work_.file("e.fits")},
         1,
         "vrs: --exposure 100,000 s is outside the camera's range, 0.00001 to 7,200 s (--clamp uses the "
         "nearest)\n"},
        {kMono,
         {"cool", "0", "--target", "-100"},
         1,
         "vrs: --target -100 C is outside the camera's range, -50 to 30 C (--clamp uses the nearest)\n"},
        {two, {"info", "5"}, 1, "vrs: camera 5 not found: 2 cameras listed\n"},
        {{"--camera", "Brel-M"}, {"cool", "0", "--target", "0"}, 1, "vrs: camera 0 (Brel-M) has no cooler\n"},
        // Once refused for want of its sensor driver, now initialised like any other.
        {{"--camera", "Nuvalo-C PRO"}, {"info", "0"}, 0, ""},
        {kMono, capture(work_.file("c.fits"), {"--gain", "5000", "--clamp"}), 0,
         "vrs: warning: --gain 5,000 is outside the camera's range, 0 to 550: using 550\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = vrs(c.cameras, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // Of the three captures only the clamped one may leave a file; the refused ones, e.fits and
    // g.fits, must not appear.
    EXPECT_EQ(work_.names(), std::vector<std::string>{"c.fits"});
    FitsFile f(work_.file("c.fits"));
    // The header records the gain that was used, 550, not the 5000 that was asked for.
    EXPECT_EQ(f.number("GAIN"), 550);
}

// Every model of the sensor classes with a register hold takes a picture through the tool.
class VrsEveryHoldSensorModel : public VrsEndToEnd, public ::testing::WithParamInterface<const char*> {};

// Needs no more than a good exit and a FITS file of the requested 64 by 32 size; pixel values are
// not examined.
TEST_P(VrsEveryHoldSensorModel, Captures) {
    const Outcome r = vrs({"--camera", GetParam(), "--no-noise"}, capture(work_.file("m.fits")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FitsFile f(work_.file("m.fits"));
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.number("NAXIS1"), 64);
    EXPECT_EQ(f.number("NAXIS2"), 32);
}

// One test for each model name below. GoogleTest requires the generated names to be unique, so two
// models that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Models, VrsEveryHoldSensorModel,
                         ::testing::Values("Dorvan-C", "Dorvan-M", "Jurra-C", "Jurra-M", "uLIX178M",
                                           "Kalmi-C", "Hestor-C", "Hestor-M", "Lusk-M", "Tevrin-C PRO",
                                           "Tevrin-M PRO", "Hestor 428M MAX", "Hestor 428M MAX PRO",
                                           "Hestor-M MINI", "Hestor-M MAX", "Hestor-M MAX PRO", "Brel-M",
                                           "Brel-C", "Brel-M II", "Kalmi 462M", "uLIX462C", "Dorvan-C II",
                                           "uLIX464C", "VRS568M", "Fennic-C", "Fennic-M", "Lusk 585M",
                                           "Fennic-C PRO", "Fennic-M PRO", "Brel-C II", "Brel 662M",
                                           "Dorvan 664C", "Dorvan 678C", "Dorvan 678M"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "Brel-M II" becomes "Brel_M_II".
                             std::string n;
                             for (const char* p = info.param; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST_F(VrsEndToEnd, ARegionTheCameraMovedOrAlignedIsReported) {
    const Outcome r = vrs(
        kMono, {"capture", "0", "--exposure", "0.01", "--roi", "1,1,63,31", "--out", work_.file("r.fits")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the beginning of the warning is fixed. The region that the camera settled on follows it
    // and is left open.
    EXPECT_EQ(r.err.rfind("vrs: warning: the region 1,1,63,31 became ", 0), 0u) << r.err;

    // The counterpart: a region the camera can take as it is must give no warning at all.
    const Outcome exact = vrs(kMono, capture(work_.file("x.fits")));
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
}

// Reads the start times back from the headers of the numbered files and checks that no frame began
// earlier than its place in the series allows.
TEST_F(VrsEndToEnd, CountAndIntervalSpaceTheExposureStarts) {
    const Outcome r = vrs(kMono, capture(work_.file("s.fits"), {"--count", "3", "--interval", "0.3"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("capturing 3 frames of 64x32 RAW16", 0), 0u) << r.out;
    std::vector<double> starts;
    for (const char* name : {"s-0001.fits", "s-0002.fits", "s-0003.fits"}) {
        FitsFile f(work_.file(name));
        // DATE-OBS has the form yyyy-mm-ddThh:mm:ss.sss, so the hour is at position 11, the minute
        // at 14 and the seconds at 17. A time of 12:34:56.789 gives 45,296.789 seconds.
        const auto date = f.text("DATE-OBS");
        ASSERT_TRUE(date) << name;
        // Seconds within the day are enough: the run is far shorter than one.
        starts.push_back(std::stod(date->substr(11, 2)) * 3600 + std::stod(date->substr(14, 2)) * 60 +
                         std::stod(date->substr(17)));
    }
    // Counted from the first start; DATE-OBS keeps whole milliseconds. A slow
    // machine only widens the gaps.
    for (size_t i = 1; i < starts.size(); ++i) {
        double since = starts[i] - starts[0];
        // A run across midnight gives a negative difference: from 86,399.9 to 0.2 is -86,399.7,
        // and adding a day makes it 0.3.
        if (since < 0) since += 86400;
        // Only a lower bound, 0.298 s for the second frame and 0.598 s for the third. The 2 ms
        // allow for both times being cut to milliseconds.
        EXPECT_GE(since, 0.3 * double(i) - 0.002) << i;
    }
}

// The trigger input of a model that has one, wired to vrs-virtual's trigger source:
// each exposure vrs starts waits, armed, for a pulse, and vrs says that it waits.
// With pulses every 0.2 s each frame is begun by one; with none due, vrs waits until
// it is interrupted.
TEST_F(VrsEndToEnd, CaptureInTriggerModeWaitsForTheTriggerInput) {
    const std::vector<std::string> pulsed = {"--camera", "uLIX178M", "--no-noise", "--trigger-every", "0.2"};
    const Outcome r = vrs(pulsed, capture(work_.file("t.fits"), {"--trigger", "--count", "2"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"t-0001.fits", "t-0002.fits"}) {
        const std::string report = verify(work_.file(name));
        EXPECT_NE(report.find("Verification found 0 warning(s) and 0 error(s)."), std::string::npos)
            << name << ": " << report;
    }
    // In a series the message numbers the frame; the single capture further down gets the same
    // message without a number.
    EXPECT_NE(r.err.find("vrs: camera 0: frame 1/2 waiting for the trigger"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vrs: camera 0: frame 2/2 waiting for the trigger"), std::string::npos) << r.err;
    // Both frames were begun by a pulse: a camera with no trigger source would
    // have begun them at their release.
    EXPECT_NE(r.err.find("vrs-virtual: trigger: camera VS178B000001 began 2 exposures;"), std::string::npos)
        << r.err;

    // The longest period that vrs-virtual accepts, a full day, so no pulse falls due while the
    // test runs.
    const std::vector<std::string> unpulsed = {"--camera", "uLIX178M", "--no-noise", "--trigger-every", "86400"};
    Process run(unpulsed, capture(work_.file("u.fits"), {"--trigger"}), logs_.file("err"));
    // The first line announces the capture and the second the exposure's start. Both are read, in
    // this order, so that the signal arrives while vrs is waiting.
    ASSERT_EQ(run.line().rfind("capturing 1 frame", 0), 0u);
    ASSERT_FALSE(run.line().empty()) << "the exposure's start";  // after the waiting message
    run.signal(SIGINT);
    const Outcome stopped = run.wait();
    EXPECT_EQ(stopped.exitCode, 130);
    EXPECT_NE(stopped.err.find("vrs: camera 0: waiting for the trigger"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("vrs: interrupted\n"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("began 0 exposures; 0 pulses found nothing armed"), std::string::npos)
        << stopped.err;
    // An exposure that was never triggered must leave no file.
    EXPECT_FALSE(std::filesystem::exists(work_.file("u.fits")));
}

TEST_F(VrsEndToEnd, ATriggerPeriodOutsideItsRangeIsRefused) {
    // Values beyond both ends of the range, and text that is no plain number. nan needs its own
    // case because its comparisons with the limits are all false, so a test for "too small or too
    // large" would let it through.
    for (const char* period : {"0", "0.001", "-1", "86401", "nan", "1s", ""}) {
        // If the period were accepted, the command true would run and exit with 0, so the 2 below
        // can only come from the refusal.
        Process run({"--trigger-every", period, "--", "true"}, {}, logs_.file("err"), false);
        const Outcome r = run.wait();
        EXPECT_EQ(r.exitCode, 2) << period;
        EXPECT_NE(r.err.find(std::string("a trigger period is a number of seconds from 0.01 to 86400, not \"") +
                             period + "\""),
                  std::string::npos)
            << r.err;
    }
}

// Reads four bytes, lowest first, starting from the highest: 40 00 00 00 in hex gives 64. The cast
// to uint8_t keeps bytes above 127 from being sign-extended. The caller must make sure that at + 4
// lies within the string.
int32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return int32_t(v);
}

// The same for eight bytes, used for SER times. The size checks in the test come first, since
// indexing here is unchecked.
int64_t le64(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return int64_t(v);
}

// Records a second of video twice, clean in 16-bit mono and with damaged frames in 8-bit colour.
// The frame count that vrs prints is then used to work out where everything in the file must be.
TEST_F(VrsEndToEnd, SerVideoHoldsHeaderFramesAndTimestamps) {
    std::vector<std::string> faulty = kColour;
    faulty.insert(faulty.end(), {"--fault", "short-frame:3"});
    const struct {
        std::vector<std::string> cameras;
        std::vector<std::string> extra;
        int colourId;
        int depth;
        bool drops;
    } cases[] = {
        {kMono, {}, 0, 16, false},
        {faulty, {"--format", "raw8"}, 8, 8, true},
    };
    for (const auto& c : cases) {
        // Both cases record to the same v.ser, hence --overwrite.
        std::vector<std::string> args = {"video",      "0",     "--seconds", "1",     "--exposure",
                                         "0.001",      "--roi", "0,0,64,32", "--out", work_.file("v.ser"),
                                         "--overwrite"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome r = vrs(c.cameras, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const size_t at = r.out.find("wrote " + work_.file("v.ser") + " (");
        ASSERT_NE(at, std::string::npos) << r.out;
        // Skips "wrote " and " (", 6 + 2 = 8 characters, and the path between them, to reach the
        // frame count; stol stops at the first character that is no digit.
        const long frames = std::stol(r.out.substr(at + 8 + work_.file("v.ser").size()));
        EXPECT_NE(r.out.find(std::to_string(frames) + " frames in "), std::string::npos) << r.out;
        const size_t dropped = r.out.find("dropped frames: ");
        ASSERT_NE(dropped, std::string::npos);
        // A reader the busy machine stalls may lose frames to a full ring, and those
        // count too, so only the damaged run's drops are asserted.
        if (c.drops) {
            // 16 is the length of "dropped frames: ", so the number starts right behind it.
            EXPECT_GT(std::stol(r.out.substr(dropped + 16)), 0) << r.out;
        }
        ASSERT_GT(frames, 0);

        const std::string ser = slurp(work_.file("v.ser"));
        // Guards the fixed offsets below, the last of which is the eight-byte UTC start at 170,
        // ending exactly at 178.
        ASSERT_GE(ser.size(), 178u);
        EXPECT_EQ(ser.substr(0, 14), "LUCAM-RECORDER");
        // In SER, colour ID 0 is mono and 8 is an RGGB Bayer mosaic.
        EXPECT_EQ(le32(ser, 18), c.colourId);
        EXPECT_EQ(le32(ser, 22), 1);  // little-endian samples
        EXPECT_EQ(le32(ser, 26), 64);
        EXPECT_EQ(le32(ser, 30), 32);
        EXPECT_EQ(le32(ser, 34), c.depth);
        EXPECT_EQ(le32(ser, 38), frames);
        // Compares the 15 characters of the camera's name and leaves the padding of the field
        // alone.
        EXPECT_EQ(ser.substr(82, 15), "Merrow 455" + std::string(c.colourId ? "C" : "M") + " PRO");
        // 4,096 bytes for a 16-bit frame and 2,048 for an 8-bit one.
        const size_t frameBytes = 64 * 32 * size_t(c.depth / 8);
        // Header, frames, then one eight-byte time for each frame, with nothing else. Ten 16-bit
        // frames would make 178 + 40,960 + 80 = 41,218 bytes.
        ASSERT_EQ(ser.size(), 178 + size_t(frames) * frameBytes + 8 * size_t(frames));
        const int64_t utcStart = le64(ser, 170);
        // Starting from the header's time means that the first frame may not be earlier than the
        // recording; after that no time may go backwards, though equal ones pass.
        int64_t previous = utcStart;
        for (long i = 0; i < frames; ++i) {
            const int64_t t = le64(ser, 178 + size_t(frames) * frameBytes + 8 * size_t(i));
            EXPECT_GE(t, previous) << i;
            previous = t;
        }
        // Ticks of 100 ns since year 1: the recording is within an hour of its start.
        EXPECT_LT(previous - utcStart, 36000000000LL);
        EXPECT_GT(utcStart, 630000000000000000LL);  // after the year 1997
    }
}

TEST_F(VrsEndToEnd, ListAndInfoSpeakJsonForScripts) {
    const Outcome list =
        vrs({"--camera", "Merrow 455M PRO", "--serial", "SCOPE1", "--camera", "Merrow 455C PRO"},
            {"list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.rfind("{\"count\":2,\"cameras\":[{", 0), 0u) << list.out;
    // The last camera, the list and the outer object are closed and a newline follows, so the JSON
    // is not cut off and nothing is printed after it.
    EXPECT_EQ(list.out.substr(list.out.size() - 4), "}]}\n") << list.out;
    // Each member is looked for anywhere in the text, so their order is free. The mono camera has
    // a null Bayer pattern where the colour one has "RGGB".
    for (const char* member :
         {"\"model\":\"Merrow 455M PRO\"", "\"serial\":\"SCOPE1\"", "\"model\":\"Merrow 455C PRO\"",
          "\"bayerPattern\":\"RGGB\"", "\"bayerPattern\":null", "\"formats\":[\"RAW8\",\"RAW16\"]",
          "\"pixelSizeUm\":3.76", "\"usb3\":true"})
        EXPECT_NE(list.out.find(member), std::string::npos) << member << " in " << list.out;

    const Outcome info = vrs(kMono, {"info", "0", "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out.rfind("{\"id\":0,\"model\":\"Merrow 455M PRO\"", 0), 0u) << info.out;
    for (const char* member : {"\"controls\":[{\"id\":0,\"name\":\"Exposure\"", "\"name\":\"Gain\"",
                               "\"type\":\"double\"", "\"presets\":{\"highestDynamicRange\":{\"gain\":"})
        EXPECT_NE(info.out.find(member), std::string::npos) << member << " in " << info.out;
}

TEST_F(VrsEndToEnd, TheVirtualBusListsItsModelsAndRefusesOthers) {
    // The last argument, false, runs vrs-virtual alone: the list comes from it and no vrs is
    // involved.
    Process models({"--list-models"}, {}, logs_.file("err"), false);
    const Outcome listed = models.wait();
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("0x4555  Merrow 455M PRO\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("0x5854  Fennic-C PRO\n"), std::string::npos) << listed.out;

    // 4660 is 0x1234 in decimal, so an ID that is not offered is refused in either notation, as is
    // a name that nobody has.
    for (const char* unknown : {"0x1234", "4660", "Merrow 999"}) {
        Process run({"--camera", unknown, "--", "true"}, {}, logs_.file("err"), false);
        const Outcome r = run.wait();
        EXPECT_EQ(r.exitCode, 2) << unknown;
        EXPECT_NE(r.err.find(std::string("unknown camera model \"") + unknown + "\""), std::string::npos)
            << r.err;
    }
}

}  // namespace
}  // namespace vrs::cli

namespace vrs::cli {
namespace {

// The same lack of access is an error for info, which needs the camera, but not for list, which
// still exits with 0 and gives the cause in the camera's entry.
TEST_F(VrsEndToEnd, ACameraThisUserMayNotOpenIsListedAsSuchAndItsCauseNamed) {
    const std::vector<std::string> denied = {"--camera", "Merrow 455M PRO", "--no-access"};
    // Held in one place because info and list must give the very same explanation.
    const std::string cause =
        "another program has it open, or no udev rule lets this user in (60-varenstar.rules gives it to the "
        "seated user)";
    const Outcome info = vrs(denied, {"info", "0"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_EQ(info.err, "vrs: no access to camera 0 (Merrow 455M PRO): " + cause + "\n");

    const Outcome list = vrs(denied, {"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("Merrow 455M PRO  path a0a0:4555:"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("cannot be opened: " + cause + "\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("USB2"), std::string::npos) << list.out;  // no speed it cannot know

    const Outcome json = vrs(denied, {"list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The speed is null, not false: unknown must stay distinct from a camera that is known not to
    // be on USB 3.
    EXPECT_NE(json.out.find("\"openable\":false,\"usb3\":null"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace vrs::cli

namespace vrs::cli {
namespace {

// Every model vrs-virtual offers is listed by vrs under the same product ID and
// name, sixteen cameras (the most the SDK lists) at a time.
TEST_F(VrsEndToEnd, EveryModelTheVirtualBusOffersIsListedByVrsUnderItsName) {
    Process models({"--list-models"}, {}, logs_.file("err"), false);
    const Outcome listed = models.wait();
    ASSERT_EQ(listed.exitCode, 0);
    std::vector<std::pair<unsigned, std::string>> offered;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        // A line is a six-character ID, two blanks and the name, so anything of eight characters
        // or fewer has no name, and substr(8) would have nothing to give.
        ASSERT_GT(line.size(), 8u) << line;
        // "0x4555  Merrow 455M PRO" becomes the pair 17749 and "Merrow 455M PRO"; a decimal ID is
        // also what vrs prints in its JSON.
        offered.emplace_back(std::stoul(line.substr(0, 6), nullptr, 16), line.substr(8));
    }
    // Without this an empty or shortened list would let the loop below pass with little or nothing
    // compared. The number has to change when a model is added or removed.
    ASSERT_EQ(offered.size(), 48u);

    // The lazy .*? stops at the first productId after a model, which keeps a name from being
    // paired with the ID of a later camera. It relies on model coming before productId.
    const std::regex camera("\"model\":\"([^\"]*)\".*?\"productId\":([0-9]+)");
    // Three rounds of sixteen for the 48 models; the min below also copes with a last round that
    // is not full.
    for (size_t first = 0; first < offered.size(); first += 16) {
        std::vector<std::string> cameras;
        std::vector<std::pair<unsigned, std::string>> want;
        for (size_t i = first; i < std::min(first + 16, offered.size()); ++i) {
            // Holds "0x", four hex digits and the terminating zero, seven bytes in all.
            char id[8];
            std::snprintf(id, sizeof id, "0x%04x", offered[i].first);
            cameras.insert(cameras.end(), {"--camera", id});
            want.push_back(offered[i]);
        }
        const Outcome list = vrs(cameras, {"list", "--json"});
        ASSERT_EQ(list.exitCode, 0) << list.err;
        std::vector<std::pair<unsigned, std::string>> got;
        for (std::sregex_iterator m(list.out.begin(), list.out.end(), camera), end; m != end; ++m)
            got.emplace_back(unsigned(std::stoul((*m)[2])), (*m)[1]);
        // Both sides are sorted because the order in which cameras are listed is not what is
        // tested. Whole vectors are compared, so a missing, extra or doubled camera still shows.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << list.out;
    }
}

}  // namespace
}  // namespace vrs::cli
