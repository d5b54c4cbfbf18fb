// What this test process holds, for tests that a camera leaving leaves nothing
// behind: the SDK's own threads and the process's descriptors by kind.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

namespace vrs::test {

// The SDK's own threads: it names every thread it starts "vrs-…". The virtual
// camera, in this process too, keeps threads of its own (its renderer) that are
// not the SDK's to end.
inline int SdkThreads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            comm >> name;
            n += name.rfind("vrs-", 0) == 0;
        }
        closedir(d);
    }
    return n;
}

// The process's descriptors by kind. The SDK's own are eventfds and timerfds (its
// libusb contexts) and, for an open device, a pty (the virtual bus's device node) and
// the virtual bus's socket behind it. The virtual bus keeps the pty of every device
// it has had, and lets go of a closed device's socket on its own time.
struct Descriptors {
    int events = 0, ptys = 0, sockets = 0, other = 0;
    std::string listing;

    static Descriptors now() {
        Descriptors d;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (const dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.') continue;
                char target[256] = {};
                const std::string link = std::string("/proc/self/fd/") + e->d_name;
                if (readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
                const std::string_view t = target;
                if (t.starts_with("anon_inode:"))
                    ++d.events;
                else if (t.starts_with("/dev/pts/"))
                    ++d.ptys;
                else if (t.starts_with("socket:"))
                    ++d.sockets;
                else if (!t.starts_with("/proc/"))  // the listing's own
                    ++d.other;
                d.listing += std::string(e->d_name) + " -> " + target + "\n";
            }
            closedir(dir);
        }
        return d;
    }

    bool within(const Descriptors& limit) const {
        return events <= limit.events && ptys <= limit.ptys && sockets <= limit.sockets &&
               other <= limit.other;
    }
};

}  // namespace vrs::test
