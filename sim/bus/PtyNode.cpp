/*
 * Opens a raw pseudo-terminal and controls whether its slave polls as writable by sending
 * flow-control bytes through the master. open() leaves the node not reapable, and setReapable()
 * switches that later. hangUp() closes the master alone, while close() and the destructor close
 * both ends.
 */
#include "PtyNode.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace vrs::sim {
namespace {
constexpr char kXon = 0x11, kXoff = 0x13;
}

std::optional<PtyNode> PtyNode::open() {
    PtyNode node;
    char name[128];
    if (openpty(&node.master_, &node.slave_, name, nullptr, nullptr) != 0) return std::nullopt;
    node.slavePath_ = name;
    // A launched command must not inherit them: it opens the node by its path.
    fcntl(node.master_, F_SETFD, FD_CLOEXEC);
    fcntl(node.slave_, F_SETFD, FD_CLOEXEC);
    termios t{};
    tcgetattr(node.slave_, &t);
    cfmakeraw(&t);
    // XON/XOFF written into the master start and stop the slave's output: its POLLOUT.
    t.c_iflag |= IXON;
    // With IXANY, any byte from the master would restart output, not just kXon.
    t.c_iflag &= ~IXANY;
    t.c_cc[VSTART] = kXon;
    t.c_cc[VSTOP] = kXoff;
    if (tcsetattr(node.slave_, TCSANOW, &t) != 0) return std::nullopt;
    // Must follow tcsetattr: without IXON the XOFF byte would be ordinary input.
    node.setReapable(false);
    return node;
}

PtyNode::PtyNode(PtyNode&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      slavePath_(std::move(other.slavePath_)),
      flowOn_(other.flowOn_) {}

PtyNode& PtyNode::operator=(PtyNode&& other) noexcept {
    if (this != &other) {
        close();
        master_ = std::exchange(other.master_, -1);
        slave_ = std::exchange(other.slave_, -1);
        slavePath_ = std::move(other.slavePath_);
        flowOn_ = other.flowOn_;
    }
    return *this;
}

PtyNode::~PtyNode() {
    close();
}

void PtyNode::close() {
    hangUp();
    if (slave_ >= 0) ::close(std::exchange(slave_, -1));
}

void PtyNode::setReapable(bool on) {
    if (master_ < 0 || on == flowOn_) return;
    const char c = on ? kXon : kXoff;
    // flowOn_ follows only a successful write, so after a failure the same call tries again.
    if (write(master_, &c, 1) == 1) flowOn_ = on;
}

void PtyNode::hangUp() {
    // Leaving -1 behind lets close() run after hangUp() without closing the descriptor twice.
    if (master_ >= 0) ::close(std::exchange(master_, -1));
}

}  // namespace vrs::sim
