/*
 * Answers Alpaca requests over HTTP for the cameras in a DeviceDirectory. Handlers registered on
 * the HTTP server check the path, find the camera and hand the member to CameraMembers, then wrap
 * the result in a JSON reply; a ready image is streamed piece by piece instead. A malformed
 * request gets status 400 with plain text, while a member that was understood but failed gets
 * status 200 with its error in ErrorNumber. Handlers can run on several threads at once and share
 * the directory, the live view and the atomic transaction counter.
 */
#include "AlpacaServer.h"

#include <unistd.h>

#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "CameraMembers.h"
#include "ImageEncoder.h"
#include "RequestParameters.h"

namespace vrs::alpaca {

namespace {

using json = nlohmann::json;

void badRequest(httplib::Response& res, const std::string& why) {
    res.status = 400;
    res.set_content(why + "\n", "text/plain");
}

RequestParameters parametersOf(const httplib::Request& req) {
    // The library keeps parameters in a multimap, so a name given twice arrives as two pairs. Form
    // fields of a PUT body have already been merged into it.
    std::vector<std::pair<std::string, std::string>> pairs(req.params.begin(), req.params.end());
    return RequestParameters(pairs);
}

// Cuts at each slash into views of the caller's string, which has to outlive the result.
// "camera/0/gain" gives three parts. A trailing slash adds no part, because the loop ends once the
// rest is empty, but a doubled one does: "camera/0//" gives "camera", "0" and an empty part, which
// is why device() also tests the third part for being empty.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::optional<uint32_t> deviceNumberOf(std::string_view text) {
    // Ten digits are enough for 4294967295, the largest number accepted. 4294967296 has ten digits
    // as well and is turned away by the range check below; a sign fails the digit check.
    if (text.empty() || text.size() > 10) return std::nullopt;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    const auto v = RequestParameters::parseInteger(text);
    if (!v || *v > 0xFFFFFFFFll) return std::nullopt;
    return uint32_t(*v);
}

bool acceptsImageBytes(const httplib::Request& req) {
    std::string accept = req.get_header_value("Accept");
    // Media types compare without regard to case, so the header is lowered before the search. A
    // request without Accept gives an empty string and so gets JSON.
    for (char& c : accept) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return accept.find("application/imagebytes") != std::string::npos;
}

std::string htmlEscaped(const std::string& s) {
    // Works character by character, so the ampersand of an entity added here is not escaped a
    // second time.
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string hostName() {
    // The zeroed array and a size one short of it leave a terminator in place even when the name
    // is cut off.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// A name-based identifier per serial: the same camera has the same one on every
// server start and every machine, and no two serials share one in practice.
std::string uniqueIdOf(const std::string& serial) {
    // Both accumulators take in each byte, and b also adds its own high bits, so the two develop
    // differently. The prefix and the constants are part of the result: changing one gives the
    // same camera a new identifier.
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (const char c : "varenstar-camera:" + serial) {
        a = (a ^ uint8_t(c)) * 0x100000001b3ull;
        b = (b ^ uint8_t(c)) * 0x100000001b3ull + (b >> 29);
    }
    char id[40];
    // The third group is made to start with 5 and the fourth with 8, 9, a or b, the version and
    // variant marks of a name-based UUID: low bits abc become 5abc. The text takes 36 characters
    // and a terminator, within the 40 reserved.
    snprintf(id, sizeof id, "%08x-%04x-%04x-%04x-%012llx", uint32_t(a >> 32), uint32_t(a >> 16) & 0xFFFF,
             (uint32_t(a) & 0x0FFF) | 0x5000, (uint32_t(b >> 48) & 0x3FFF) | 0x8000,
             static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return id;
}

}  // namespace

// Keeps a reference to the directory, which therefore has to outlive the server.
AlpacaServer::AlpacaServer(DeviceDirectory& devices) : devices_(devices), live_(devices) {}

uint32_t AlpacaServer::nextTransaction() {
    // The atomic increment gives concurrent requests different numbers without a lock. After
    // 4294967295 the counter wraps to 0, which the loop passes over, so 1 follows.
    uint32_t t = ++transaction_;
    while (t == 0) t = ++transaction_;  // zero means "none" to clients
    return t;
}

// The handlers capture this, so the object has to exist for as long as the HTTP server may call
// them.
void AlpacaServer::install(httplib::Server& http) {
    http.set_payload_max_length(kMaxBody);
    // A client that stops sending mid-request loses its connection, not a thread for good.
    http.set_read_timeout(5, 0);
    // A large frame to a slow link may take long; a client that stops reading does not.
    http.set_write_timeout(60, 0);
    // Short, so that a stop is not held up by idle connections for long.
    http.set_keep_alive_timeout(2);

    // Whole trees are routed here rather than single members, so an unknown path below them
    // reaches the checks in device() or management() and gets a text naming the problem.
    http.Get(R"(/api/.*)",
             [this](const httplib::Request& req, httplib::Response& res) { device(req, res, false); });
    http.Put(R"(/api/.*)",
             [this](const httplib::Request& req, httplib::Response& res) { device(req, res, true); });
    http.Get(R"(/management/.*)",
             [this](const httplib::Request& req, httplib::Response& res) { management(req, res); });
    http.Get(R"(/setup(/.*)?)",
             [this](const httplib::Request& req, httplib::Response& res) { setup(req, res); });
    // Methods the interface has no use for.
    const httplib::Server::Handler refuse = [](const httplib::Request& req, httplib::Response& res) {
        badRequest(res, "method " + req.method + " is not part of the interface");
    };
    http.Post(R"(/(api|management)/.*)", refuse);
    http.Delete(R"(/(api|management)/.*)", refuse);
    http.Patch(R"(/(api|management)/.*)", refuse);
    live_.install(http);

    // Refusals the library makes itself get a text saying why, as ours do.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // A body means a handler has already explained the refusal, and its text is kept.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            // The library's own status for a body over kMaxBody is turned into 400, like other
            // malformed requests.
            if (res.status == 413) {
                res.status = 400;
                res.set_content("request body larger than " + std::to_string(kMaxBody) + " bytes\n",
                                "text/plain");
            } else if (res.status == 404) {
                res.set_content("no such path\n", "text/plain");
            } else {
                res.set_content("request not understood\n", "text/plain");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error\n", "text/plain");
    });
}

void AlpacaServer::device(const httplib::Request& req, httplib::Response& res, bool put) {
    constexpr std::string_view prefix = "/api/v1/";
    std::string_view path = req.path;
    // substr() clamps, so a path shorter than the prefix compares unequal instead of throwing.
    // Another version, such as /api/v2/, ends here too.
    if (path.substr(0, prefix.size()) != prefix) return badRequest(res, "the device interface is /api/v1/");
    const auto parts = split(path.substr(prefix.size()));
    if (parts.size() != 3 || parts[2].empty())
        return badRequest(res, "a device path is /api/v1/TYPE/NUMBER/MEMBER");
    if (parts[0] != "camera") return badRequest(res, "no device type '" + std::string(parts[0]) + "' here");
    const auto number = deviceNumberOf(parts[1]);
    if (!number) return badRequest(res, "device number '" + std::string(parts[1]) + "' is not a number");
    auto camera = devices_.find(*number);
    if (!camera) {
        // A camera plugged since the last look may be asked for by its new number.
        devices_.refreshIfOlder(std::chrono::seconds(2));
        camera = devices_.find(*number);
    }
    if (!camera) return badRequest(res, "no camera with device number " + std::to_string(*number));

    const RequestParameters params = parametersOf(req);
    // Both IDs are optional: an absent one passes, and a malformed one is refused before the
    // member runs, so a bad request changes nothing on the camera.
    const auto client = params.uint32("ClientTransactionID");
    const auto clientId = params.uint32("ClientID");
    if (client.state == ParameterState::Malformed)
        return badRequest(res, "ClientTransactionID must be a number from 0 to 4294967295");
    if (clientId.state == ParameterState::Malformed)
        return badRequest(res, "ClientID must be a number from 0 to 4294967295");
    const uint32_t clientTransaction = client.valid() ? client.value : 0;

    const std::string member(parts[2]);
    // Takes the streaming path for a GET on a connected camera. A PUT, imagearrayvariant or a
    // camera that is not connected goes through CameraMembers like other members.
    if (!put && member == "imagearray" && camera->connected())
        return imageArray(req, res, *camera, clientTransaction);

    MemberReply r = CameraMembers::run(*camera, member, put ? Method::Put : Method::Get, params);
    // Anything but Done means the request itself was wrong. A member that ran and failed is Done
    // as well and goes on to the JSON reply with its error number.
    if (r.kind != MemberReply::Kind::Done) return badRequest(res, r.problem);
    json body;
    // A member without a result leaves Value out rather than sending null.
    if (!r.value.is_null()) body["Value"] = std::move(r.value);
    // Echoed when given: the interface has no number for "none" that its schema allows.
    if (client.valid()) body["ClientTransactionID"] = clientTransaction;
    body["ServerTransactionID"] = nextTransaction();
    // The image members' replies carry their type and rank even without an image: their
    // schema tells one kind of array from the other by the rank alone.
    if ((member == "imagearray" || member == "imagearrayvariant") && !r.outcome.ok()) {
        body["Type"] = 2;
        body["Rank"] = 2;
    }
    body["ErrorNumber"] = r.outcome.number;
    body["ErrorMessage"] = r.outcome.message;
    res.status = 200;
    // dump() throws by default on text that is not valid UTF-8, which a camera name or SDK message
    // could contain; replace puts a substitute character there instead.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void AlpacaServer::imageArray(const httplib::Request& req, httplib::Response& res, CameraDevice& camera,
                              uint32_t client) {
    // Drawn once up front, since the error reply and the image both carry it.
    const uint32_t server = nextTransaction();
    const FramePtr frame = camera.lastFrame();
    // The pointer alone does not decide: startExposure() clears the ready flag but leaves the
    // previous frame in place, and without the second test that old picture would be served during
    // a new exposure.
    if (!frame || !camera.imageReady()) {
        // Errors go as JSON even to a client that takes ImageBytes: every client reads those.
        // Type and rank as for the other image replies.
        json body{{"Type", 2},
                  {"Rank", 2},
                  {"ServerTransactionID", server},
                  {"ErrorNumber", int(AlpacaError::InvalidOperation)},
                  {"ErrorMessage", "no image is ready"}};
        if (client != 0) body["ClientTransactionID"] = client;
        res.status = 200;
        res.set_content(body.dump(), "application/json");
        return;
    }
    const bool bytes = acceptsImageBytes(req);
    // The content provider runs after this function has returned, and the library's callback type
    // must be copyable, so encoder and buffer are held by shared pointers. Pieces come in order
    // and the offsets passed in are ignored, so each response needs its own encoder.
    auto encoder = std::make_shared<ImageEncoder>(
        frame, bytes ? ImageEncoder::Encoding::ImageBytes : ImageEncoder::Encoding::Json, client, server);
    auto piece = std::make_shared<std::string>();
    res.status = 200;
    if (bytes) {
        // The length is announced ahead, so imageBytesSize() has to equal the sum of the pieces.
        // The library calls back until that many bytes are written; an encoder that runs out
        // sooner returns false, which ends the transfer as failed.
        res.set_content_provider(encoder->imageBytesSize(), "application/imagebytes",
                                 [encoder, piece](size_t, size_t, httplib::DataSink& sink) {
                                     piece->clear();
                                     if (!encoder->next(*piece)) return false;
                                     return sink.write(piece->data(), piece->size());
                                 });
    } else if (req.version == "HTTP/1.0") {
        // No chunks for an HTTP/1.0 client: the length first, as it needs.
        res.set_content_provider(encoder->jsonSize(), "application/json; charset=utf-8",
                                 [encoder, piece](size_t, size_t, httplib::DataSink& sink) {
                                     piece->clear();
                                     if (!encoder->next(*piece)) return false;
                                     return sink.write(piece->data(), piece->size());
                                 });
    } else {
        // The parameter keeps the library from compressing megabytes of digits on the fly.
        res.set_chunked_content_provider("application/json; charset=utf-8",
                                         [encoder, piece](size_t, httplib::DataSink& sink) {
                                             piece->clear();
                                             // Here running out of pieces is the normal end:
                                             // done() sends the closing chunk that tells the
                                             // client the body is complete.
                                             if (!encoder->next(*piece)) {
                                                 sink.done();
                                                 return true;
                                             }
                                             return sink.write(piece->data(), piece->size());
                                         });
    }
}

void AlpacaServer::management(const httplib::Request& req, httplib::Response& res) {
    const RequestParameters params = parametersOf(req);
    const auto client = params.uint32("ClientTransactionID");
    if (client.state == ParameterState::Malformed ||
        params.uint32("ClientID").state == ParameterState::Malformed)
        return badRequest(res, "ClientID and ClientTransactionID must be numbers from 0 to 4294967295");
    json value;
    if (req.path == "/management/apiversions") {
        // Has to agree with the version in the paths that device() and this method accept.
        value = json::array({1});
    } else if (req.path == "/management/v1/description") {
        value = {{"ServerName", "vrs-alpaca"},
                 {"Manufacturer", "Varenstar"},
                 {"ManufacturerVersion", CameraMembers::driverVersion()},
                 {"Location", hostName()}};
    } else if (req.path == "/management/v1/configureddevices") {
        // Asks for a refresh without an age limit, where device() makes do with a look up to two
        // seconds old.
        devices_.refresh();
        // Made an array first, so that having no cameras gives an empty list and not null.
        value = json::array();
        for (const auto& camera : devices_.attached())
            value.push_back({{"DeviceName", camera->model()},
                             {"DeviceType", "Camera"},
                             {"DeviceNumber", camera->deviceNumber()},
                             {"UniqueID", uniqueIdOf(camera->serial())}});
    } else {
        return badRequest(res, "no management member '" + req.path + "'");
    }
    // Unlike device(), this reply carries ClientTransactionID even when the client sent none, with
    // 0 in its place. Refused requests have returned by now, so the error fields are fixed.
    json body{{"Value", std::move(value)},
              {"ClientTransactionID", client.valid() ? client.value : 0},
              {"ServerTransactionID", nextTransaction()},
              {"ErrorNumber", 0},
              {"ErrorMessage", ""}};
    res.status = 200;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void AlpacaServer::setup(const httplib::Request& req, httplib::Response& res) {
    std::string html =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>vrs-alpaca</title></head><body>"
        "<h1>vrs-alpaca " +
        CameraMembers::driverVersion() +
        "</h1><p>Varenstar cameras served to network clients. Nothing here needs setting up: "
        "each attached camera is served under its device number.</p><ul>";
    for (const auto& camera : devices_.attached()) {
        const std::string n = std::to_string(camera->deviceNumber());
        // Model and serial are text from the camera and are escaped; n consists of digits and
        // needs none.
        html += "<li>camera " + n + ": " + htmlEscaped(camera->model()) + ", serial " +
                htmlEscaped(camera->serial()) + " &mdash; <a href=\"/?camera=" + n + "\">live view</a></li>";
    }
    html += "</ul></body></html>";
    // rfind() from position 0 can match just at the start, so this is a prefix test. Any path
    // below /setup/v1/camera/ gets the same page, whatever number it names.
    if (req.path != "/setup" && req.path.rfind("/setup/v1/camera/", 0) != 0) {
        res.status = 403;
        res.set_content("<!doctype html><p>no such setup page</p>", "text/html");
        return;
    }
    res.status = 200;
    res.set_content(html, "text/html");
}

}  // namespace vrs::alpaca
