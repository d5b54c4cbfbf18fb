// The command line of vrs-alpaca.
#pragma once

#include <optional>
#include <string>

namespace vrs::alpaca {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 11111;  // 0: one the system picks, printed on start
    int discoveryPort = 32227;
    bool discovery = true;
    bool help = false;
    bool version = false;

    static const char* usage();
    // Empty with `error` set for a command line that does not parse.
    static std::optional<ServerOptions> parse(int argc, char** argv, std::string& error);
    // "ADDR:PORT", "[ADDR]:PORT" for IPv6.
    static bool parseListen(const std::string& text, std::string& host, int& port);
};

}  // namespace vrs::alpaca
