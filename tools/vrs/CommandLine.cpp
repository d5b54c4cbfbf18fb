/*
 * Turns the arguments of vrs into a command and the option structs it runs from. The constructor
 * builds a CLI11 tree whose options write straight into members of the object, and the validators
 * above it refuse bad text while CLI11 parses. parse() then finishes what CLI11 cannot bind by
 * itself: it picks the command, parses the region, format and key texts into values, and tells
 * options that were given from those left out. Camera ranges are not known here, so only limits
 * that hold without a camera are checked.
 */
#include "CommandLine.h"

#include <climits>

#include "CameraSelector.h"
#include "FitsWriter.h"
#include "NumberText.h"
#include "Roi.h"
#include "Status.h"
#include "UserKey.h"

namespace vrs::cli {

namespace {

const char* kCameraHelp = "camera identifier (0-15, as `vrs list` shows) or serial number";

// CLI11 reads an empty string from a validator as accepted and any other text as the error to
// show. The parsed region is dropped here; settingsOf parses the same text again, and can ignore
// the error because this check has passed.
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

const CLI::Validator kFrame(
    [](std::string& text) {
        return FitsWriter::imageTypeOf(text)
                   ? std::string()
                   : "unknown frame type '" + text + "' (light, dark, flat or bias)";
    },
    "light|dark|flat|bias", "FRAME");

// SER's text fields hold 40 bytes of ASCII.
const CLI::Validator kSerText(
    [](std::string& text) {
        // The limit counts bytes: 40 pass, 41 are refused. Each return gives a std::string, since
        // a lambda without a declared return type needs them all to agree.
        if (text.size() > 40) return "at most 40 characters, not " + std::to_string(text.size());
        // Bytes of 128 and above fail whether char is signed or not: they are then either below 32
        // or above 126. Accented letters in UTF-8 are therefore refused.
        for (const char c : text)
            if (c < 32 || c > 126) return std::string("printable ASCII only");
        return std::string();
    },
    "TEXT", "SERTEXT");

// Runs on each --key text by itself, so one bad key fails the command line before a camera is
// opened. parse() relies on this when it reads the texts again.
const CLI::Validator kKey(
    [](std::string& text) {
        std::string error;
        return UserKey::parse(text, error) ? std::string() : error;
    },
    "NAME=VALUE[/COMMENT]", "KEY");

// Seconds: a finite number above zero (or, `zeroAllowed`, at least zero).
CLI::Validator seconds(bool zeroAllowed) {
    // The flag is captured by value because the validator outlives this call: CLI11 keeps a copy
    // in the option.
    return CLI::Validator(
        [zeroAllowed](std::string& text) {
            std::string error;
            const auto v = NumberText::parseFinite(text, error);
            if (!v) return error;
            // An interval of 0 passes with `zeroAllowed`, while an exposure of 0 is refused with
            // "is not above 0". Negative values fail in both cases.
            if (zeroAllowed ? *v < 0 : *v <= 0)
                return NumberText::format(*v) + (zeroAllowed ? " is below 0" : " is not above 0");
            return std::string();
        },
        "SECONDS", "SECONDS");
}

// Sets no bounds, so that set points below zero pass; whether the camera can reach one is settled
// once it is open.
CLI::Validator finite() {
    return CLI::Validator(
        [](std::string& text) {
            std::string error;
            return NumberText::parseFinite(text, error) ? std::string() : error;
        },
        "NUMBER", "FINITE");
}

// Both bounds belong to the range. The comparison is made in long long, before CLI11 converts the
// text to the int it is bound to.
CLI::Validator whole(long long low, long long high) {
    return CLI::Validator(
        [low, high](std::string& text) {
            std::string error;
            const auto v = NumberText::parseWhole(text, error);
            if (!v) return error;
            if (*v < low || *v > high) {
                if (high == INT_MAX)
                    return NumberText::format(double(*v)) + " is below " + NumberText::format(double(low));
                // For --bin, with bounds 1 and 4, a 5 ends here and the message names the range 1
                // to 4.
                return NumberText::format(double(*v)) + " is not in the range " +
                       NumberText::range(double(low), double(high));
            }
            return std::string();
        },
        "N", "WHOLE");
}

}  // namespace

// Asks the SDK when called. It is static, so the --version callback needs no object.
std::string CommandLine::versionText() {
    return FitsWriter::software() + " (SDK " + VRSGetSDKVersion() + ", API " +
           std::to_string(VRSGetAPIVersion()) + ")";
}

CommandLine::CommandLine() : app_("vrs: list, examine and capture with Varenstar cameras", "vrs") {
    // Exactly one subcommand per run. parse() depends on this when it tests them one after the
    // other.
    app_.require_subcommand(1);
    app_.set_version_flag(
        "--version", [] { return versionText(); }, "print the versions of vrs, the SDK and its API");
    app_.footer(
        "Run `vrs COMMAND --help` for the options of a command.\n"
        "Ctrl-C or SIGTERM stops any command at once; it exits with 130 or 143 and\n"
        "leaves no partial file.\n"
        "Run it under vrs-virtual to meet virtual cameras:\n"
        "  vrs-virtual --camera \"Fennic-C PRO\" --camera \"Fennic-C PRO\" -- vrs list");
    // Used by app_.exit() for errors only; help and version texts do not pass through it.
    app_.failure_message([](const CLI::App*, const CLI::Error& e) {
        return "vrs: " + std::string(e.what()) + "\nRun with --help for more information.\n";
    });

    list_ = app_.add_subcommand("list", "list the attached cameras");
    // The same json_ serves list and info, which cannot both be parsed in one run.
    list_->add_flag("--json", json_, "one JSON object, for scripts (default: a table)");
    version_ = app_.add_subcommand("version", "print the versions of vrs, the SDK and its API");
    help_ = app_.add_subcommand("help", "show this text");

    info_ = app_.add_subcommand("info", "show a camera's properties, controls, sensor modes and presets");
    info_->add_option("CAMERA", infoCamera_, kCameraHelp)->required();
    info_->add_flag("--json", json_, "one JSON object, for scripts (default: a table)");

    captureCmd_ = app_.add_subcommand("capture", "take exposures and write them as FITS files");
    captureCmd_->add_option("CAMERA", capture_.camera, kCameraHelp)->required();
    // Must come before the next statement, which uses the exposure pointer this call sets.
    addImageOptions(*captureCmd_, captureArgs_);
    // The shared option is optional and describes a default from the camera. A capture needs an
    // explicit time, so both the rule and the text are replaced for this subcommand alone.
    captureArgs_.exposure->required()->description("exposure time in seconds");
    captureCmd_->add_option("--count", capture_.count, "number of frames (default 1)")
        ->check(whole(1, 1000000));
    // Zero is allowed here, as it stands for no spacing at all.
    captureCmd_
        ->add_option("--interval", capture_.intervalSeconds,
                     "seconds from the start of one exposure to the start of the next\n"
                     "(default 0: one after the other)")
        ->check(seconds(true));
    captureCmd_->add_option("--out", capture_.out, "FITS file to write")->required();
    captureCmd_->add_option("--preview", capture_.preview,
                            "also write a stretched 8-bit PNG preview (default: none)");
    captureCmd_
        ->add_option("--frame", capture_.frameKind, "what the frames are, for IMAGETYP (default light)")
        ->check(kFrame);
    // The vector target makes the option repeatable. The texts are kept as typed and become keys
    // only after the whole line has parsed.
    captureCmd_
        ->add_option("--key", keyTexts_,
                     "add a FITS key, e.g. --key OBJECT=M31 --key TELESCOP=\"RC 8\";\n"
                     "a '/' after a number or a space starts the key's comment\n"
                     "(--key FOCALLEN=1624/mm --key \"OBSERVER=A. Lee / remote\");\n"
                     "repeatable; numbers are written as numbers")
        ->check(kKey);
    // The option pointer is kept because the value cannot show whether it was given: --cool 0 is a
    // real set point, while leaving it out keeps the cooler off.
    coolOption_ = captureCmd_
                      ->add_option("--cool", coolValue_,
                                   "regulate the sensor to this many degrees Celsius while capturing\n"
                                   "(default: the cooler stays off)")
                      ->check(finite());
    captureCmd_->add_flag("--trigger", capture_.trigger,
                          "trigger mode, on cameras with a trigger input: each exposure is armed\n"
                          "and begins when the trigger input fires; vrs waits for it until\n"
                          "interrupted (default: free running)");
    // These promises are kept by the capture code, such as the check of every name before the
    // camera is touched, so a change there has to be repeated here.
    captureCmd_->footer(
        "Sizes and positions are in output (binned) pixels; the camera aligns them, and\n"
        "vrs says so when the region changed. A value outside the camera's range is\n"
        "refused with the range, or with --clamp replaced by the nearest one.\n"
        "With --count N above 1, frame i goes to FILE-000i.fits (and the preview to PREVIEW-000i.png),\n"
        "numbered from 1 with at least four digits; with one frame the names are used as given.\n"
        "Every name is checked before the first exposure. A file appears only once it is\n"
        "complete; an existing file is replaced only with --overwrite. A link is followed,\n"
        "and a device or pipe (/dev/null, a FIFO) is written to as it is.\n"
        "--cool does not wait for the temperature: SET-TEMP and CCD-TEMP show where it was.");

    videoCmd_ = app_.add_subcommand("video", "run a continuous capture and report its frame rate");
    videoCmd_->add_option("CAMERA", video_.camera, kCameraHelp)->required();
    // Video has its own ImageArgs, so its values and option counts never mix with those of
    // capture. Exposure stays optional here.
    addImageOptions(*videoCmd_, videoArgs_);
    videoCmd_->add_option("--seconds", video_.seconds, "how long to capture")
        ->required()
        ->check(seconds(false));
    videoCmd_->add_option("--out", video_.out, "record the frames as SER video (default: count them only)");
    videoCmd_->add_option("--observer", video_.observer, "the SER file's Observer (default: none)")
        ->check(kSerText);
    videoCmd_->add_option("--telescope", video_.telescope, "the SER file's Telescope (default: none)")
        ->check(kSerText);

    // These options write directly into cool_, so parse() has nothing left to convert for this
    // command.
    coolCmd_ = app_.add_subcommand("cool", "regulate the sensor temperature and show it as it goes");
    coolCmd_->add_option("CAMERA", cool_.camera, kCameraHelp)->required();
    coolCmd_->add_option("--target", cool_.targetCelsius, "set point in degrees Celsius")
        ->required()
        ->check(finite());
    coolCmd_->add_flag("--wait", cool_.wait,
                       "end once the sensor has held within 0.5 C of the target, or with\n"
                       "status 1 once it is plain that the cooler cannot reach it (full power\n"
                       "and the temperature no longer falling) (default: regulate until Ctrl-C)");
    // Zero is refused; no limit is asked for by leaving the option out.
    coolCmd_
        ->add_option("--timeout", cool_.timeoutSeconds,
                     "seconds: with --wait, give up (status 1) if not settled by then;\n"
                     "without, end the regulation then (default: no limit)")
        ->check(seconds(false));
    coolCmd_->add_flag("--clamp", cool_.clamp,
                       "bring a target outside the camera's range into it (default: refuse)");
    coolCmd_->footer(
        "The cooler regulates only while vrs runs: closing the camera turns it off.\n"
        "A line every two seconds shows the temperature, the cooler power and the target.");
}

// Each value option's pointer is kept so that settingsOf can ask whether it was given. CLI11 also
// keeps references to the fields of `a`, which must therefore stay in place until parsing is over.
// The plain flags need no pointer, as false already means not given.
void CommandLine::addImageOptions(CLI::App& sub, ImageArgs& a) {
    a.exposure =
        sub.add_option("--exposure", a.exposureValue, "exposure time in seconds (default: the camera's)")
            ->check(seconds(false));
    a.gain = sub.add_option("--gain", a.gainValue, "sensor gain in 0.1 dB steps (default: the camera's)")
                 ->check(whole(0, INT_MAX));
    a.offset = sub.add_option("--offset", a.offsetValue, "black level offset (default: the camera's)")
                   ->check(whole(0, INT_MAX));
    a.bin = sub.add_option("--bin", a.binValue, "bin factor, 1-4 as the camera supports (default 1)")
                ->check(whole(1, 4));
    sub.add_flag("--hardware-bin", a.hardwareBin,
                 "bin in the sensor, on cameras that can (default: the camera's setting)");
    // No check here, since the mode names come from the camera and are known only once one is
    // chosen.
    a.mode =
        sub.add_option("--mode", a.modeText,
                       "sensor mode by name, e.g. HDR, as `vrs info` lists them (default: the camera's)");
    a.roi = sub.add_option("--roi", a.roiText,
                           "region of interest X,Y,W,H in binned pixels (default: the whole sensor)")
                ->check(kRoi);
    a.format = sub.add_option("--format", a.formatText,
                              "output format (default: raw16 on cameras deeper than 8 bits, else raw8)")
                   ->check(kFormat);
    sub.add_flag("--clamp", a.clamp, "bring values outside the camera's ranges into them (default: refuse)");
    sub.add_flag("--overwrite", a.overwrite, "replace existing files (default: refuse)");
}

// Call only after a successful parse. A setting is copied only when its option was given, so one
// left out keeps the ImageSettings default and the camera's own value can stand. With --gain 0 the
// count is 1 and 0 is passed on; without --gain nothing is set.
ImageSettings CommandLine::settingsOf(const ImageArgs& a) {
    ImageSettings s;
    if (a.format->count()) s.format = ImageSettings::parseFormat(a.formatText);
    if (a.bin->count()) s.bin = a.binValue;
    if (a.roi->count()) {
        std::string ignored;
        s.roi = Roi::parse(a.roiText, ignored);
    }
    if (a.gain->count()) s.gain = a.gainValue;
    if (a.offset->count()) s.offset = a.offsetValue;
    if (a.exposure->count()) s.exposureSeconds = a.exposureValue;
    if (a.mode->count()) s.mode = a.modeText;
    s.hardwareBin = a.hardwareBin;
    s.clamp = a.clamp;
    return s;
}

// Works in three steps: the first word is checked by hand, CLI11 parses and fills the bound
// members, then the chosen command's structs are completed. Keys are appended to capture_, so an
// object is meant to parse once.
std::optional<int> CommandLine::parse(int argc, const char* const* argv, std::ostream& out,
                                      std::ostream& err) {
    // CLI11 would only say that a subcommand is required.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string name = argv[1];
        // With a filter, get_subcommands searches all that were added, not just the parsed ones,
        // so it can be asked before parsing. An empty first argument matches none and is reported
        // as unknown.
        const auto known = app_.get_subcommands([&](CLI::App* sub) { return sub->get_name() == name; });
        if (known.empty()) {
            err << "vrs: unknown command '" << name << "'\nRun with --help for more information.\n";
            return Status::kUsage;
        }
    }
    try {
        app_.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() writes the text to the right stream and returns 0 for help and version. CLI11 has
        // a separate code for each kind of error; they are all folded into the one usage code.
        const int rc = app_.exit(e, out, err);
        return rc == 0 ? 0 : Status::kUsage;
    }
    // Answered before a command is chosen, because command_ would still hold its default, List.
    if (help_->parsed()) {
        // App::help would describe the help subcommand itself.
        out << app_.get_formatter()->make_help(&app_, app_.get_name(), CLI::AppFormatMode::Normal);
        return 0;
    }
    // Overwriting concerns the output files and not the image, so it travels beside ImageSettings
    // instead of inside it.
    const auto replaceOf = [](const ImageArgs& a) {
        return a.overwrite ? OutputFile::Replace::Allowed : OutputFile::Replace::Refused;
    };
    if (list_->parsed()) command_ = Command::List;
    if (version_->parsed()) command_ = Command::Version;
    if (info_->parsed()) command_ = Command::Info;
    if (captureCmd_->parsed()) {
        command_ = Command::Capture;
        capture_.image = settingsOf(captureArgs_);
        capture_.replace = replaceOf(captureArgs_);
        if (coolOption_->count()) capture_.coolTarget = coolValue_;
        for (const std::string& text : keyTexts_) {
            std::string ignored;
            // The check on --key has accepted each text already. Keys keep the order of the
            // command line, and repeated names are passed on as they are.
            if (auto key = UserKey::parse(text, ignored)) capture_.keys.push_back(*key);
        }
    }
    if (videoCmd_->parsed()) {
        command_ = Command::Video;
        video_.image = settingsOf(videoArgs_);
        video_.replace = replaceOf(videoArgs_);
    }
    if (coolCmd_->parsed()) command_ = Command::Cool;
    return std::nullopt;
}

}  // namespace vrs::cli
