/*
 * Forks the command at once but holds the child on a pipe until the parent closes the write end.
 * wait() opens that gate itself, passes signals on while the child runs and turns its status into
 * an exit code. The destructor ends a child that was never waited for.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vrs::tools {
namespace {

std::atomic<pid_t> forwardTo{0};

void forward(int signal, siginfo_t* info, void*) {
    // A terminal's signal already reached the child, which shares our process group.
    if (info && info->si_code == SI_KERNEL) return;
    const pid_t pid = forwardTo;
    if (pid > 0) kill(pid, signal);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command) {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(gate[1]);
        char c;
        // Nothing is ever written: read returns 0 once the last write end is closed. The child
        // closed its own copy above, or it would wait for itself.
        while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        std::vector<char*> argv;
        for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        fprintf(stderr, "vrs-virtual: cannot run %s: %m\n", argv[0]);
        _exit(127);
    }
    close(gate[0]);
    if (pid_ < 0) {
        close(gate[1]);
        return;
    }
    gate_ = gate[1];
}

ChildProcess::~ChildProcess() {
    release();
    if (pid_ > 0) {  // never waited for: do not leave it running
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::release() {
    if (gate_ >= 0) close(gate_);
    gate_ = -1;
}

int ChildProcess::wait() {
    release();
    forwardTo = pid_;
    struct sigaction sa {};
    sa.sa_sigaction = forward;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    forwardTo = 0;
    // The pid is reaped and may be reused, so the destructor must not signal it.
    pid_ = -1;
    if (r < 0) return 127;
    // A child killed by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vrs::tools
