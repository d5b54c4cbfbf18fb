// A file that appears under its final name only once it is complete: it is written
// under a hidden temporary name in the same folder and renamed on commit. The
// temporary is removed unless committed.
#pragma once

#include <string>

namespace vrs::cli {

class AtomicFile {
  public:
    explicit AtomicFile(std::string finalPath);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Reserves the temporary name; false with `error` set when the folder is not writable.
    bool create(std::string& error);
    // The temporary's name: plain characters only, so any library can open it.
    const std::string& tempPath() const { return tempPath_; }
    bool commit(std::string& error);

  private:
    std::string finalPath_;
    std::string tempPath_;
    bool committed_ = false;
};

}  // namespace vrs::cli
