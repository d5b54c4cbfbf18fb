#include "Testbed.h"

#include <fcntl.h>
#include <malloc.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vrs::sim {
namespace {

// Each testbed names the process that owns it, so that one left behind by a killed
// process (SIGKILL leaves no chance to clean up) is removed by the next testbed.
constexpr const char* kOwnerFile = ".vrs-owner";

bool processGone(pid_t pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

void removeAbandonedTestbeds(const std::string& ours) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path tmp = fs::path(ours).parent_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("umockdev.", 0) != 0 || entry.path() == fs::path(ours)) continue;
        std::ifstream owner(entry.path() / kOwnerFile);
        pid_t pid = 0;
        // Only testbeds made here, whose owner is gone; anything else is left alone.
        if (owner >> pid && processGone(pid)) fs::remove_all(entry.path(), ec);
    }
}

void markOwner(const std::string& root) {
    std::ofstream(std::filesystem::path(root) / kOwnerFile) << getpid() << '\n';
}

void makeDirs(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
}

// libusb opens nodes without O_NOCTTY: a session leader without a controlling tty
// would adopt a device's pty and get SIGHUP when it is unplugged. Give it a private
// one that never hangs up (both ends stay open for the life of the process).
void guardControllingTty() {
    if (getsid(0) != getpid()) return;
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty >= 0) {
        close(tty);
        return;
    }
    int master = -1, slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    if (open(name, O_RDWR) < 0) perror("vrs-sim: controlling tty");
    close(slave);
}

UMockdevTestbed* newTestbed() {
    guardControllingTty();
    // The preload sleeps usleep(0) after each emulated ioctl; with the default timer
    // slack that is ~56 us per ioctl. Later threads and children inherit this.
    prctl(PR_SET_TIMERSLACK, 1UL);
    // umockdev allocates payload-sized buffers per URB on its socket path: keep glibc
    // from trimming and re-mapping them every time.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return umockdev_testbed_new();
}

}  // namespace

Testbed::Testbed() : testbed_(newTestbed()) {
    const std::string root = rootDir();
    removeAbandonedTestbeds(root);
    markOwner(root);
}

Testbed::~Testbed() {
    g_object_unref(testbed_);
}

std::string Testbed::rootDir() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string s = root;
    g_free(root);
    return s;
}

std::string Testbed::hostPath(const std::string& devNode) const {
    return rootDir() + devNode;
}

bool Testbed::add(const std::string& record) {
    GError* error = nullptr;
    if (umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) return true;
    fprintf(stderr, "vrs-sim: adding a device failed: %s\n", error->message);
    g_error_free(error);
    return false;
}

void Testbed::uevent(const std::string& sysPath, const char* action) {
    umockdev_testbed_uevent(testbed_, sysPath.c_str(), action);
}

void Testbed::remove(const std::string& sysPath) {
    umockdev_testbed_remove_device(testbed_, sysPath.c_str());
}

bool Testbed::attachIoctl(const std::string& devNode, UMockdevIoctlBase* handler) {
    GError* error = nullptr;
    if (umockdev_testbed_attach_ioctl(testbed_, devNode.c_str(), handler, &error)) return true;
    fprintf(stderr, "vrs-sim: attaching %s failed: %s\n", devNode.c_str(), error->message);
    g_error_free(error);
    return false;
}

void Testbed::detachIoctl(const std::string& devNode) {
    GError* error = nullptr;
    if (!umockdev_testbed_detach_ioctl(testbed_, devNode.c_str(), &error)) g_clear_error(&error);
}

bool Testbed::linkNode(const std::string& devNode, const std::string& target) {
    const std::string link = hostPath(devNode);
    makeDirs(link.substr(0, link.rfind('/')));
    unlink(link.c_str());
    return symlink(target.c_str(), link.c_str()) == 0;
}

bool Testbed::tombstone(const std::string& devNode) {
    const std::string path = hostPath(devNode);
    makeDirs(path.substr(0, path.rfind('/')));
    unlink(path.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

}  // namespace vrs::sim
