#include "processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kolt::timing_bench {
namespace {

// The children that a signal handler must end; a slot is 0 when free. The load takes one for
// every core.
std::array<std::atomic<pid_t>, 256> Children{};

void Remember(pid_t pid) {
    for (auto& slot : Children) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void Forget(pid_t pid) {
    for (auto& slot : Children) {
        pid_t held = pid;
        slot.compare_exchange_strong(held, 0);
    }
}

// In a new child: it ends with the bench, and a signal that reaches it ends it rather than
// running the bench's own handler, which would end its brothers.
void Settle_Child() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

}  // namespace

void Stop_All_Children() {
    for (auto& slot : Children) {
        const pid_t pid = slot.load();
        if (pid > 0) kill(pid, SIGTERM);
    }
    // A second for each to end of itself (an X server then removes its lock file).
    for (auto& slot : Children) {
        const pid_t pid = slot.load();
        if (pid <= 0) continue;
        pid_t ended = 0;
        for (int i = 0; i < 100 && (ended = waitpid(pid, nullptr, WNOHANG)) == 0; ++i) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        // Once reaped, its id may already be another process's.
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

std::string Child_Process::Start(
    const std::vector<std::string>& argv, const std::string& folder,
    const std::vector<std::pair<std::string, std::string>>& environment,
    const std::string& log_path) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return "cannot fork: " + std::string(std::strerror(errno));
    if (pid == 0) {
        // The bench has no other threads, so the child may set itself up before exec.
        Settle_Child();
        const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        execvp(args[0], args.data());
        dprintf(STDERR_FILENO, "cannot start %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    pid_ = pid;
    Remember(pid);
    return {};
}

std::string Child_Process::Start_Function(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return "cannot fork: " + std::string(std::strerror(errno));
    if (pid == 0) {
        Settle_Child();
        body();
        _exit(0);
    }
    pid_ = pid;
    Remember(pid);
    return {};
}

bool Child_Process::Running(std::string* how) {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    if (how) {
        if (done < 0)
            *how = "cannot be waited for";
        else if (WIFEXITED(status))
            *how = "exited with status " + std::to_string(WEXITSTATUS(status)) +
                   (WEXITSTATUS(status) == 127 ? " (it could not be started)" : "");
        else if (WIFSIGNALED(status))
            *how = "was ended by signal " + std::to_string(WTERMSIG(status));
    }
    Forget(pid_);
    pid_ = -1;
    return false;
}

void Child_Process::Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
        if (!Running()) return;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    Forget(pid_);
    pid_ = -1;
}

}  // namespace kolt::timing_bench
