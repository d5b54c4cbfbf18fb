// The HTTP side: the management and device interfaces, the live view, and the rules
// every request passes first (lower-case paths, known members and methods, well-formed
// parameters, a bounded body). Installs itself on any HTTP server object, so the same
// handlers serve the network and the parser's fuzz target.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <httplib.h>

#include "DeviceDirectory.h"
#include "LiveView.h"

namespace vrs::alpaca {

class AlpacaServer {
  public:
    // Larger bodies are refused unread past the limit: no request of the interface
    // comes near it.
    static constexpr size_t kMaxBody = 64 * 1024;

    explicit AlpacaServer(DeviceDirectory& devices);

    void install(httplib::Server& http);

  private:
    void device(const httplib::Request& req, httplib::Response& res, bool put);
    void management(const httplib::Request& req, httplib::Response& res);
    void imageArray(const httplib::Request& req, httplib::Response& res, CameraDevice& camera,
                    uint32_t client);
    void setup(const httplib::Request& req, httplib::Response& res);
    uint32_t nextTransaction();

    DeviceDirectory& devices_;
    LiveView live_;
    std::atomic<uint32_t> transaction_{0};
};

}  // namespace vrs::alpaca
