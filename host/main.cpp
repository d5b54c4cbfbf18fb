// x2-host: loads the camera plug-in as the host does and drives it through the
// host's interfaces, with real services: a mutex, an INI settings store, a logger,
// a sleeper, a tick count, and dialogs built by QUiLoader from the .ui files.
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DriverSession.h"
#include "FitsOutput.h"
#include "HostExposure.h"
#include "HostString.h"
#include "IniSettings.h"
#include "PlugInLibrary.h"
#include "ScriptedDialog.h"
#include "x2/AddFITSKeyInterface.h"
#include "x2/CameraDependentSettingInterface.h"
#include "x2/ModalSettingsDialogInterface.h"
#include "x2/PixelSizeInterface.h"
#include "x2/SubframeInterface.h"

namespace {

// readlink adds no terminator, so the string is built from the returned length. "/opt/bin/x2-host"
// gives "/opt/bin"; when the link cannot be read, the result is the current folder, ".".
std::string executableDir() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, size_t(n));
    return p.substr(0, p.find_last_of('/'));
}

// Where the plug-in and the dialog files are installed, relative to x2-host's folder;
// the build tree is laid out the same way.
std::string defaultPlugin() {
    // The slash and the macro are joined as adjacent string literals, so the macro must expand to
    // a quoted literal.
    return executableDir() + "/" VRS_PLUGIN_FROM_BIN;
}

QStringList defaultUiPath() {
    return {QString::fromStdString(executableDir() + "/" VRS_UI_FROM_BIN)};
}

// The generic location carries no application name, so the folder is added by hand and the path
// does not depend on how the Qt application object is named.
std::string defaultSettings() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (dir + "/x2-host/x2-host.ini").toStdString();
}

// The driver's result code is only printed. The return value is the process exit status, 1 for
// each failure reported this way, so callers can return it directly.
int fail(const std::string& what, int result) {
    std::cerr << "x2-host: " << what << ": result " << result << "\n";
    return 1;
}

// Exit status for a command line that is refused, including a --set the dialog rejects, so that
// scripts can tell it from status 1 for a failed operation.
constexpr int kBadArguments = 2;

// An empty string means the option was not given; Host then puts the default path in its place.
struct Options {
    std::string plugin;
    std::string settings;
    std::string uiDir;
    bool verbose = false;
};

// The loaded plug-in, a QApplication for the dialogs, and one driver instance.
class Host {
  public:
    // A plug-in that fails to load leaves session_ null instead of throwing, so the caller must
    // see ok() return true before using session() or camera().
    explicit Host(const Options& o) : library_(o.plugin.empty() ? defaultPlugin() : o.plugin) {
        HostServices services;
        const QString settings = QString::fromStdString(o.settings.empty() ? defaultSettings() : o.settings);
        QDir().mkpath(QFileInfo(settings).absolutePath());
        std::string why;
        // An unreadable settings file does not stop the host. The run goes on with the flag
        // cleared, and the commands that promise to store something report the failure at their
        // end.
        if (!IniSettings::readable(settings, why)) {
            std::cerr << "x2-host: " << settings.toStdString() << " cannot be read as settings (" << why
                      << "); it is left as it is and nothing is stored in it\n";
            settingsStored_ = false;
        }
        services.settingsFile = settings;
        // A folder given with --ui-dir replaces the default one; the two are not searched
        // together.
        services.uiSearchPath =
            o.uiDir.empty() ? defaultUiPath() : QStringList{QString::fromStdString(o.uiDir)};
        // The driver's log goes to standard error, which keeps it apart from the results the
        // commands print on standard output.
        services.log = o.verbose ? &std::cerr : nullptr;
        if (library_.error() == PlugInLibrary::LoadError::None)
            session_ = std::make_unique<DriverSession>(library_.factory(), services);
    }
    bool ok() const {
        // The library error has to be tested first: after a failed load there is no session, and
        // the test below would dereference null.
        if (library_.error() != PlugInLibrary::LoadError::None) {
            std::cerr << "x2-host: " << library_.errorText() << "\n";
            return false;
        }
        if (!session_->ok()) {
            std::cerr << "x2-host: the plug-in made no camera driver\n";
            return false;
        }
        return true;
    }
    DriverSession& session() { return *session_; }
    bool settingsStored() const { return settingsStored_; }
    CameraDriverInterface& camera() { return session_->camera(); }
    std::string pluginName() const {
        HostString name;
        library_.name()(name);
        return name.str();
    }

  private:
    // Members are destroyed in reverse order, so the session, made from this library's factory,
    // goes before the library. Keep this declaration above session_.
    PlugInLibrary library_;
    std::unique_ptr<DriverSession> session_;
    bool settingsStored_ = true;
};

// Works in two ways. Without a choice it runs the dialog to list, picture or show it; with one, a
// script selects the matching entry and presses OK. Both ways return an exit status.
int runSelect(Host& host, const std::optional<std::string>& choice, const std::string& screenshot,
              bool listOnly) {
    std::vector<std::string> entries;
    DialogPlan look;
    // The plan carries pointers to locals of this function, so the dialog has to run before the
    // function returns.
    look.listEntries = &entries;
    if (listOnly || !choice) {
        look.screenshot = screenshot;
        bool saved = false;
        look.screenshotSaved = &saved;
        // With neither a listing nor a screenshot asked for, an empty script leaves the dialog to
        // the user. Nothing fills entries then, and the loop below prints nothing.
        const bool person = !listOnly && screenshot.empty();
        host.session().facade().setDialogScript(person ? DialogScript{} : makeDialogScript(look));
        auto* dialog = host.session().query<ModalSettingsDialogInterface>(ModalSettingsDialogInterface_Name);
        if (const int r = dialog->execModalSettingsDialog(); r != 0)
            return fail("execModalSettingsDialog", r);
        for (size_t i = 0; i < entries.size(); ++i) std::cout << i << "  " << entries[i] << "\n";
        if (!screenshot.empty() && !saved) return fail("screenshot " + screenshot, 1);
        return 0;
    }
    // A choice: the one run of the dialog finds it in the list, selects it and presses OK.
    int picked = -1;
    DialogPlan pick = look;
    // Runs while the dialog is open and leaves its answer in picked for the code after the run. A
    // serial number in brackets is tried before a list index, so "12" selects an entry containing
    // "[12]" even when a thirteenth entry exists.
    pick.choose = [&](const std::vector<std::string>& listed) {
        // This text is an entry of the list although it is no camera; without the test, index 0
        // would select it.
        if (listed.empty() || listed.front() == "No Camera found") return picked;
        // The brackets are part of the search text so that only a whole serial number fits: "12"
        // does not match "[123]".
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i].find("[" + *choice + "]") != std::string::npos) return picked = int(i);
        // The empty test is needed because an empty string passes the digit test and std::stoul
        // would throw on it. At most three digits keeps the conversions in range. With three
        // entries listed, "2" picks the last one and "3" leaves picked at -1.
        if (!choice->empty() && choice->find_first_not_of("0123456789") == std::string::npos && choice->size() < 4 &&
            std::stoul(*choice) < listed.size())
            picked = std::stoi(*choice);
        return picked;
    };
    pick.screenshot = screenshot;
    pick.pressOk = true;
    host.session().facade().setDialogScript(makeDialogScript(pick));
    auto* dialog = host.session().query<ModalSettingsDialogInterface>(ModalSettingsDialogInterface_Name);
    if (const int r = dialog->execModalSettingsDialog(); r != 0) return fail("execModalSettingsDialog", r);
    // The dialog call can return 0 although no entry fitted, so the pick is judged separately.
    if (picked < 0) {
        std::cerr << "x2-host: no camera '" << *choice << "' among " << entries.size() << " listed\n";
        return 1;
    }
    std::cout << "selected " << entries[size_t(picked)] << "\n";
    // The selection is printed first, but the exit status is still 1 when the settings file could
    // not be used, since a later run would not find the choice.
    if (!host.settingsStored()) return fail("the choice was not stored", 1);
    return 0;
}

// Gives back an exit status, not the driver's code: fail has already printed that code. Callers
// can therefore return a non-zero value unchanged.
int link(Host& host) {
    const int r = host.camera().CCEstablishLink(0);
    if (r != 0) return fail("CCEstablishLink", r);
    return 0;
}

int runLink(Host& host) {
    if (const int r = link(host)) return r;
    CameraDriverInterface& cam = host.camera();
    HostString name, firmware;
    cam.deviceInfoNameLong(name);
    cam.deviceInfoFirmwareVersion(firmware);
    std::cout << "linked        " << name.str() << "\n";
    std::cout << "plug-in       " << host.pluginName() << "\n";
    std::cout << "versions     " << firmware.str() << "\n";
    // The zeros matter if a call leaves its outputs alone: a bins count of 0, for example, makes
    // the loop below print no factor.
    int width = 0, height = 0, readouts = 0, bins = 0;
    cam.CCGetChipSize(0, CCD::Imager, 1, 1, false, width, height, readouts);
    cam.CCGetNumBins(0, CCD::Imager, bins);
    std::cout << "chip          " << width << " x " << height << "\n";
    std::cout << "bins         ";
    for (int i = 0; i < bins; ++i) {
        long x = 0, y = 0;
        cam.CCGetBinSizeFromIndex(0, CCD::Imager, i, x, y);
        std::cout << " " << x;
    }
    std::cout << "\n";
    // This interface and the next are optional: when the query gives null, their lines are left
    // out and the command still succeeds.
    if (auto* pixel = host.session().query<PixelSizeInterface>(PixelSizeInterface_Name)) {
        double x = 0, y = 0;
        pixel->PixelSize1x1InMicrons(0, 0, x, y);
        std::cout << "pixel         " << x << " um\n";
    }
    if (auto* ext =
            host.session().query<CameraDependentSettingInterface>(CameraDependentSettingInterface_Name)) {
        HostString setting;
        int count = 0;
        ext->CCGetExtendedSettingName(0, CCD::Imager, setting);
        ext->CCGetExtendedValueCount(0, CCD::Imager, count);
        std::cout << "readout list  " << setting.str() << "\n";
        // The index printed before each entry is the number that the expose command takes as
        // --preset.
        for (int i = 0; i < count; ++i) {
            HostString value;
            ext->CCGetExtendedValueName(0, CCD::Imager, i, value);
            std::cout << "  " << i << "  " << value.str() << "\n";
        }
    }
    cam.CCDisconnect(false);
    return 0;
}

// Parses each edit before linking, so a malformed --set ends the command without touching the
// camera. The edits then travel in the plan to the dialog script, and the outcome comes back
// through saved and refused.
int runSettings(Host& host, const std::vector<std::string>& sets, const std::string& screenshot, bool ok) {
    DialogPlan plan;
    for (const auto& s : sets) {
        DialogEdit e;
        if (!parseDialogEdit(s, e)) {
            std::cerr << "x2-host: --set wants NAME=NUMBER, not '" << s << "'\n";
            return kBadArguments;
        }
        plan.edits.push_back(e);
    }
    plan.screenshot = screenshot;
    plan.pressOk = ok;
    bool saved = false;
    plan.screenshotSaved = &saved;
    std::string refused;
    plan.refused = &refused;
    // Any one of these options makes the run scripted. A screenshot alone gives a script that ends
    // with Cancel, as pressOk is false; with none of them the dialog waits for the user.
    const bool scripted = ok || !sets.empty() || !screenshot.empty();
    if (scripted) host.session().facade().setDialogScript(makeDialogScript(plan));
    if (const int r = link(host)) return r;
    auto* dialog = host.session().query<ModalSettingsDialogInterface>(ModalSettingsDialogInterface_Name);
    const int r = dialog->execModalSettingsDialog();
    // Unlinks before the results are judged, so that each of the returns below leaves the camera
    // disconnected.
    host.camera().CCDisconnect(false);
    // Tested before r because a refused edit cancels the dialog. The user gets the reason and the
    // status for bad arguments, whatever the dialog call returned.
    if (!refused.empty()) {
        std::cerr << "x2-host: --set " << refused << "\n";
        return kBadArguments;
    }
    if (r != 0) return fail("execModalSettingsDialog", r);
    if (!screenshot.empty() && !saved) return fail("screenshot " + screenshot, 1);
    // Matters only with OK, since a cancelled dialog has nothing to store.
    if (ok && !host.settingsStored()) return fail("the settings were not stored", 1);
    return 0;
}

// Links, takes the exposure, writes the file and unlinks. Once the link is made, both the failure
// path and the normal path disconnect before returning.
int runExpose(Host& host, const ExposureRequest& request, const std::string& out) {
    if (const int r = link(host)) return r;
    auto* sub = host.session().query<SubframeInterface>(SubframeInterface_Name);
    auto* ext = host.session().query<CameraDependentSettingInterface>(CameraDependentSettingInterface_Name);
    const ExposureOutcome e = takeExposure(host.camera(), sub, ext, request);
    // The outcome names the step that failed in e.where, which becomes the text of the message.
    if (e.result != 0) {
        host.camera().CCDisconnect(false);
        return fail(e.where, e.result);
    }
    FitsHeader header;
    header.exposure = request.seconds;
    header.bin = request.bin;
    HostString model;
    host.camera().deviceInfoModel(model);
    header.instrument = model.str();
    std::string why;
    // The camera stays linked until this returns, because writeFits is handed the driver's own
    // interface for adding header keys.
    const FitsError written = writeFits(
        out, e.frame, header, host.session().query<AddFITSKeyInterface>(AddFITSKeyInterface_Name), why);
    host.camera().CCDisconnect(false);
    if (written != FitsError::None) {
        std::cerr << "x2-host: " << out << ": " << why << "\n";
        return 1;
    }
    // The position and size come from the frame that was read, not from the request. Two bytes per
    // pixel are shown as 16-bit.
    std::cout << e.frame.width << " x " << e.frame.height << " at (" << e.frame.x << ", " << e.frame.y
              << "), " << e.frame.bytesPerPixel * 8 << "-bit, bin " << request.bin << " -> " << out << "\n";
    return 0;
}

int runTemperature(Host& host, const std::optional<std::string>& cooler,
                   const std::optional<double>& setPoint) {
    if (const int r = link(host)) return r;
    CameraDriverInterface& cam = host.camera();
    if (cooler || setPoint) {
        // Each missing option gets a default. A set point of -10 alone passes (true, -10), so it
        // also turns the cooler on; "--cooler off" passes (false, 0), and "--cooler on" alone
        // regulates to 0 degrees.
        const int r = cam.CCRegulateTemp(cooler.value_or("on") == "on", setPoint.value_or(0));
        if (r != 0) {
            cam.CCDisconnect(false);
            return fail("CCRegulateTemp", r);
        }
    }
    double t = 0, power = 0, target = 0;
    bool on = false;
    // Read while still linked and after any regulation request, so the printed line shows the
    // state with that request made.
    const int r = cam.CCQueryTemperature(t, power, nullptr, 0, on, target);
    // Unlinking turns the cooler off; a regulation asked for stays while the host is linked.
    cam.CCDisconnect(false);
    if (r != 0) return fail("CCQueryTemperature", r);
    std::printf("temperature %.1f C, cooler %s, power %.0f %%, set point %.1f C\n", t, on ? "on" : "off",
                power, target);
    return 0;
}

int runFan(Host& host, const std::string& state) {
    if (const int r = link(host)) return r;
    // The command line admits only "on" and "off", so anything other than "on" can be taken as
    // off.
    const int r = host.camera().CCSetFan(state == "on");
    host.camera().CCDisconnect(false);
    if (r != 0) return fail("CCSetFan", r);
    std::cout << "fan " << state << "\n";
    return 0;
}

int runGuide(Host& host, const std::string& direction, int milliseconds, bool async) {
    if (const int r = link(host)) return r;
    // A pulse of 250 ms is passed as 2500.
    const int d = milliseconds * 10;  // the host counts tenths of a millisecond
    int xp = 0, xm = 0, yp = 0, ym = 0;
    // The option check admits just these four words, so exactly one of the four durations is
    // non-zero. A new direction needs a line here as well, or the relays would be called with four
    // zeros.
    if (direction == "east") xp = d;
    if (direction == "west") xm = d;
    if (direction == "north") yp = d;
    if (direction == "south") ym = d;
    // The fifth argument asks the driver to wait for the pulse to end; --async turns that off.
    const int r = host.camera().CCActivateRelays(xp, xm, yp, ym, !async, false, false);
    host.camera().CCDisconnect(false);
    if (r != 0) return fail("CCActivateRelays", r);
    std::cout << "pulsed " << direction << " for " << milliseconds << " ms\n";
    return 0;
}

}  // namespace

// Parses the command line, creates the Qt application, then the host, and hands over to the one
// subcommand given. The options are bound to local variables by reference, so those must stay in
// scope until parsing is done.
int main(int argc, char** argv) {
    CLI::App app{"x2-host: loads the Varenstar camera plug-in as the host does and drives it", "x2-host"};
    app.require_subcommand(1);
    Options o;
    app.add_option("--plugin", o.plugin,
                   "the plug-in library (default: " VRS_PLUGIN_FROM_BIN " beside x2-host)");
    app.add_option("--settings", o.settings,
                   "the INI settings file (default: ~/.config/x2-host/x2-host.ini); a file that is not INI "
                   "is left as it is");
    app.add_option("--ui-dir", o.uiDir, "folder of the .ui dialog files (default: " VRS_UI_FROM_BIN ")");
    app.add_flag("-v,--verbose", o.verbose, "show the driver's log");

    auto* list = app.add_subcommand("list", "list the attached cameras, as the selection dialog shows them");
    // Stays without a value when no camera is named, which is how runSelect tells showing the
    // dialog from making a choice.
    std::optional<std::string> choice;
    std::string selectShot;
    auto* select = app.add_subcommand("select", "choose the camera to link to (the selection dialog)");
    select->add_option("camera", choice, "a serial number or a list index; none: show the dialog only");
    select->add_option("--screenshot", selectShot, "render the dialog offscreen and save it as a PNG file");

    auto* linkCmd =
        app.add_subcommand("link", "link, show the camera's identity, geometry and readout list, unlink");

    std::vector<std::string> sets;
    std::string settingsShot;
    bool ok = false;
    auto* settings = app.add_subcommand("settings", "link and open the camera settings dialog");
    settings->add_option("--set", sets,
                         "NAME=NUMBER: set a control (a list's index, a box's value, a tick 0/1); an unknown "
                         "name or a value out of range is refused with the list of controls");
    settings->add_option("--screenshot", settingsShot,
                         "render the dialog offscreen and save it as a PNG file");
    settings->add_flag("--ok", ok, "press OK (the values go to the camera and the settings file)");

    ExposureRequest request;
    std::string out;
    std::vector<int> roi;
    // A negative value means no preset was asked for; only 0 and above is copied into the request
    // after parsing.
    int preset = -1;
    auto* expose = app.add_subcommand("expose", "take an exposure and write it as a FITS file");
    expose->add_option("--exposure", request.seconds, "length in seconds")->default_val(0.01);
    expose->add_option("--bin", request.bin, "bin factor")->default_val(1);
    // Takes the four numbers as one comma-separated argument: 100,50,640,480 asks for 640 by 480
    // pixels at (100, 50).
    expose->add_option("--roi", roi, "X,Y,WIDTH,HEIGHT in binned pixels")->delimiter(',')->expected(4);
    expose->add_option("--preset", preset, "index of the readout list entry (a gain preset)");
    expose
        ->add_option("--row-padding", request.padding,
                     "bytes past the end of each row of the buffer the image is read into")
        ->default_val(0)
        ->check(CLI::Range(0, 4096));
    expose->add_option("--out", out, "the FITS file")->required();

    std::optional<std::string> cooler;
    std::optional<double> setPoint;
    auto* temperature = app.add_subcommand("temperature", "read the temperature; regulate it when asked");
    temperature->add_option("--cooler", cooler, "on or off")->check(CLI::IsMember({"on", "off"}));
    temperature->add_option("--setpoint", setPoint, "target in degrees Celsius");

    std::string fanState;
    auto* fan = app.add_subcommand("fan", "switch the fan");
    fan->add_option("state", fanState, "on or off")->required()->check(CLI::IsMember({"on", "off"}));

    std::string direction;
    int ms = 0;
    bool async = false;
    auto* guide = app.add_subcommand("guide", "pulse-guide through the camera's ST4 port");
    guide->add_option("direction", direction, "east, west, north or south")
        ->required()
        ->check(CLI::IsMember({"east", "west", "north", "south"}));
    guide->add_option("milliseconds", ms, "pulse length")->required()->check(CLI::PositiveNumber);
    guide->add_flag("--async", async, "switch the relay on and return (it stays on until switched off)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and the like exit 0; every refused command line exits the same way.
        return app.exit(e) == 0 ? 0 : kBadArguments;
    }
    // The request's subframe is left at its default unless --roi was given.
    if (!roi.empty()) request.subframe = roi;
    if (preset >= 0) request.preset = preset;

    const bool dialogs = list->parsed() || select->parsed() || settings->parsed();
    // Must agree with the tests for a scripted run in runSelect and runSettings: a dialog meant
    // for the user would be invisible offscreen. It has to come before the QApplication, which
    // reads the variable when constructed; the final 0 keeps a platform already set in the
    // environment.
    if (dialogs && (!selectShot.empty() || !settingsShot.empty() || list->parsed() || ok || !sets.empty() ||
                    (select->parsed() && choice)))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // nobody looks at a scripted dialog
    // Widgets need a QApplication, which needs a display platform. The other commands get by with
    // QCoreApplication and so run without a display.
    std::unique_ptr<QCoreApplication> qt;
    if (dialogs)
        qt = std::make_unique<QApplication>(argc, argv);
    else
        qt = std::make_unique<QCoreApplication>(argc, argv);

    // Declared after the Qt application so that it is destroyed first, while the application
    // object still exists for whatever dialogs it holds.
    Host host(o);
    if (!host.ok()) return 1;
    // Listing is the selection dialog run by a script that only reads its entries, hence the same
    // function with listOnly set.
    if (list->parsed()) return runSelect(host, std::nullopt, "", true);
    if (select->parsed()) return runSelect(host, choice, selectShot, false);
    if (linkCmd->parsed()) return runLink(host);
    if (settings->parsed()) return runSettings(host, sets, settingsShot, ok);
    if (expose->parsed()) return runExpose(host, request, out);
    if (temperature->parsed()) return runTemperature(host, cooler, setPoint);
    if (fan->parsed()) return runFan(host, fanState);
    if (guide->parsed()) return runGuide(host, direction, ms, async);
    // Parsing requires one subcommand, so this is reached only if one is added above without a
    // branch here.
    return 1;
}
