// A file vrs writes. A new name, or an existing regular file it may replace, is
// written under a hidden temporary name in the target's folder and appears under
// its name only once complete; an existing file is replaced only when the user
// allowed it. Anything that is not a regular file (a terminal, a pipe, /dev/null,
// a disk) is written through, never replaced. A symbolic link is followed to what
// it names, and stays a link.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrs::cli {

class OutputFile {
  public:
    enum class Replace { Refused, Allowed };

    OutputFile(std::string path, Replace replace);
    ~OutputFile();  // an uncommitted temporary is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // What open() would refuse, found without creating anything: run before a long
    // exposure so that a wrong path costs nothing.
    static bool check(const std::string& path, Replace replace, std::string& error);
    // Writes `size` bytes as the whole file and commits it.
    static bool writeWhole(const std::string& path, Replace replace, const void* data, size_t size,
                           std::string& error);

    bool open(std::string& error);
    bool append(const void* data, size_t size, std::string& error);
    // Only for files written under a temporary name, which alone can be sought.
    bool seekable() const { return !direct_; }
    bool writeAt(off_t offset, const void* data, size_t size, std::string& error);
    bool commit(std::string& error);

  private:
    std::string failure(const char* what) const;

    std::string path_;    // as the user named it
    std::string target_;  // after following links
    Replace replace_;
    std::string tempPath_;
    int fd_ = -1;
    bool direct_ = false;
    bool committed_ = false;
};

}  // namespace vrs::cli
