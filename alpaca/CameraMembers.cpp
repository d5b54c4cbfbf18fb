/*
 * Turns a member name, a method and the request's parameters into calls on one CameraDevice, and
 * the result into a MemberReply. A table maps each name to a GET handler, a PUT handler and
 * whether a connection is needed; `run` finds the row, checks these in turn and calls the handler.
 * A handler reads its parameters through `Arguments`, calls the device and wraps the result with
 * `reply` or `replyIf`. A malformed request ends as BadParameter, while a refusal by the device or
 * the driver is a Done reply whose Outcome holds the error. Nothing is kept here between requests:
 * state and locking belong to the device.
 */
#include "CameraMembers.h"

#include <array>
#include <cstring>
#include <ctime>
#include <optional>

namespace vrs::alpaca {

namespace {

using json = nlohmann::json;

// Reads the named parameters of one PUT; the first one missing or malformed becomes
// the reply's problem.
class Arguments {
  public:
    // Keeps only a reference, so the parameters must outlive this object; handlers use it as a
    // local within one call.
    explicit Arguments(const RequestParameters& p) : p_(p) {}

    // An empty result means the parameter was missing or malformed and that `problem_` now says
    // why; the handler then returns `bad()`.
    std::optional<int32_t> int32(const char* name) { return take(p_.int32(name), name, "an integer"); }
    std::optional<double> number(const char* name) { return take(p_.number(name), name, "a number"); }
    std::optional<bool> boolean(const char* name) { return take(p_.boolean(name), name, "True or False"); }

    // Meant for use after one of the reads came back empty; before that `problem_` is empty and
    // the reply would carry no reason.
    MemberReply bad() const { return {MemberReply::Kind::BadParameter, problem_, {}, {}}; }

  private:
    // Shared by the typed reads: passes a valid value through, or turns the parameter's state into
    // a message using `kind` for the expected form.
    template <typename T>
    std::optional<T> take(const Parameter<T>& v, const char* name, const char* kind) {
        if (v.valid()) return v.value;
        // Only the first problem is kept. A startexposure with neither parameter reads Duration,
        // then Light, and reports "missing parameter Duration".
        if (problem_.empty())
            problem_ = v.state == ParameterState::Missing
                           ? std::string("missing parameter ") + name
                           : std::string("parameter ") + name + " must be " + kind;
        return std::nullopt;
    }
    const RequestParameters& p_;
    // Empty until a read fails, which is also how `take` knows that no earlier problem is stored.
    std::string problem_;
};

// For a value that could be had without failure. Callers write json(...) themselves, which makes
// the choice between this overload and the Outcome one plain.
MemberReply reply(json value) {
    return {MemberReply::Kind::Done, {}, Outcome::success(), std::move(value)};
}
// For a call that yields no value. A failed Outcome is still Kind::Done, because the request
// itself was well formed and was carried out as far as the device allowed.
MemberReply reply(Outcome o) {
    return {MemberReply::Kind::Done, {}, std::move(o), nullptr};
}
// For getters that fill a variable and return an Outcome. Callers make the device call in a
// statement of its own: written as replyIf(c.gain(v), v), the order of the arguments is
// unspecified and `v` could be copied before it is filled.
template <typename T>
MemberReply replyIf(Outcome o, T value) {
    // On failure the variable still holds the caller's initial value, so it is dropped rather than
    // sent as a reading.
    if (!o.ok()) return reply(std::move(o));
    return reply(json(value));
}
MemberReply notImplemented(const char* what) {
    return reply(Outcome::failure(AlpacaError::NotImplemented, what));
}

// Copies a fixed-size character field that may lack a terminator when full: four bytes "ABCD" with
// size 4 give four characters, and "AB" followed by a zero gives two.
std::string text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Both facts must agree: a camera flagged as colour but with the mono pattern counts as
// monochrome, so it reports no Bayer offsets.
bool isColour(const _VRSCameraProperties& p) {
    return p.isColor == VRS_TRUE && p.bayerPattern != VRS_BAYER_MONO;
}

// Where the red pixel of an RGGB cell sits relative to the top-left pixel.
std::array<int, 2> bayerOffsets(_VRSBayerPattern pattern) {
    // The result is {x, y}. With GR the top row runs G, R, so red is one pixel to the right: {1,
    // 0}. With GB red starts the second row: {0, 1}.
    switch (pattern) {
        case VRS_BAYER_GR:
            return {1, 0};
        case VRS_BAYER_GB:
            return {0, 1};
        case VRS_BAYER_BG:
            return {1, 1};
        // Covers the pattern that already starts with red, and any other value. Callers rule out
        // monochrome first, since it would also get {0, 0} here.
        default:
            return {0, 0};
    }
}

// Formats a time as UTC with milliseconds and no zone suffix; 1500 ms after the epoch becomes
// 1970-01-01T00:00:01.500.
std::string fitsTime(std::chrono::system_clock::time_point t) {
    // Cut to whole milliseconds once, so the seconds and the fraction below come from the same
    // number: 1234567 ms splits into 1234 s and 567 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    // Writes into the local `utc`, unlike gmtime, whose shared buffer another thread could
    // overwrite before it is printed.
    gmtime_r(&seconds, &utc);
    char out[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
             utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms % 1000));
    return out;
}

using Handler = MemberReply (*)(CameraDevice&, const RequestParameters&);

// One row of the table. Handlers are plain function pointers, so they carry no state and the table
// can be built at compile time.
struct Member {
    const char* name;
    Handler get;  // null: no GET
    Handler put;  // null: no PUT
    // Checked by `run` before the handler is called, so handlers don't test it themselves.
    bool needsConnection;
};

// Members of every device.

MemberReply getConnected(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.connected()));
}
MemberReply putConnected(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto on = a.boolean("Connected");
    // Tests whether the parameter was read, not its value: Connected=False passes here and leads
    // to disconnect() below.
    if (!on) return a.bad();
    return reply(*on ? c.connect() : c.disconnect());
}
MemberReply putConnect(CameraDevice& c, const RequestParameters&) {
    return reply(c.connect());
}
MemberReply putDisconnect(CameraDevice& c, const RequestParameters&) {
    return reply(c.disconnect());
}
// Connecting and disconnecting finish before their reply.
MemberReply getConnecting(CameraDevice&, const RequestParameters&) {
    return reply(json(false));
}
MemberReply getName(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.model()));
}
MemberReply getDescription(CameraDevice& c, const RequestParameters&) {
    const auto p = c.properties();
    return reply(json("Varenstar " + c.model() + " (" + text(p.sensorName, sizeof p.sensorName) +
                      "), serial " + c.serial()));
}
MemberReply getDriverInfo(CameraDevice&, const RequestParameters&) {
    return reply(json(CameraMembers::driverInfo()));
}
MemberReply getDriverVersion(CameraDevice&, const RequestParameters&) {
    return reply(json(CameraMembers::driverVersion()));
}
MemberReply getInterfaceVersion(CameraDevice&, const RequestParameters&) {
    return reply(json(CameraMembers::kInterfaceVersion));
}
MemberReply getSupportedActions(CameraDevice&, const RequestParameters&) {
    // An explicit empty array, so clients get [] where a default json value would be null.
    return reply(json::array());
}
// The parameter is checked first, so a request without Action is a bad request, and only a
// complete one is told that there are no actions.
MemberReply putAction(CameraDevice&, const RequestParameters& p) {
    if (!p.text("Action")) return {MemberReply::Kind::BadParameter, "missing parameter Action", {}, {}};
    return notImplemented("the camera has no actions");
}
// Serves commandblind, commandbool and commandstring alike. Raw must be present and read as a
// boolean, though its value is not used.
MemberReply putCommand(CameraDevice&, const RequestParameters& p) {
    Arguments a(p);
    if (!p.text("Command")) return {MemberReply::Kind::BadParameter, "missing parameter Command", {}, {}};
    if (!a.boolean("Raw")) return a.bad();
    return notImplemented("the camera takes no commands");
}
// Gathers several readings in one reply. Each comes from its own call on the device with no lock
// held across them, so they need not describe the same instant: CameraState may say exposing while
// ImageReady, read later, is already true.
MemberReply getDeviceState(CameraDevice& c, const RequestParameters&) {
    json state = json::array();
    // Two pairs that each start with a string make the json library build an object, so an entry
    // reads {"Name": "ImageReady", "Value": true}.
    auto add = [&](const char* name, json v) { state.push_back({{"Name", name}, {"Value", std::move(v)}}); };
    add("CameraState", int(c.state()));
    double t = 0;
    // A reading that fails is left out instead of failing the whole reply; with neither
    // temperature nor cooler power, the other four entries are still sent.
    if (c.temperature(t).ok()) add("CCDTemperature", t);
    double power = 0;
    if (c.coolerPower(power).ok()) add("CoolerPower", power);
    add("ImageReady", c.imageReady());
    add("IsPulseGuiding", c.pulseGuiding());
    add("PercentCompleted", c.percentCompleted());
    return reply(std::move(state));
}

// Fixed facts about the sensor.

MemberReply getBayerOffsetX(CameraDevice& c, const RequestParameters&) {
    const auto p = c.properties();
    // Needed before the lookup: bayerOffsets would answer 0 for a monochrome sensor, which a
    // client would take for a real offset.
    if (!isColour(p)) return notImplemented("a monochrome sensor has no Bayer matrix");
    return reply(json(bayerOffsets(p.bayerPattern)[0]));
}
MemberReply getBayerOffsetY(CameraDevice& c, const RequestParameters&) {
    const auto p = c.properties();
    if (!isColour(p)) return notImplemented("a monochrome sensor has no Bayer matrix");
    return reply(json(bayerOffsets(p.bayerPattern)[1]));
}
MemberReply getSensorType(CameraDevice& c, const RequestParameters&) {
    // Frames are the raw mosaic: RGGB with its offsets, or monochrome.
    return reply(json(isColour(c.properties()) ? 2 : 0));
}
MemberReply getSensorName(CameraDevice& c, const RequestParameters&) {
    const auto p = c.properties();
    return reply(json(text(p.sensorName, sizeof p.sensorName)));
}
MemberReply getCameraXSize(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.properties().maxWidth));
}
MemberReply getCameraYSize(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.properties().maxHeight));
}
// The properties hold a single pixel size, so pixelsizex and pixelsizey both use this handler.
MemberReply getPixelSize(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.properties().pixelSize));
}
MemberReply getMaxAdu(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.maxAdu()));
}
MemberReply getMaxBin(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.maxBin()));
}
// Shared by capability members whose answer is fixed for every camera, like getFalse below. These
// answers must stay in step with the handlers: canstopexposure is false because stopexposure is
// not implemented.
MemberReply getTrue(CameraDevice&, const RequestParameters&) {
    return reply(json(true));
}
MemberReply getFalse(CameraDevice&, const RequestParameters&) {
    return reply(json(false));
}
// Answers both cangetcoolerpower and cansetccdtemperature, since each depends only on the camera
// having a cooler.
MemberReply getCanCool(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.properties().hasCooler == VRS_TRUE));
}
MemberReply getCanPulseGuide(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.properties().hasST4Port == VRS_TRUE));
}
// The device gives both limits in one call; the one not asked for is ignored here and in
// getExposureMax.
MemberReply getExposureMin(CameraDevice& c, const RequestParameters&) {
    double min = 0, max = 0;
    if (!c.exposureRange(min, max)) return notImplemented("the camera reports no exposure range");
    return reply(json(min));
}
MemberReply getExposureMax(CameraDevice& c, const RequestParameters&) {
    double min = 0, max = 0;
    if (!c.exposureRange(min, max)) return notImplemented("the camera reports no exposure range");
    return reply(json(max));
}
MemberReply getExposureResolution(CameraDevice&, const RequestParameters&) {
    return reply(json(1e-6));  // the camera times exposures in microseconds
}
MemberReply getElectronsPerAdu(CameraDevice& c, const RequestParameters&) {
    double v = 0;
    Outcome o = c.electronsPerAdu(v);
    return replyIf(std::move(o), v);
}
// Listing a member with this handler makes a request for it a NotImplemented outcome; leaving it
// out of the table would make its name unknown instead.
MemberReply notImplementedMember(CameraDevice&, const RequestParameters&) {
    return notImplemented("the camera does not offer this");
}

// Binning and the region.

MemberReply getBin(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.bin()));
}
// `name` is the parameter to look for: a PUT to biny must carry BinY, and BinX alone is reported
// as missing BinY.
MemberReply putBin(CameraDevice& c, const RequestParameters& p, const char* name) {
    Arguments a(p);
    const auto bin = a.int32(name);
    if (!bin) return a.bad();
    // Both axes bin alike, so either sets both.
    return reply(c.setBin(*bin));
}
MemberReply putBinX(CameraDevice& c, const RequestParameters& p) {
    return putBin(c, p, "BinX");
}
MemberReply putBinY(CameraDevice& c, const RequestParameters& p) {
    return putBin(c, p, "BinY");
}
MemberReply getStartX(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.startX()));
}
MemberReply getStartY(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.startY()));
}
MemberReply getNumX(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.numX()));
}
MemberReply getNumY(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.numY()));
}
// Common body of the region setters. The setter is a template argument, fixed at compile time;
// only the integer form is checked here, and whether the value is acceptable is left to the
// device.
template <Outcome (CameraDevice::*set)(int)>
MemberReply putInt(CameraDevice& c, const RequestParameters& p, const char* name) {
    Arguments a(p);
    const auto v = a.int32(name);
    if (!v) return a.bad();
    return reply((c.*set)(*v));
}
// A wrapper is needed because the table's Handler type has no room for the parameter's name; the
// three below follow the same pattern.
MemberReply putStartX(CameraDevice& c, const RequestParameters& p) {
    return putInt<&CameraDevice::setStartX>(c, p, "StartX");
}
MemberReply putStartY(CameraDevice& c, const RequestParameters& p) {
    return putInt<&CameraDevice::setStartY>(c, p, "StartY");
}
MemberReply putNumX(CameraDevice& c, const RequestParameters& p) {
    return putInt<&CameraDevice::setNumX>(c, p, "NumX");
}
MemberReply putNumY(CameraDevice& c, const RequestParameters& p) {
    return putInt<&CameraDevice::setNumY>(c, p, "NumY");
}

// Exposures.

MemberReply putStartExposure(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto duration = a.number("Duration");
    const auto light = a.boolean("Light");
    // Both are read before either is tested, so the message names the first in reading order. As
    // with Connected, `!light` means unreadable; Light=False goes on to the device.
    if (!duration || !light) return a.bad();
    // The reply tells whether the exposure was started, not that it finished: it runs on the
    // device's own thread, and clients poll imageready or camerastate.
    return reply(c.startExposure(*duration, *light));
}
MemberReply putAbortExposure(CameraDevice& c, const RequestParameters&) {
    return reply(c.abortExposure());
}
MemberReply putStopExposure(CameraDevice&, const RequestParameters&) {
    // The camera cannot end an exposure early and still read it out.
    return notImplemented("the camera cannot stop an exposure early; abort it instead");
}
MemberReply getCameraState(CameraDevice& c, const RequestParameters&) {
    // The enum's numbers go to the client as they are, so renumbering CameraState would change the
    // protocol.
    return reply(json(int(c.state())));
}
MemberReply getImageReady(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.imageReady()));
}
MemberReply getPercentCompleted(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.percentCompleted()));
}
MemberReply getLastExposureDuration(CameraDevice& c, const RequestParameters&) {
    std::chrono::system_clock::time_point start;
    double duration = 0;
    // Before the first exposure there is no value to give, and a duration of 0 would look like a
    // real one.
    if (!c.lastExposure(start, duration))
        return reply(Outcome::failure(AlpacaError::InvalidOperation, "no exposure has been taken"));
    return reply(json(duration));
}
MemberReply getLastExposureStartTime(CameraDevice& c, const RequestParameters&) {
    std::chrono::system_clock::time_point start;
    double duration = 0;
    if (!c.lastExposure(start, duration))
        return reply(Outcome::failure(AlpacaError::InvalidOperation, "no exposure has been taken"));
    return reply(json(fitsTime(start)));
}

// Gain, offset, readout.

MemberReply getGain(CameraDevice& c, const RequestParameters&) {
    int64_t v = 0;
    Outcome o = c.gain(v);
    return replyIf(std::move(o), v);
}
MemberReply putGain(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto v = a.int32("Gain");
    if (!v) return a.bad();
    return reply(c.setGain(*v));
}
MemberReply getGainMin(CameraDevice& c, const RequestParameters&) {
    const auto r = c.gainRange();
    // An empty range means the control is not available, so this becomes NotImplemented rather
    // than a made-up limit; the offset limits work alike.
    return r ? reply(json(r->min)) : notImplemented("the camera has no gain");
}
MemberReply getGainMax(CameraDevice& c, const RequestParameters&) {
    const auto r = c.gainRange();
    return r ? reply(json(r->max)) : notImplemented("the camera has no gain");
}
MemberReply getOffset(CameraDevice& c, const RequestParameters&) {
    int64_t v = 0;
    Outcome o = c.offset(v);
    return replyIf(std::move(o), v);
}
MemberReply putOffset(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto v = a.int32("Offset");
    if (!v) return a.bad();
    return reply(c.setOffset(*v));
}
MemberReply getOffsetMin(CameraDevice& c, const RequestParameters&) {
    const auto r = c.offsetRange();
    return r ? reply(json(r->min)) : notImplemented("the camera has no offset");
}
MemberReply getOffsetMax(CameraDevice& c, const RequestParameters&) {
    const auto r = c.offsetRange();
    return r ? reply(json(r->max)) : notImplemented("the camera has no offset");
}
// Gain is offered as a numeric range, not as a list of named settings, so the list is refused
// while gainmin and gainmax answer.
MemberReply getGainNames(CameraDevice&, const RequestParameters&) {
    return notImplemented("gain is a value between GainMin and GainMax");
}
MemberReply getOffsetNames(CameraDevice&, const RequestParameters&) {
    return notImplemented("offset is a value between OffsetMin and OffsetMax");
}
MemberReply getReadoutModes(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.readoutModes()));
}
MemberReply getReadoutMode(CameraDevice& c, const RequestParameters&) {
    int index = 0;
    Outcome o = c.readoutMode(index);
    return replyIf(std::move(o), index);
}
MemberReply putReadoutMode(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto v = a.int32("ReadoutMode");
    if (!v) return a.bad();
    return reply(c.setReadoutMode(*v));
}
// Agrees with canfastreadout being false. A malformed value is still reported as a bad parameter
// before the refusal.
MemberReply putFastReadout(CameraDevice&, const RequestParameters& p) {
    Arguments a(p);
    if (!a.boolean("FastReadout")) return a.bad();
    return notImplemented("the camera has no fast readout");
}
MemberReply putSubExposure(CameraDevice&, const RequestParameters& p) {
    Arguments a(p);
    if (!a.number("SubExposureDuration")) return a.bad();
    return notImplemented("the camera takes no sub-exposures");
}

// Cooling.

MemberReply getCcdTemperature(CameraDevice& c, const RequestParameters&) {
    double t = 0;
    Outcome o = c.temperature(t);
    return replyIf(std::move(o), t);
}
MemberReply getCoolerOn(CameraDevice& c, const RequestParameters&) {
    bool on = false;
    Outcome o = c.coolerOn(on);
    return replyIf(std::move(o), on);
}
MemberReply putCoolerOn(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto on = a.boolean("CoolerOn");
    if (!on) return a.bad();
    return reply(c.setCoolerOn(*on));
}
MemberReply getCoolerPower(CameraDevice& c, const RequestParameters&) {
    double power = 0;
    Outcome o = c.coolerPower(power);
    return replyIf(std::move(o), power);
}
MemberReply getSetCcdTemperature(CameraDevice& c, const RequestParameters&) {
    double t = 0;
    Outcome o = c.setPoint(t);
    return replyIf(std::move(o), t);
}
MemberReply putSetCcdTemperature(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto t = a.number("SetCCDTemperature");
    if (!t) return a.bad();
    return reply(c.setSetPoint(*t));
}

// Guiding.

MemberReply putPulseGuide(CameraDevice& c, const RequestParameters& p) {
    Arguments a(p);
    const auto direction = a.int32("Direction");
    const auto duration = a.int32("Duration");
    if (!direction || !duration) return a.bad();
    // Checked before the cast so that the device gets one of the four named directions, 0 for
    // north to 3 for west. A Direction of 4 is a well-formed integer, hence an InvalidValue
    // outcome and not a bad parameter.
    if (*direction < 0 || *direction > 3)
        return reply(Outcome::failure(AlpacaError::InvalidValue, "Direction must be 0 to 3"));
    return reply(c.pulseGuide(GuideDirection(*direction), *duration));
}
MemberReply getIsPulseGuiding(CameraDevice& c, const RequestParameters&) {
    return reply(json(c.pulseGuiding()));
}

// imagearray streams its reply and is the server's own; it is listed so that its name
// and method are checked like the others'.
MemberReply streamedElsewhere(CameraDevice&, const RequestParameters&) {
    return notImplemented("streamed by the server");
}

// A new member needs a handler and a row here. Names are lower case and matched exactly; row order
// has no effect as long as each name appears once, since the first match wins. A nullptr column
// makes that method a WrongMethod reply. Members that must work before connecting, such as connect
// and name, have false in the last column.
constexpr Member kMembers[] = {
    // name, GET, PUT, needs a connection
    {"action", nullptr, putAction, false},
    {"commandblind", nullptr, putCommand, false},
    {"commandbool", nullptr, putCommand, false},
    {"commandstring", nullptr, putCommand, false},
    {"connect", nullptr, putConnect, false},
    {"connected", getConnected, putConnected, false},
    {"connecting", getConnecting, nullptr, false},
    {"description", getDescription, nullptr, false},
    {"devicestate", getDeviceState, nullptr, true},
    {"disconnect", nullptr, putDisconnect, false},
    {"driverinfo", getDriverInfo, nullptr, false},
    {"driverversion", getDriverVersion, nullptr, false},
    {"interfaceversion", getInterfaceVersion, nullptr, false},
    {"name", getName, nullptr, false},
    {"supportedactions", getSupportedActions, nullptr, false},

    {"bayeroffsetx", getBayerOffsetX, nullptr, true},
    {"bayeroffsety", getBayerOffsetY, nullptr, true},
    {"binx", getBin, putBinX, true},
    {"biny", getBin, putBinY, true},
    {"camerastate", getCameraState, nullptr, true},
    {"cameraxsize", getCameraXSize, nullptr, true},
    {"cameraysize", getCameraYSize, nullptr, true},
    {"canabortexposure", getTrue, nullptr, true},
    {"canasymmetricbin", getFalse, nullptr, true},
    {"canfastreadout", getFalse, nullptr, true},
    {"cangetcoolerpower", getCanCool, nullptr, true},
    {"canpulseguide", getCanPulseGuide, nullptr, true},
    {"cansetccdtemperature", getCanCool, nullptr, true},
    {"canstopexposure", getFalse, nullptr, true},
    {"ccdtemperature", getCcdTemperature, nullptr, true},
    {"cooleron", getCoolerOn, putCoolerOn, true},
    {"coolerpower", getCoolerPower, nullptr, true},
    {"electronsperadu", getElectronsPerAdu, nullptr, true},
    {"exposuremax", getExposureMax, nullptr, true},
    {"exposuremin", getExposureMin, nullptr, true},
    {"exposureresolution", getExposureResolution, nullptr, true},
    {"fastreadout", notImplementedMember, putFastReadout, true},
    {"fullwellcapacity", notImplementedMember, nullptr, true},
    {"gain", getGain, putGain, true},
    {"gainmax", getGainMax, nullptr, true},
    {"gainmin", getGainMin, nullptr, true},
    {"gains", getGainNames, nullptr, true},
    {"hasshutter", getFalse, nullptr, true},
    {"heatsinktemperature", notImplementedMember, nullptr, true},
    {"imagearray", streamedElsewhere, nullptr, true},
    {"imagearrayvariant", notImplementedMember, nullptr, true},
    {"imageready", getImageReady, nullptr, true},
    {"ispulseguiding", getIsPulseGuiding, nullptr, true},
    {"lastexposureduration", getLastExposureDuration, nullptr, true},
    {"lastexposurestarttime", getLastExposureStartTime, nullptr, true},
    {"maxadu", getMaxAdu, nullptr, true},
    {"maxbinx", getMaxBin, nullptr, true},
    {"maxbiny", getMaxBin, nullptr, true},
    {"numx", getNumX, putNumX, true},
    {"numy", getNumY, putNumY, true},
    {"offset", getOffset, putOffset, true},
    {"offsetmax", getOffsetMax, nullptr, true},
    {"offsetmin", getOffsetMin, nullptr, true},
    {"offsets", getOffsetNames, nullptr, true},
    {"percentcompleted", getPercentCompleted, nullptr, true},
    {"pixelsizex", getPixelSize, nullptr, true},
    {"pixelsizey", getPixelSize, nullptr, true},
    {"readoutmode", getReadoutMode, putReadoutMode, true},
    {"readoutmodes", getReadoutModes, nullptr, true},
    {"sensorname", getSensorName, nullptr, true},
    {"sensortype", getSensorType, nullptr, true},
    {"setccdtemperature", getSetCcdTemperature, putSetCcdTemperature, true},
    {"startx", getStartX, putStartX, true},
    {"starty", getStartY, putStartY, true},
    {"subexposureduration", notImplementedMember, putSubExposure, true},
    {"abortexposure", nullptr, putAbortExposure, true},
    {"pulseguide", nullptr, putPulseGuide, true},
    {"startexposure", nullptr, putStartExposure, true},
    {"stopexposure", nullptr, putStopExposure, true},
};

// A linear search, case-sensitive: "gain" is found and "Gain" is not. The pointer leads into the
// constant table and so stays valid; null means no such member.
const Member* lookup(std::string_view name) {
    for (const Member& m : kMembers)
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace

// Judges the name alone; a known member may still refuse the method or need a connection.
bool CameraMembers::known(std::string_view member) {
    return lookup(member) != nullptr;
}

// The order of the checks decides which problem is reported: name, method, connection, then
// parameters inside the handler. A PUT to gainmax is WrongMethod even while disconnected, and a
// PUT to gain with a malformed Gain while disconnected gives NotConnected, because the handler
// that reads it is never reached.
MemberReply CameraMembers::run(CameraDevice& camera, std::string_view member, Method method,
                               const RequestParameters& parameters) {
    const Member* m = lookup(member);
    if (!m)
        return {MemberReply::Kind::UnknownMember, "no camera member '" + std::string(member) + "'", {}, {}};
    // Any method other than Get uses the PUT column.
    const Handler h = method == Method::Get ? m->get : m->put;
    if (!h)
        return {
            MemberReply::Kind::WrongMethod,
            std::string("camera member '") + m->name + "' has no " + (method == Method::Get ? "GET" : "PUT"),
            {},
            {}};
    // A Done reply with a NotConnected outcome, since the request itself is valid. This reads the
    // state at one moment and holds no lock while the handler runs.
    if (m->needsConnection && !camera.connected())
        return reply(Outcome::failure(AlpacaError::NotConnected, "the camera is not connected"));
    return h(camera, parameters);
}

// The library's version is asked for at run time, so the text names the one in use.
std::string CameraMembers::driverInfo() {
    return std::string("vrs-alpaca: Varenstar cameras over the network, on libvarenstar ") +
           VRSGetSDKVersion();
}

// Unlike the library's version above, this one is a macro fixed when the program is built.
std::string CameraMembers::driverVersion() {
    return VRS_ALPACA_VERSION;
}

}  // namespace vrs::alpaca
