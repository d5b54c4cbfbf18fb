// Answers the network's discovery question: a datagram "alpacadiscovery1" on the
// discovery port gets {"AlpacaPort": PORT} back, from every interface (IPv4, and IPv6
// where the machine has it).
#pragma once

#include <string>
#include <thread>

namespace vrs::alpaca {

class DiscoveryResponder {
  public:
    static constexpr int kDefaultPort = 32227;

    DiscoveryResponder() = default;
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Binds `port` (0: one the system picks); false with the reason when IPv4 cannot
    // be had. IPv6 is served besides where it binds.
    bool start(int port, int httpPort, std::string& error);
    void stop();
    int port() const { return port_; }

    // The reply to one datagram, or empty when it is not the question.
    static std::string answer(const char* data, size_t size, int httpPort);

  private:
    void run();

    int v4_ = -1, v6_ = -1, wake_[2] = {-1, -1};
    int port_ = 0, httpPort_ = 0;
    std::thread thread_;
};

}  // namespace vrs::alpaca
