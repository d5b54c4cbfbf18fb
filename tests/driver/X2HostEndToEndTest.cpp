// x2-host end to end: the real program loads the plug-in library by dlopen, under
// vrs-virtual, and its files are read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ToolTestSupport.h"

namespace vrs::host {
namespace {

using cli::test::FitsFile;
using cli::test::ScratchDir;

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

const std::vector<std::string> kColour = {"--camera", "Merrow 455C PRO", "--no-noise"};

class X2HostEndToEnd : public ::testing::Test {
  protected:
    // `cameras` are vrs-virtual's options; none: x2-host runs on its own.
    Outcome run(const std::vector<std::string>& cameras, const std::string& program,
                const std::vector<std::string>& args) {
        std::string cmd;
        if (!cameras.empty()) {
            cmd = quoted(VRS_VIRTUAL_BIN);
            for (const auto& c : cameras) cmd.append(" ").append(quoted(c));
            cmd += " -- ";
        }
        cmd += quoted(program);
        for (const auto& a : args) cmd.append(" ").append(quoted(a));
        const std::string outPath = logs_.file("out"), errPath = logs_.file("err");
        cmd.append(" >").append(quoted(outPath)).append(" 2>").append(quoted(errPath)).append(" </dev/null");
        const int status = std::system(cmd.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(outPath);
        r.err = slurp(errPath);
        return r;
    }
    Outcome host(const std::vector<std::string>& cameras, std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings()});
        return run(cameras, X2HOST_BIN, args);
    }
    std::string settings() const { return work_.file("x2-host.ini"); }

    ScratchDir logs_;
    ScratchDir work_;
};

TEST_F(X2HostEndToEnd, EverySubcommandHasHelp) {
    for (const char* sub : {"list", "select", "link", "settings", "expose", "temperature", "fan", "guide"}) {
        const Outcome r = run({}, X2HOST_BIN, {sub, "--help"});
        EXPECT_EQ(r.exitCode, 0) << sub << ": " << r.err;
        EXPECT_NE(r.out.find(sub), std::string::npos) << r.out;
    }
    const Outcome top = run({}, X2HOST_BIN, {"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("expose"), std::string::npos) << top.out;
}

// The exposure through the plug-in equals the SDK's own capture with the same
// gain, offset, bin and subframe, and the file carries the driver's keys.
TEST_F(X2HostEndToEnd, ExposeWritesTheSdksPixelsWithTheDriversKeys) {
    const std::string x2 = work_.file("x2.fits"), sdk = work_.file("sdk.fits");
    const Outcome r = run(kColour, "sh",
                          {"-c", quoted(X2HOST_BIN) + " --settings " + quoted(settings()) +
                                     " expose --exposure 0.01 --bin 2 --roi 16,8,128,64 --out " + quoted(x2) +
                                     " && " + quoted(VRS_BIN) +
                                     " capture 0 --exposure 0.01 --bin 2 --roi 16,8,128,64 --format raw16"
                                     " --gain 125 --offset 25 --out " +
                                     quoted(sdk)});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    FitsFile f(x2);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.bitpix(), SHORT_IMG);
    EXPECT_EQ(f.axes(), (std::vector<long>{128, 64}));
    EXPECT_EQ(f.number("GAIN"), 125) << "the high-conversion-gain preset, taken at a first link";
    EXPECT_EQ(f.number("BLACK-OFFSET"), 25);
    for (const char* key : {"R-WB", "G-WB", "B-WB"}) EXPECT_TRUE(f.number(key)) << key;
    for (const char* key : {"DEBAYER", "BAYERPAT"}) EXPECT_TRUE(f.text(key)) << key;
    EXPECT_EQ(f.text("FLIP"), "None");
    EXPECT_EQ(f.text("SENSOR_MODE"), "Low Noise");
    EXPECT_EQ(f.number("XBINNING"), 2);
    EXPECT_EQ(f.number("XORGSUBF"), 16);
    EXPECT_EQ(f.text("INSTRUME"), "Merrow 455C PRO");

    FitsFile reference(sdk);
    ASSERT_TRUE(reference.ok());
    const std::vector<long> ours = f.pixels(128 * 64), theirs = reference.pixels(128 * 64);
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(*std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
}

TEST_F(X2HostEndToEnd, SettingsWrittenOnOkComeBackOnTheNextLink) {
    const Outcome ok = host(kColour, {"settings", "--set", "Gain=210", "--set", "Offset=40", "--ok"});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    const std::string ini = slurp(settings());
    EXPECT_NE(ini.find("Gain=210"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Offset=40"), std::string::npos) << ini;

    const Outcome linked = host(kColour, {"link"});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_NE(linked.out.find("User value (210)"), std::string::npos) << linked.out;
    EXPECT_NE(linked.out.find("Merrow 455C PRO ("), std::string::npos) << linked.out;
}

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
    const std::vector<std::string> two = {"--camera", "Merrow 455C PRO", "--serial", "SCOPE1",
                                          "--camera", "Merrow 455M PRO", "--serial", "SCOPE2"};
    const Outcome listed = host(two, {"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Merrow 455C PRO [SCOPE1]"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Merrow 455M PRO [SCOPE2]"), std::string::npos) << listed.out;

    const Outcome chosen = host(two, {"select", "SCOPE2"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    const Outcome linked = host(two, {"link"});
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_NE(linked.out.find("Merrow 455M PRO (SCOPE2)"), std::string::npos) << linked.out;

    const Outcome missing = host(two, {"select", "NOSUCH"});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(X2HostEndToEnd, TemperatureFanAndGuidingCommands) {
    const Outcome t = host(kColour, {"temperature", "--cooler", "on", "--setpoint", "-10"});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_NE(t.out.find("cooler on"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("set point -10.0 C"), std::string::npos) << t.out;
    const Outcome fan = host(kColour, {"fan", "on"});
    EXPECT_EQ(fan.exitCode, 0) << fan.err;
    const Outcome guide = host(kColour, {"guide", "east", "20"});
    EXPECT_EQ(guide.exitCode, 1) << "a Merrow 455 has no ST4 port";
    EXPECT_NE(guide.err.find("CCActivateRelays: result 228"), std::string::npos) << guide.err;
}

TEST_F(X2HostEndToEnd, APlugInThatCannotBeLoadedIsOneLine) {
    const Outcome r = run({}, X2HOST_BIN, {"--plugin", work_.file("none.so"), "link"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("none.so"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vrs::host
