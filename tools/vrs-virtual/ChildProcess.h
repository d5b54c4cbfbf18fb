// COMMAND run as a child of the launcher, in the launcher's session and process
// group (so it keeps the terminal). It is held before exec until release(): the
// bus must know its pid before its first URB.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vrs::tools {

class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& command);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void release();
    // SIGINT and SIGTERM sent to this process go to the child until it ends;
    // returns an exit status in the shell's convention.
    int wait();

  private:
    pid_t pid_ = -1;
    int gate_ = -1;  // write end; closing it lets the child exec
};

}  // namespace vrs::tools
