/*
 * Serves the browser's live view over HTTP, turning requests into camera calls and replying with
 * JSON, pixels or a FITS file. Per-camera state (running, exposure, cached focus figure) sits in
 * live_ under mutex_; frame() and status() copy it out and let the lock go before the slow camera
 * work. settings() writes running and exposure, frame() reads them to start and await exposures,
 * and focusOf() keeps the latest figure, which status() and frame() share.
 */
#include "LiveView.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>

#include "FitsWriter.h"
#include "LivePage.h"
#include "LivePreview.h"
#include "RequestParameters.h"

namespace vrs::alpaca {

namespace {

using json = nlohmann::json;

// How long a frame request waits beyond the exposure; it is asked again after.
constexpr int kFrameSlackMs = 10000;

// The replace handler substitutes a character for invalid UTF-8, so a camera name or error message
// with odd bytes still yields JSON; the default handler would throw from dump().
void sendJson(httplib::Response& res, const json& j) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(j.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain");
}

// A failed read becomes null, so the page can tell it from a real 0. The outcome has to be stored
// before this call: in orNull(camera.gain(x), x) the compiler may copy x before gain() has filled
// it.
template <typename T>
json orNull(const Outcome& o, T value) {
    return o.ok() ? json(value) : json(nullptr);
}

}  // namespace

// The handlers keep `this`, so the LiveView has to outlive the server's use of them.
void LiveView::install(httplib::Server& http) {
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(kLivePage, "text/html; charset=utf-8");
    });
    http.Get("/live/cameras", [this](const httplib::Request&, httplib::Response& res) { cameras(res); });
    auto withCamera = [this](auto handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            // Ten digits can exceed 32 bits: 4294967296 passes the pattern and would wrap to
            // camera 0 in the cast, so the range is tested first.
            const auto number = RequestParameters::parseInteger(req.matches[1].str());
            const auto camera = number && *number >= 0 && *number <= 0xFFFFFFFFll
                                    ? devices_.find(uint32_t(*number))
                                    : nullptr;
            if (!camera) return refuse(res, 404, "no such camera");
            handler(*camera, req, res);
        };
    };
    http.Get(R"(/live/(\d{1,10})/status)", withCamera([this](CameraDevice& c, const httplib::Request&,
                                                             httplib::Response& res) { status(c, res); }));
    http.Put(R"(/live/(\d{1,10})/settings)",
             withCamera([this](CameraDevice& c, const httplib::Request& req, httplib::Response& res) {
                 settings(c, req, res);
             }));
    http.Get(R"(/live/(\d{1,10})/frame)", withCamera([this](CameraDevice& c, const httplib::Request& req,
                                                            httplib::Response& res) { frame(c, req, res); }));
    http.Get(R"(/live/(\d{1,10})/frame\.fits)", withCamera([this](CameraDevice& c, const httplib::Request&,
                                                                  httplib::Response& res) { fits(c, res); }));
}

void LiveView::cameras(httplib::Response& res) {
    json list = json::array();
    for (const auto& c : devices_.attached()) {
        const auto p = c->properties();
        list.push_back({{"number", c->deviceNumber()},
                        {"name", c->model()},
                        {"serial", c->serial()},
                        {"colour", p.isColor == VRS_TRUE},
                        {"connected", c->connected()}});
    }
    sendJson(res, list);
}

// Gives the fields known without a connection, then, if connected, what the camera reports.
// Ranges, cooler fields and the focus figure are left out when there are none, while a failed read
// is null, so a client has to allow for both.
void LiveView::status(CameraDevice& camera, httplib::Response& res) {
    Live live;
    {
        // operator[] creates the entry on first use with the defaults of Live: not running, 0.5 s.
        std::lock_guard lock(mutex_);
        live = live_[camera.deviceNumber()];
    }
    json s{{"name", camera.model()},
           {"connected", camera.connected()},
           {"running", live.running},
           {"exposure", live.exposure},
           {"state", int(camera.state())}};
    if (camera.connected()) {
        const auto p = camera.properties();
        double min = 0, max = 0;
        if (camera.exposureRange(min, max)) s["exposureRange"] = {min, max};
        int64_t gain = 0, offset = 0;
        const Outcome g = camera.gain(gain), o = camera.offset(offset);
        s["gain"] = orNull(g, gain);
        s["offset"] = orNull(o, offset);
        if (const auto r = camera.gainRange()) s["gainRange"] = {r->min, r->max};
        if (const auto r = camera.offsetRange()) s["offsetRange"] = {r->min, r->max};
        double t = 0, power = 0, point = 0;
        bool on = false;
        const Outcome to = camera.temperature(t);
        s["temperature"] = orNull(to, t);
        if (p.hasCooler == VRS_TRUE) {
            const Outcome po = camera.coolerPower(power), co = camera.coolerOn(on),
                          so = camera.setPoint(point);
            s["coolerPower"] = orNull(po, power);
            s["coolerOn"] = orNull(co, on);
            s["setPoint"] = orNull(so, point);
        }
        s["region"] = {camera.startX(), camera.startY(), camera.numX(), camera.numY()};
        s["bin"] = camera.bin();
        s["sensor"] = {p.maxWidth, p.maxHeight};
        if (const FramePtr f = camera.lastFrame()) {
            const FocusFigure focus = focusOf(camera, f);
            s["sequence"] = f->sequence;
            s["hfr"] = focus.hfr;
            s["stars"] = focus.stars;
        }
    }
    sendJson(res, s);
}

// Applies the fields in a fixed order and goes on after a failure. Each failure adds a line to
// `problems`, and the reply is 200 either way. Missing or malformed fields leave their setting as
// it was.
void LiveView::settings(CameraDevice& camera, const httplib::Request& req, httplib::Response& res) {
    std::vector<std::pair<std::string, std::string>> pairs(req.params.begin(), req.params.end());
    const RequestParameters p(pairs);
    std::vector<std::string> problems;
    auto check = [&](const char* what, const Outcome& o) {
        if (!o.ok()) problems.push_back(std::string(what) + ": " + o.message);
    };
    const auto run = p.boolean("Run");
    // Connecting comes first, so one request can both connect the camera and set its controls.
    if (run.valid() && run.value && !camera.connected()) check("connect", camera.connect());
    if (const auto e = p.number("Exposure"); e.valid()) {
        double min = 0, max = 0;
        // Without a range from the camera the value only has to be above 0. It is used from the
        // next startExposure() on; an exposure under way keeps its length.
        if (camera.exposureRange(min, max) && (e.value < min || e.value > max))
            problems.push_back("exposure outside " + std::to_string(min) + " to " + std::to_string(max) +
                               " s");
        else if (e.value > 0) {
            std::lock_guard lock(mutex_);
            live_[camera.deviceNumber()].exposure = e.value;
        }
    }
    if (const auto g = p.int32("Gain"); g.valid()) check("gain", camera.setGain(g.value));
    if (const auto o = p.int32("Offset"); o.valid()) check("offset", camera.setOffset(o.value));
    if (const auto full = p.boolean("FullFrame"); full.valid() && full.value) {
        const auto props = camera.properties();
        check("region", camera.setStartX(0));
        check("region", camera.setStartY(0));
        // The size is counted in binned pixels: a 9576-wide sensor at bin 2 gives 4788, and a
        // remainder is dropped.
        check("region", camera.setNumX(props.maxWidth / camera.bin()));
        check("region", camera.setNumY(props.maxHeight / camera.bin()));
    } else {
        const auto x = p.int32("StartX"), y = p.int32("StartY"), w = p.int32("NumX"), h = p.int32("NumY");
        if (x.valid() && y.valid() && w.valid() && h.valid()) {
            check("region", camera.setStartX(x.value));
            check("region", camera.setStartY(y.value));
            check("region", camera.setNumX(w.value));
            check("region", camera.setNumY(h.value));
        }
    }
    if (const auto on = p.boolean("CoolerOn"); on.valid()) check("cooler", camera.setCoolerOn(on.value));
    if (const auto t = p.number("SetPoint"); t.valid()) check("set point", camera.setSetPoint(t.value));
    if (run.valid()) {
        std::lock_guard lock(mutex_);
        // Written before the abort below, so that a frame request coming after the abort reads
        // running as false and starts no new exposure. It is also false when connecting failed
        // above.
        live_[camera.deviceNumber()].running = run.value && camera.connected();
    }
    if (run.valid() && !run.value && camera.state() == CameraState::Exposing) camera.abortExposure();
    sendJson(res, {{"problems", problems}});
}

void LiveView::frame(CameraDevice& camera, const httplib::Request& req, httplib::Response& res) {
    // A missing parameter reads as an empty string, which parseInteger refuses, so value_or
    // supplies the default. A negative `after` becomes 0 and does not wrap to a huge unsigned
    // number.
    const uint64_t after = uint64_t(
        std::max<int64_t>(0, RequestParameters::parseInteger(req.get_param_value("after")).value_or(0)));
    const int width = int(std::clamp<int64_t>(
        RequestParameters::parseInteger(req.get_param_value("width")).value_or(1024), 16, 8192));
    const int height = int(std::clamp<int64_t>(
        RequestParameters::parseInteger(req.get_param_value("height")).value_or(768), 16, 8192));
    Live live;
    {
        std::lock_guard lock(mutex_);
        live = live_[camera.deviceNumber()];
    }
    const FramePtr last = camera.lastFrame();
    // An exposure is started only for a running camera that has no newer frame waiting and is not
    // busy. The Error state counts as free, so a failed exposure is followed by another try.
    if (live.running && camera.connected() && !(last && last->sequence > after)) {
        const CameraState s = camera.state();
        if (s == CameraState::Idle || s == CameraState::Error) camera.startExposure(live.exposure, true);
    }
    // At 0.5 s this waits up to 500 + 10000 = 10500 ms.
    const FramePtr f =
        camera.waitFrame(after, std::chrono::milliseconds(int64_t(live.exposure * 1000) + kFrameSlackMs));
    if (!f || f->sequence <= after) {
        res.status = 204;
        return;
    }
    const auto p = camera.properties();
    const _VRSBayerPattern pattern = p.isColor == VRS_TRUE ? p.bayerPattern : VRS_BAYER_MONO;
    const Preview preview = LivePreview::make(*f, pattern, width, height);
    const FocusFigure focus = focusOf(camera, f);
    json header{{"sequence", f->sequence},
                {"width", preview.width},
                {"height", preview.height},
                {"channels", preview.channels},
                {"scale", preview.scale},
                {"frame", {f->startX, f->startY, f->image.width, f->image.height}},
                {"bin", f->bin},
                {"exposure", f->duration},
                {"hfr", focus.hfr},
                {"stars", focus.stars}};
    std::string text = header.dump();
    // The pixels start on an even byte, as 16-bit arrays in the browser need.
    if ((4 + text.size()) % 2) text += ' ';
    std::string body;
    // Taken after the padding, so the length covers the added space, which JSON allows at its end:
    // a 201-byte header becomes 202 and the pixels start at byte 206. Length and pixels go out in
    // this machine's byte order.
    const uint32_t n = uint32_t(text.size());
    body.append(reinterpret_cast<const char*>(&n), 4);
    body += text;
    body.append(reinterpret_cast<const char*>(preview.pixels.data()), preview.pixels.size() * 2);
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "application/octet-stream");
}

// Returns the cached figure if it belongs to this frame, else measures. The lock is released
// during the measuring so that other requests are not held up; two of them may then measure the
// same frame, and the later result replaces the earlier.
FocusFigure LiveView::focusOf(CameraDevice& camera, const FramePtr& frame) {
    {
        std::lock_guard lock(mutex_);
        const Live& live = live_[camera.deviceNumber()];
        if (live.measured == frame->sequence) return live.focus;
    }
    const auto p = camera.properties();
    int w = 0, h = 0;
    const auto image =
        LivePreview::brightness(*frame, p.isColor == VRS_TRUE ? p.bayerPattern : VRS_BAYER_MONO, w, h);
    // A colour frame is measured on its 2x2 cells: 6000 pixels across give w = 3000, a factor of
    // 2, and an hfr of 1.5 becomes 3. For a monochrome one the factor is 1.
    FocusFigure focus = FocusMeasure::measure(image, w, h);
    // In the frame's pixels, whichever image it was measured on.
    if (w) focus.hfr *= double(frame->image.width) / w;
    std::lock_guard lock(mutex_);
    Live& live = live_[camera.deviceNumber()];
    live.measured = frame->sequence;
    live.focus = focus;
    return focus;
}

void LiveView::fits(CameraDevice& camera, httplib::Response& res) {
    const FramePtr f = camera.lastFrame();
    if (!f) return refuse(res, 404, "no frame yet");
    const auto p = camera.properties();
    cli::FitsWriter::Keys keys;
    keys.exposureSeconds = f->duration;
    keys.start = f->start;
    keys.instrument = camera.model();
    keys.bin = f->bin;
    keys.pixelSizeUm = p.pixelSize;
    keys.startX = f->startX;
    keys.startY = f->startY;
    int64_t gain = 0, offset = 0;
    // A failed read leaves the key untouched, so the 0 above is not passed off as a gain.
    if (camera.gain(gain).ok()) keys.gain = long(gain);
    if (camera.offset(offset).ok()) keys.offset = long(offset);
    if (p.isColor == VRS_TRUE) {
        static const char* names[4] = {"RGGB", "BGGR", "GRBG", "GBRG"};
        // The enum value is the index, so the names need the order of the enum, with VRS_BAYER_RG
        // at 0. The test keeps other values from reading outside the array.
        if (p.bayerPattern >= VRS_BAYER_RG && p.bayerPattern <= VRS_BAYER_GB)
            keys.bayerPattern = names[p.bayerPattern];
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!cli::FitsWriter::encode(f->image, keys, bytes, error)) return refuse(res, 500, error);
    res.status = 200;
    res.set_header("Content-Disposition",
                   "attachment; filename=\"frame-" + std::to_string(f->sequence) + ".fits\"");
    res.set_content(std::string(bytes.begin(), bytes.end()), "application/fits");
}

}  // namespace vrs::alpaca
