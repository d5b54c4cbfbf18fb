/*
 * Parses the command line into a ServerOptions. parse() starts from the defaults of the struct and
 * walks the arguments once, using parseListen() for the address and portOf() for port numbers; it
 * stops at the first bad argument with a message in `error`. Help and version are not acted on
 * here but set flags for the caller.
 */
#include "ServerOptions.h"

#include "RequestParameters.h"

namespace vrs::alpaca {

// The defaults in this text are written out by hand and have to be changed together with those in
// the struct.
const char* ServerOptions::usage() {
    return "usage: vrs-alpaca [--listen ADDR:PORT] [--discovery-port N | --no-discovery]\n"
           "\n"
           "Serves the attached Varenstar cameras to network imaging programs: the device and\n"
           "management interfaces over HTTP, discovery over UDP, and a live view for a browser\n"
           "at http://ADDR:PORT/.\n"
           "\n"
           "  --listen ADDR:PORT  address and TCP port to serve on (default 127.0.0.1:11111, this\n"
           "                      machine only; 0.0.0.0:11111 for the network, [::]:11111 for\n"
           "                      IPv6); port 0 takes a free one\n"
           "  --discovery-port N  UDP port that answers discovery (default 32227; 0 takes a free\n"
           "                      one)\n"
           "  --no-discovery      do not answer discovery\n"
           "  -h, --help          this text\n"
           "  --version           the version\n"
           "\n"
           "On start it prints the address it serves on and the discovery port. SIGINT and SIGTERM\n"
           "end it; connected cameras are closed first. Exit status 2: bad arguments.\n";
}

namespace {
// parseInteger would accept "+80" and " 80"; a port may not begin that way, so the first character
// is tested too.
std::optional<int> portOf(const std::string& text) {
    const auto v = RequestParameters::parseInteger(text);
    if (!v || *v < 0 || *v > 65535 || text.empty() || text[0] == '+' || text[0] == ' ') return std::nullopt;
    return int(*v);
}
}  // namespace

// Splits at the last colon, since an IPv6 address has colons of its own: "[::]:11111" gives "::"
// and 11111, while "::1:80" is refused for want of brackets. `host` and `port` are written only on
// success.
bool ServerOptions::parseListen(const std::string& text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false;  // an IPv6 address needs its brackets
    }
    const auto p = portOf(text.substr(colon + 1));
    if (!p) return false;
    host = h;
    port = *p;
    return true;
}

std::optional<ServerOptions> ServerOptions::parse(int argc, char** argv, std::string& error) {
    ServerOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and advances i, so the loop does not read the value as an
        // option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            // Parsing goes on after this, so a bad argument later on still fails the whole line.
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--no-discovery") {
            o.discovery = false;
        } else if (a == "--listen") {
            if (!value(v)) return std::nullopt;
            if (!parseListen(v, o.host, o.port)) {
                error = "--listen " + v + ": expected ADDR:PORT, such as 0.0.0.0:11111";
                return std::nullopt;
            }
        } else if (a == "--discovery-port") {
            if (!value(v)) return std::nullopt;
            const auto p = portOf(v);
            if (!p) {
                error = "--discovery-port " + v + ": expected a port from 0 to 65535";
                return std::nullopt;
            }
            o.discoveryPort = *p;
        } else {
            error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace vrs::alpaca
