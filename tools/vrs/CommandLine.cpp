#include "CommandLine.h"

#include "CameraSelector.h"
#include "Roi.h"
#include "Status.h"

namespace vrs::cli {

namespace {

const char* kCameraHelp = "camera identifier (0-15, as `vrs list` shows) or serial number";

const CLI::Validator kRoi(
    [](std::string& text) {
        std::string error;
        return Roi::parse(text, error) ? std::string() : error;
    },
    "X,Y,W,H", "ROI");

const CLI::Validator kFormat(
    [](std::string& text) {
        return ImageSettings::parseFormat(text)
                   ? std::string()
                   : "unknown format '" + text + "' (raw8, raw16, rgb24 or mono8)";
    },
    "raw8|raw16|rgb24|mono8", "FORMAT");

}  // namespace

CommandLine::CommandLine() : app_("vrs: list, examine and capture with Varenstar cameras", "vrs") {
    app_.require_subcommand(1);
    app_.footer(
        "Run `vrs COMMAND --help` for the options of a command.\n"
        "Run it under vrs-virtual to meet virtual cameras:\n"
        "  vrs-virtual --camera \"Fennic-C PRO\" --camera \"Fennic-C PRO\" -- vrs list");
    app_.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "vrs: " + std::string(e.what()) + "\nRun with --help for more information.\n";
    });

    list_ = app_.add_subcommand("list", "list the attached cameras");
    version_ = app_.add_subcommand("version", "print the SDK and API versions");
    help_ = app_.add_subcommand("help", "show this text");

    info_ = app_.add_subcommand("info", "show a camera's properties, controls, sensor modes and presets");
    info_->add_option("CAMERA", infoCamera_, kCameraHelp)->required();

    captureCmd_ = app_.add_subcommand("capture", "take exposures and write them as FITS files");
    captureCmd_->add_option("CAMERA", capture_.camera, kCameraHelp)->required();
    addImageOptions(*captureCmd_, captureArgs_, true);
    captureArgs_.exposure->required();
    captureCmd_->add_option("--count", capture_.count, "number of frames (default 1)")
        ->check(CLI::PositiveNumber);
    captureCmd_->add_option("--out", capture_.out, "FITS file to write")->required();
    captureCmd_->add_option("--preview", capture_.preview, "also write a stretched 8-bit PNG preview");
    captureCmd_->footer(
        "Sizes and positions are in output (binned) pixels; the camera aligns and clamps them.\n"
        "With --count N above 1, frame i goes to FILE-000i.fits (and the preview to PREVIEW-000i.png),\n"
        "numbered from 1 with at least four digits; with one frame the names are used as given.\n"
        "A file appears only once it is complete.");

    videoCmd_ = app_.add_subcommand("video", "run a continuous capture and report its frame rate");
    videoCmd_->add_option("CAMERA", video_.camera, kCameraHelp)->required();
    addImageOptions(*videoCmd_, videoArgs_, false);
    videoCmd_->add_option("--seconds", video_.seconds, "how long to capture")
        ->required()
        ->check(CLI::PositiveNumber);
}

void CommandLine::addImageOptions(CLI::App& sub, ImageArgs& a, bool withGain) {
    a.exposure =
        sub.add_option("--exposure", a.exposureValue, "exposure time in seconds")->check(CLI::PositiveNumber);
    if (withGain) {
        a.gain = sub.add_option("--gain", a.gainValue, "sensor gain (0.1 dB steps)")
                     ->check(CLI::NonNegativeNumber);
        a.offset =
            sub.add_option("--offset", a.offsetValue, "black level offset")->check(CLI::NonNegativeNumber);
    }
    a.bin = sub.add_option("--bin", a.binValue, "bin factor, 1-4 as the camera supports")
                ->check(CLI::Range(1, 4));
    a.roi = sub.add_option("--roi", a.roiText, "region of interest X,Y,W,H in binned pixels")->check(kRoi);
    a.format = sub.add_option("--format", a.formatText, "output format")->check(kFormat);
}

ImageSettings CommandLine::settingsOf(const ImageArgs& a) {
    ImageSettings s;
    if (a.format->count()) s.format = ImageSettings::parseFormat(a.formatText);
    if (a.bin->count()) s.bin = a.binValue;
    if (a.roi->count()) {
        std::string ignored;
        s.roi = Roi::parse(a.roiText, ignored);
    }
    if (a.gain && a.gain->count()) s.gain = a.gainValue;
    if (a.offset && a.offset->count()) s.offset = a.offsetValue;
    if (a.exposure->count()) s.exposureSeconds = a.exposureValue;
    return s;
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv, std::ostream& out,
                                      std::ostream& err) {
    // CLI11 would only say that a subcommand is required.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string name = argv[1];
        const auto known = app_.get_subcommands([&](CLI::App* sub) { return sub->get_name() == name; });
        if (known.empty()) {
            err << "vrs: unknown command '" << name << "'\nRun with --help for more information.\n";
            return Status::kUsage;
        }
    }
    try {
        app_.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app_.exit(e, out, err);
        return rc == 0 ? 0 : Status::kUsage;
    }
    if (help_->parsed()) {
        // App::help would describe the help subcommand itself.
        out << app_.get_formatter()->make_help(&app_, app_.get_name(), CLI::AppFormatMode::Normal);
        return 0;
    }
    if (list_->parsed()) command_ = Command::List;
    if (version_->parsed()) command_ = Command::Version;
    if (info_->parsed()) command_ = Command::Info;
    if (captureCmd_->parsed()) {
        command_ = Command::Capture;
        capture_.image = settingsOf(captureArgs_);
    }
    if (videoCmd_->parsed()) {
        command_ = Command::Video;
        video_.image = settingsOf(videoArgs_);
    }
    return std::nullopt;
}

}  // namespace vrs::cli
