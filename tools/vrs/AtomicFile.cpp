#include "AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vrs::cli {

AtomicFile::AtomicFile(std::string finalPath) : finalPath_(std::move(finalPath)) {}

AtomicFile::~AtomicFile() {
    if (!tempPath_.empty() && !committed_) ::unlink(tempPath_.c_str());
}

bool AtomicFile::create(std::string& error) {
    std::filesystem::path folder = std::filesystem::path(finalPath_).parent_path();
    if (folder.empty()) folder = ".";
    // Same folder, so that the rename stays on one file system.
    std::string pattern = (folder / ".vrs-partial-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes it private; the final file gets the permissions a new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    tempPath_ = name.data();
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        error = "cannot create " + finalPath_ + ": " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace vrs::cli
