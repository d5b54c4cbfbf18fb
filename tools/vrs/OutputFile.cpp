/*
 * Writes a regular file under a temporary name in the target's folder and renames it on commit, so
 * the final name does not show half-written data. An existing target of another kind, such as a
 * device or pipe, is written directly. The order is open, then append or writeAt, then commit;
 * destruction without a successful commit removes the temporary file. check() can also run alone,
 * to refuse a name before any work is done.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vrs::cli {

namespace {

// Links are followed by hand because the last one must be known: renaming onto a
// link would replace the link, not the file it names.
bool resolve(const std::string& path, std::string& target, std::string& error) {
    std::filesystem::path p = path;
    // The limit turns a cycle of links into ELOOP instead of an endless loop.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A name that lstat cannot find counts as resolved, so a link to a missing file yields the
        // name to create.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p.string();
            return true;
        }
        // One byte more than the link's size: a result that fills the buffer may have been cut and
        // is refused. A reported size of 0 gets room for 255 bytes.
        std::vector<char> text(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
        if (n < 0 || size_t(n) >= text.size()) {
            error = "cannot follow the link " + path + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::filesystem::path next(std::string(text.data(), size_t(n)));
        // A relative link counts from its own folder: /a/b pointing to c/d leads to /a/c/d.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    error = "cannot follow the link " + path + ": " + std::strerror(ELOOP);
    return false;
}

std::string folderOf(const std::string& target) {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // A bare name such as "m31.fits" has no parent path and lies in the current folder.
    return folder.empty() ? std::string(".") : folder.string();
}

std::string existsMessage(const std::string& path) {
    return path + " exists; --overwrite replaces it";
}

// Creating and renaming entries takes write and search permission on the folder, not on the file,
// so the folder is tested.
bool folderWritable(const std::string& target, std::string& error) {
    const std::string folder = folderOf(target);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "cannot write in " + folder + ": " + std::strerror(ENOTDIR);
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Renames without ever replacing what appeared under the name meanwhile.
int renameNoReplace(const char* from, const char* to) {
    // Only EINVAL and ENOSYS lead on to the fallbacks; other errors, EEXIST among them, are
    // returned as errno values.
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without that rename: a hard link fails on an existing name too.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    // lstat also sees a dangling link, which counts as an existing name.
    if (::lstat(to, &st) == 0) return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

OutputFile::OutputFile(std::string path, Replace replace) : path_(std::move(path)), replace_(replace) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    // Once committed, the temporary name is gone or was never used, so only an abandoned file is
    // removed.
    if (!tempPath_.empty() && !committed_) ::unlink(tempPath_.c_str());
}

// Uses errno, so it must come right after the failed call.
std::string OutputFile::failure(const char* what) const {
    return std::string(what) + " " + path_ + ": " + std::strerror(errno);
}

// Creates and changes nothing. A missing target needs a writable folder, a regular file also needs
// Replace::Allowed, and other kinds need write permission of their own.
bool OutputFile::check(const std::string& path, Replace replace, std::string& error) {
    if (path.empty()) {
        error = "an empty file name";
        return false;
    }
    std::string target;
    if (!resolve(path, target, error)) return false;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        return folderWritable(target, error);
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        if (replace == Replace::Refused) {
            error = existsMessage(path);
            return false;
        }
        return folderWritable(target, error);
    }
    if (::access(target.c_str(), W_OK) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::open(std::string& error) {
    if (!check(path_, replace_, error)) return false;
    if (!resolve(path_, target_, error)) return false;
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Without O_CREAT or O_TRUNC this opens only what exists; O_NOCTTY keeps a terminal from
        // becoming the controlling one.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            error = failure("cannot write");
            return false;
        }
        direct_ = true;
        return true;
    }
    // Placed in the target's folder because rename does not work across file systems.
    std::string pattern = folderOf(target_) + "/.vrs-partial-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        error = "cannot write in " + folderOf(target_) + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp has filled in the X's, so this is the real name; storing it arms the removal in the
    // destructor.
    tempPath_ = pattern;
    // mkstemp makes it private: a replaced file keeps its permissions, a new one
    // gets those any new file would.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 turns
        // 0666 into 0644.
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    ::fchmod(fd_, mode);
    return true;
}

bool OutputFile::append(const void* data, size_t size, std::string& error) {
    const auto* p = static_cast<const uint8_t*>(data);
    // write may take fewer bytes than asked, so the loop goes on with the rest; size 0 succeeds
    // without writing.
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;  // a signal is handled once the file is done
            error = failure("cannot write");
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// pwrite leaves the file position alone, so a later append continues where the last one ended. The
// target must be seekable: on a pipe this fails.
bool OutputFile::writeAt(off_t offset, const void* data, size_t size, std::string& error) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = failure("cannot write");
            return false;
        }
        p += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the same descriptor again, even if
    // close fails.
    fd_ = -1;
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR) {
        error = failure("cannot write");
        return false;
    }
    if (direct_) {
        committed_ = true;
        return true;
    }
    int rc = 0;
    // When replacing is refused, the name is tested again here, since a file may have appeared
    // after open() checked it.
    if (replace_ == Replace::Allowed)
        rc = ::rename(tempPath_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    else
        rc = renameNoReplace(tempPath_.c_str(), target_.c_str());
    if (rc == EEXIST) {
        error = existsMessage(path_);
        return false;
    }
    if (rc != 0) {
        error = "cannot create " + path_ + ": " + std::strerror(rc);
        return false;
    }
    committed_ = true;
    return true;
}

bool OutputFile::writeWhole(const std::string& path, Replace replace, const void* data, size_t size,
                            std::string& error) {
    OutputFile file(path, replace);
    // The first failure skips the remaining steps, and the destructor of file then removes the
    // temporary file.
    return file.open(error) && file.append(data, size, error) && file.commit(error);
}

}  // namespace vrs::cli
