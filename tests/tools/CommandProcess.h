// One program run by the end-to-end tests, without a shell: its stdout readable line
// by line while it runs, its stderr in a file, its stdin empty. The vrs and x2-host
// tests start their programs through this, mostly on vrs-virtual's bus.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vrs::cli::test {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int statusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

class CommandProcess {
  public:
    // argv[0] is the program's path.
    CommandProcess(std::vector<std::string> argv, const std::string& errPath) : errPath_(errPath) {
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        int out[2];
        if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~CommandProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    CommandProcess(const CommandProcess&) = delete;
    CommandProcess& operator=(const CommandProcess&) = delete;

    // The next line of stdout without its newline; empty at the end.
    std::string line() {
        for (;;) {
            const size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending_.substr(0, nl);
                all_ += pending_.substr(0, nl + 1);
                pending_.erase(0, nl + 1);
                return l;
            }
            char buffer[4096];
            const ssize_t n = out_ >= 0 ? ::read(out_, buffer, sizeof buffer) : 0;
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            pending_.append(buffer, size_t(n));
        }
    }
    void signal(int s) { ::kill(pid_, s); }
    // Stops reading stdout, as `| head` does once it has its lines.
    void closeOutput() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    // The program's only child (the command vrs-virtual runs), or -1.
    pid_t command() const {
        std::vector<pid_t> children;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
            std::ifstream in(task.path() / "children");
            for (pid_t child; in >> child;) children.push_back(child);
        }
        return children.size() == 1 ? children[0] : -1;
    }
    // Reads stdout to its end and reaps the program; exit code -1 when it never ran.
    Outcome wait() {
        char buffer[4096];
        ssize_t n;
        while (out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno != EINTR) break;
            if (n > 0) pending_.append(buffer, size_t(n));
        }
        all_ += pending_;
        pending_.clear();
        int status = 0;
        Outcome o;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) o.exitCode = statusOf(status);
        pid_ = -1;
        o.out = all_;
        o.err = slurp(errPath_);
        return o;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string errPath_;
    std::string pending_;
    std::string all_;
};

// Runs the program to its end.
inline Outcome runCommand(const std::vector<std::string>& argv, const std::string& errPath) {
    CommandProcess p(argv, errPath);
    return p.wait();
}

#ifdef VRS_VIRTUAL_BIN
// vrs-virtual with `options` (its cameras), running `command` on its bus.
inline std::vector<std::string> onVirtualBus(const std::vector<std::string>& options,
                                             const std::vector<std::string>& command) {
    std::vector<std::string> argv = {VRS_VIRTUAL_BIN};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}
#endif

}  // namespace vrs::cli::test
