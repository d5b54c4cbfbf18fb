/*
 * Serves discovery over UDP from a thread of its own. start() opens an IPv4 socket, an IPv6 one if
 * it can, and a pipe, then launches run(), which sleeps in poll() until a datagram or the pipe
 * wakes it and sends back what answer() returns. The thread uses the descriptors without a lock,
 * which holds because start() sets them before the thread exists and stop() closes them after it
 * has ended.
 */
#include "DiscoveryResponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vrs::alpaca {

namespace {
constexpr char kQuestion[] = "alpacadiscovery1";
// Where IPv6 clients ask: there is no broadcast in IPv6.
constexpr char kGroupV6[] = "ff12::a1:9aca";

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}
}  // namespace

DiscoveryResponder::~DiscoveryResponder() {
    stop();
}

std::string DiscoveryResponder::answer(const char* data, size_t size, int httpPort) {
    // sizeof counts the terminating zero, which is not part of the question: 17 - 1 = 16 bytes.
    // Testing the size first keeps memcmp within the data.
    const size_t n = sizeof kQuestion - 1;
    if (size != n || std::memcmp(data, kQuestion, n) != 0) return {};
    return "{\"AlpacaPort\":" + std::to_string(httpPort) + "}";
}

// A running responder needs stop() before another start(): assigning to a std::thread that is
// still joinable terminates the program.
bool DiscoveryResponder::start(int port, int httpPort, std::string& error) {
    httpPort_ = httpPort;
    v4_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (v4_ < 0) {
        error = std::string("discovery socket: ") + strerror(errno);
        return false;
    }
    // Several servers on one machine may each answer on the port.
    const int one = 1;
    setsockopt(v4_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    if (bind(v4_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "discovery on UDP port " + std::to_string(port) + ": " + strerror(errno);
        closeFd(v4_);
        return false;
    }
    // For port 0 the system has chosen the number; it is read back so that port() reports it and
    // IPv6 binds the same one.
    socklen_t len = sizeof a;
    getsockname(v4_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);

    v6_ = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (v6_ >= 0) {
        // Keeps IPv4 datagrams off this socket; v4_ serves those.
        setsockopt(v6_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        setsockopt(v6_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_any;
        a6.sin6_port = htons(uint16_t(port_));
        // A failed bind only gives up IPv6: v6_ returns to -1, which the steps below and run()
        // test for.
        if (bind(v6_, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0) closeFd(v6_);
    }
    if (v6_ >= 0) {
        // The group on every interface that has IPv6; one without it refuses, and is left.
        ipv6_mreq group{};
        inet_pton(AF_INET6, kGroupV6, &group.ipv6mr_multiaddr);
        if (struct if_nameindex* names = if_nameindex()) {
            for (const struct if_nameindex* n = names; n->if_index != 0; ++n) {
                group.ipv6mr_interface = n->if_index;
                setsockopt(v6_, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group);
            }
            if_freenameindex(names);
        }
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("discovery pipe: ") + strerror(errno);
        closeFd(v4_);
        closeFd(v6_);
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void DiscoveryResponder::run() {
    for (;;) {
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {v4_, POLLIN, 0}, {v6_, POLLIN, 0}};
        // Without IPv6 the third entry is not polled and its revents stays 0, so the loop below
        // passes over it.
        const int n = poll(fds, v6_ >= 0 ? 3 : 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[0].revents) return;
        for (int i = 1; i < 3; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // A datagram longer than this is cut to 64 bytes, which is still not 16, so it gets no
            // reply.
            char buffer[64];
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t got =
                recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (got < 0) continue;
            const std::string reply = answer(buffer, size_t(got), httpPort_);
            // To whoever asked, and only to them.
            if (!reply.empty())
                sendto(fds[i].fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
}

void DiscoveryResponder::stop() {
    if (thread_.joinable()) {
        const char c = 0;
        (void)!write(wake_[1], &c, 1);
        // The descriptors are closed only after the join, as run() may be using them until then. A
        // second stop() finds no thread and descriptors of -1, and does nothing.
        thread_.join();
    }
    closeFd(v4_);
    closeFd(v6_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
}

}  // namespace vrs::alpaca
