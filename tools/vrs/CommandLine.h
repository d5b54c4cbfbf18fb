// The command line of vrs: its subcommands, their options and their help texts.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CaptureOptions.h"
#include "CoolOptions.h"
#include "VideoOptions.h"

namespace vrs::cli {

// Construct it, call parse() once, and read the accessors only if that returned nullopt.
class CommandLine {
  public:
    // `help` has no entry, as parse() answers it by itself.
    enum class Command { List, Info, Capture, Video, Cool, Version };

    CommandLine();
    // The options in app_ refer to members of this very object, so a copy would parse into the
    // original. Declaring these also keeps the compiler from adding moves.
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // nullopt: run command(). Otherwise the exit code to leave with, the help or the
    // usage error already written (help 0 to `out`, usage errors 2 to `err`).
    std::optional<int> parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

    // List before parsing and after a parse that returned an exit code.
    Command command() const { return command_; }
    const std::string& infoCamera() const { return infoCamera_; }
    bool json() const { return json_; }
    const CaptureOptions& capture() const { return capture_; }
    const VideoOptions& video() const { return video_; }
    const CoolOptions& cool() const { return cool_; }

    // "vrs 3.10.0 (SDK 3.10.0, API 20251226)"
    static std::string versionText();

  private:
    // The option pointers are null until addImageOptions sets them. The starting values below them
    // do not reach the settings, since settingsOf copies a value only when its option was given.
    struct ImageArgs {
        CLI::Option* format = nullptr;
        CLI::Option* bin = nullptr;
        CLI::Option* roi = nullptr;
        CLI::Option* gain = nullptr;
        CLI::Option* offset = nullptr;
        CLI::Option* exposure = nullptr;
        CLI::Option* mode = nullptr;
        std::string formatText;
        std::string modeText;
        std::string roiText;
        int binValue = 1;
        int gainValue = 0;
        int offsetValue = 0;
        double exposureValue = 0;
        bool clamp = false;
        bool overwrite = false;
        bool hardwareBin = false;
    };
    static void addImageOptions(CLI::App& sub, ImageArgs& args);
    static ImageSettings settingsOf(const ImageArgs& args);

    // Owns the subcommands and options; the raw pointers in this class only refer to them.
    CLI::App app_;
    CLI::App* list_;
    CLI::App* info_;
    CLI::App* captureCmd_;
    CLI::App* videoCmd_;
    CLI::App* coolCmd_;
    CLI::App* version_;
    CLI::App* help_;

    Command command_ = Command::List;
    std::string infoCamera_;
    bool json_ = false;
    CaptureOptions capture_;
    ImageArgs captureArgs_;
    // Raw --key texts, turned into capture_.keys by parse().
    std::vector<std::string> keyTexts_;
    CLI::Option* coolOption_ = nullptr;
    double coolValue_ = 0;
    VideoOptions video_;
    ImageArgs videoArgs_;
    CoolOptions cool_;
};

}  // namespace vrs::cli
