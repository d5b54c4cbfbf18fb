#include "LauncherOptions.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <vector>

#include "ProductModel.h"

namespace vrs::tools {

const char* const kUsage =
    "usage: vrs-virtual [CAMERA OPTIONS] [--camera MODEL [--serial TEXT] [--usb2] [CAMERA OPTIONS]]...\n"
    "                   [--trigger-every SECONDS] [-v] -- COMMAND [ARGS...]\n"
    "\n"
    "Runs COMMAND with virtual Varenstar cameras on a virtual USB bus. COMMAND and its\n"
    "children find them through libusb as if they were plugged in.\n"
    "\n"
    "  --camera MODEL  attach a camera: a model name (\"Fennic-C PRO\", any case) or a\n"
    "                  product ID of the family (0x5854); repeat for more cameras\n"
    "  --serial TEXT   serial number of the camera named before it (at most 20\n"
    "                  characters); default VS<product ID><position>, e.g. VS5854000001\n"
    "  --usb2          the camera named before it runs at high speed on bus 1\n"
    "                  (default: SuperSpeed on bus 2)\n"
    "  --no-access     the camera named before it lists, but its device node refuses\n"
    "                  to open, as for a user no udev rule lets in\n"
    "  --replug WHEN:AWAY\n"
    "                  the camera named before it leaves the bus and comes back, the\n"
    "                  same camera powered on again (its flash kept) at a new address;\n"
    "                  WHEN is seconds (from the start, or from its last return) or a\n"
    "                  phase: open, init, exposure, long-exposure, video, cooling;\n"
    "                  AWAY is seconds, or \"release\": until vrs-virtual gets SIGUSR1;\n"
    "                  repeat for more departures, taken in order\n"
    "\n"
    "Camera options, for the camera named before them, or for every camera when given\n"
    "before the first --camera:\n"
    "  --seed N        seed of the rendered sky and its noise (default 0x5EED)\n"
    "  --no-noise      no shot or read noise: every frame of a readout is the same\n"
    "  --unthrottled   video frames as fast as the bus takes them, not at the frame\n"
    "                  period (exposures the FPGA times still wait for their end)\n"
    "  --fpga-version N\n"
    "                  the FPGA version the camera reports, 0 to 255\n"
    "  --thermal-speed X\n"
    "                  the sensor's temperature follows cooler, fan and heater X times\n"
    "                  faster than a real camera's (default 1; 0.01 to 1000)\n"
    "  --fault KIND[:EVERY]\n"
    "                  damage every EVERY-th frame (default 1: every frame); KIND is\n"
    "                  drop-chunk (a piece is never sent), short-frame (the end is\n"
    "                  never sent), long-frame (extra bytes after the tail), bad-head,\n"
    "                  bad-tail, bad-tag (head and tail tags differ), problem (problem\n"
    "                  flag set), stall (the endpoint stalls mid-frame), silent (no more\n"
    "                  data), unplug (the camera leaves the bus mid-frame); repeatable\n"
    "\n"
    "  --trigger-every SECONDS\n"
    "                  a trigger source wired to every camera's trigger input, one\n"
    "                  pulse every SECONDS (0.01 to 86400); on the models with the\n"
    "                  input an exposure taken in trigger mode waits, armed, for the\n"
    "                  next pulse; a pulse with nothing armed is ignored (the count is\n"
    "                  reported when COMMAND ends). Without it a triggered exposure\n"
    "                  begins as soon as it is released\n"
    "  -v, --verbose   print where each camera is plugged\n"
    "  --list-models   print the product ID and name of every model, and exit\n"
    "  -h, --help      this text\n"
    "\n"
    "Without --camera one Fennic-C PRO (0x5854) is attached; --serial and --usb2 then\n"
    "apply to it. The same command line gives the same serials, addresses and ports.\n"
    "Exits with COMMAND's status (128 + signal when it was killed); SIGINT and SIGTERM\n"
    "sent to vrs-virtual go to COMMAND. Exit status 2: bad arguments.\n";

namespace {
constexpr uint16_t kDefaultProductId = 0x5854;
// Limits what --serial accepts and also sizes the buffer in defaultSerial.
constexpr size_t kMaxSerial = 20;

// Signs are refused up front because strtoull accepts a minus and wraps the number around. Base 0
// takes decimal, hex with 0x and octal with a leading zero, so "010" is 8.
std::optional<uint32_t> unsignedOf(const std::string& text) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), &end, 0);
    // Refuses trailing characters, numbers too large for strtoull and those that do not fit in 32
    // bits.
    if (*end != 0 || errno != 0 || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// KIND or KIND:EVERY, EVERY at least 1.
std::optional<sim::BulkFaultSetting> faultOf(const std::string& text) {
    const size_t colon = text.find(':');
    const auto kind = sim::BulkFaults::parse(std::string_view(text).substr(0, colon));
    if (!kind) return std::nullopt;
    sim::BulkFaultSetting f{*kind, 1};
    if (colon != std::string::npos) {
        const auto every = unsignedOf(text.substr(colon + 1));
        if (!every || *every == 0) return std::nullopt;
        f.every = *every;
    }
    return f;
}

// The virtual camera's own models, in its listing order.
std::vector<sim::ProductModel> virtualModels() {
    std::vector<sim::ProductModel> out;
    for (const uint16_t id : sim::ProductModel::productIds()) out.push_back(sim::ProductModel::of(id));
    return out;
}
}  // namespace

std::optional<uint16_t> productIdOf(const std::string& model) {
    for (const auto& m : virtualModels())
        if (m.name.size() == model.size() && strncasecmp(m.name.data(), model.data(), model.size()) == 0)
            return m.productId;
    if (model.empty()) return std::nullopt;
    char* end = nullptr;
    const unsigned long id = strtoul(model.c_str(), &end, 0);
    if (*end != 0 || id > 0xFFFF || model[0] == '-') return std::nullopt;
    // Only the family's products: any other ID would plug a camera no driver knows.
    for (const auto& m : virtualModels())
        if (m.productId == id) return m.productId;
    return std::nullopt;
}

std::string modelList() {
    std::string text;
    for (const auto& m : virtualModels()) {
        char line[80];
        snprintf(line, sizeof line, "0x%04x  %.*s\n", m.productId, static_cast<int>(m.name.size()),
                 m.name.data());
        text += line;
    }
    return text;
}

std::string defaultSerial(uint16_t productId, unsigned position) {
    char s[kMaxSerial + 1];
    // Two letters, four hex digits and six decimal digits make 12 characters, within the buffer.
    // The modulo keeps the position to six digits: 0x4620 at position 2 gives VS4620000002, and
    // position 1000001 is written as 000001 again.
    snprintf(s, sizeof s, "VS%04X%06u", productId, position % 1000000);
    return s;
}

std::optional<LauncherOptions> parseLauncherOptions(int argc, char** argv, std::string& error) {
    LauncherOptions o;
    bool implicitCamera = false;  // --serial or --usb2 given before any --camera
    sim::CameraOptions defaults;  // camera options given before any --camera
    defaults.productId = kDefaultProductId;
    auto current = [&]() -> sim::CameraOptions& {
        if (o.cameras.empty()) {
            o.cameras.push_back(defaults);
            implicitCamera = true;
        }
        return o.cameras.back();
    };
    // Rendering and fault options set the defaults until a camera is named.
    auto target = [&]() -> sim::CameraOptions& { return o.cameras.empty() ? defaults : o.cameras.back(); };
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "-h" || a == "--help") {
            o.help = true;
            return o;
        }
        if (a == "--list-models") {
            o.listModels = true;
            return o;
        }
        if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "--camera") {
            auto model = value();
            if (!model) return std::nullopt;
            if (implicitCamera) {
                error = "--serial and --usb2 go after the --camera they belong to";
                return std::nullopt;
            }
            const auto id = productIdOf(*model);
            if (!id) {
                error = "unknown camera model \"" + *model + "\"";
                return std::nullopt;
            }
            o.cameras.push_back(defaults);
            o.cameras.back().productId = *id;
        } else if (a == "--serial") {
            auto serial = value();
            if (!serial) return std::nullopt;
            if (serial->empty() || serial->size() > kMaxSerial) {
                error = "a serial has 1 to 20 characters";
                return std::nullopt;
            }
            current().serial = *serial;
        } else if (a == "--usb2") {
            current().usb3 = false;
        } else if (a == "--no-access") {
            current();
            o.denied.push_back(o.cameras.size() - 1);
        } else if (a == "--replug") {
            auto text = value();
            if (!text) return std::nullopt;
            const auto step = sim::ReplugStep::parse(*text);
            if (!step) {
                error = "bad replug \"" + *text +
                        "\": WHEN:AWAY, WHEN seconds or a phase (open, init, exposure, long-exposure, video, "
                        "cooling), AWAY seconds or release";
                return std::nullopt;
            }
            current();
            o.replugs.resize(o.cameras.size());
            o.replugs.back().push_back(*step);
        } else if (a == "--trigger-every") {
            auto text = value();
            if (!text) return std::nullopt;
            char* end = nullptr;
            const double seconds = std::strtod(text->c_str(), &end);
            // Written this way round, NaN fails the test too.
            if (text->empty() || *end != 0 || !(seconds >= 0.01 && seconds <= 86400)) {
                error = "a trigger period is a number of seconds from 0.01 to 86400, not \"" + *text + "\"";
                return std::nullopt;
            }
            o.triggerEverySeconds = seconds;
        } else if (a == "--seed") {
            auto text = value();
            if (!text) return std::nullopt;
            const auto seed = unsignedOf(*text);
            if (!seed) {
                error = "a seed is a number from 0 to 4294967295, not \"" + *text + "\"";
                return std::nullopt;
            }
            target().seed = *seed;
        } else if (a == "--fpga-version") {
            auto text = value();
            if (!text) return std::nullopt;
            const auto version = unsignedOf(*text);
            if (!version || *version > 0xFF) {
                error = "an FPGA version is a number from 0 to 255, not \"" + *text + "\"";
                return std::nullopt;
            }
            target().fpgaVersion = static_cast<uint8_t>(*version);
        } else if (a == "--no-noise") {
            target().noise = false;
        } else if (a == "--unthrottled") {
            target().unthrottled = true;
        } else if (a == "--thermal-speed") {
            auto text = value();
            if (!text) return std::nullopt;
            char* end = nullptr;
            const double speed = std::strtod(text->c_str(), &end);
            // Written this way round, NaN fails the test too.
            if (text->empty() || *end != 0 || !(speed >= 0.01 && speed <= 1000)) {
                error = "a thermal speed is a number from 0.01 to 1000, not \"" + *text + "\"";
                return std::nullopt;
            }
            target().thermalSpeed = speed;
        } else if (a == "--fault") {
            auto text = value();
            if (!text) return std::nullopt;
            const auto fault = faultOf(*text);
            if (!fault) {
                error = "bad fault \"" + *text + "\": KIND[:EVERY], EVERY at least 1";
                return std::nullopt;
            }
            target().faults.push_back(*fault);
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    for (; i < argc; ++i) o.command.emplace_back(argv[i]);
    if (o.command.empty()) {
        error = "no command given after --";
        return std::nullopt;
    }
    current();
    o.replugs.resize(o.cameras.size());
    for (auto& camera : o.cameras) camera.triggerInput = o.triggerEverySeconds.has_value();
    for (size_t k = 0; k < o.cameras.size(); ++k)
        if (o.cameras[k].serial.empty())
            o.cameras[k].serial = defaultSerial(o.cameras[k].productId, static_cast<unsigned>(k + 1));
    return o;
}

}  // namespace vrs::tools
