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
#include <cstdint>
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

// What the handler reads and writes lives here, in atomics: a signal handler may touch nothing
// else. Times are nanoseconds on the monotonic clock; -1 where a stop has not come to it.
struct Stop_Slot {
    std::atomic<std::int64_t> From_Ns{0};
    std::atomic<std::int64_t> For_Ns{0};
    std::atomic<std::int64_t> Stopped_Ns{-1};
    std::atomic<std::int64_t> Continued_Ns{-1};
};
// More than any run plans: a stop after every trial but a block's last.
constexpr std::size_t Most_Stops = 4096;
std::array<Stop_Slot, Most_Stops> Slots;
std::atomic<std::size_t> Planned{0};
std::atomic<pid_t> Server{0};
// The last stop planned: waiting for its moment, or the server stopped.
enum Phase : int { Idle, Waiting, Stopped };
std::atomic<int> Now_Phase{Idle};
timer_t Timer{};
constexpr int Timer_Signal = SIGALRM;

std::int64_t Now_Ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Arm_At(std::int64_t at_ns) {
    itimerspec at{};
    // A moment that has passed (or 0) still fires at once: never disarm by accident.
    at.it_value = {static_cast<time_t>(at_ns / 1'000'000'000),
                   static_cast<long>(at_ns % 1'000'000'000)};
    if (at_ns <= 0) at.it_value = {0, 1};
    timer_settime(Timer, TIMER_ABSTIME, &at, nullptr);
}

void Disarm() {
    const itimerspec never{};
    timer_settime(Timer, 0, &never, nullptr);
}

void On_Timer(int) {
    const int saved_errno = errno;
    const std::size_t n = Planned.load();
    const pid_t server = Server.load();
    if (n > 0 && server > 0) {
        Stop_Slot& stop = Slots[n - 1];
        if (Now_Phase.load() == Waiting) {
            kill(server, SIGSTOP);
            const std::int64_t stopped = Now_Ns();
            stop.Stopped_Ns = stopped;
            Now_Phase = Stopped;
            Arm_At(stopped + stop.For_Ns.load());
        } else if (Now_Phase.load() == Stopped) {
            kill(server, SIGCONT);
            stop.Continued_Ns = Now_Ns();
            Now_Phase = Idle;
        }
    }
    errno = saved_errno;
}

// The handler kept out while the plan changes.
class Timer_Signal_Held {
  public:
    Timer_Signal_Held() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, Timer_Signal);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~Timer_Signal_Held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    Timer_Signal_Held(const Timer_Signal_Held&) = delete;
    Timer_Signal_Held& operator=(const Timer_Signal_Held&) = delete;

  private:
    sigset_t before_{};
};

std::optional<double> Ms_Of(std::int64_t ns) {
    if (ns < 0) return std::nullopt;
    return static_cast<double>(ns) / 1e6;
}

}  // namespace

void Stop_All_Children() {
    for (auto& slot : Children) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            kill(pid, SIGTERM);
            kill(pid, SIGCONT);
        }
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
    kill(pid_, SIGCONT);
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

std::string Server_Stops::Start(pid_t server) {
    if (started_) return {};
    struct sigaction action {};
    action.sa_handler = On_Timer;
    sigemptyset(&action.sa_mask);
    // The bench's reads and writes to the server go on where the handler broke in.
    action.sa_flags = SA_RESTART;
    if (sigaction(Timer_Signal, &action, nullptr) != 0)
        return "cannot handle the timer's signal: " + std::string(std::strerror(errno));
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = Timer_Signal;
    if (timer_create(CLOCK_MONOTONIC, &event, &Timer) != 0)
        return "cannot make a timer: " + std::string(std::strerror(errno));
    Server = server;
    started_ = true;
    return {};
}

bool Server_Stops::Plan(double from_ms, double for_ms) {
    if (!started_) return false;
    const Timer_Signal_Held held;
    const std::size_t n = Planned.load();
    if (Now_Phase.load() != Idle || n >= Most_Stops) return false;
    Stop_Slot& stop = Slots[n];
    stop.From_Ns = static_cast<std::int64_t>(from_ms * 1e6);
    stop.For_Ns = static_cast<std::int64_t>(for_ms * 1e6);
    stop.Stopped_Ns = -1;
    stop.Continued_Ns = -1;
    Planned = n + 1;
    Now_Phase = Waiting;
    Arm_At(stop.From_Ns.load());
    return true;
}

bool Server_Stops::Under_Way(double margin_ms) const {
    const int phase = Now_Phase.load();
    if (phase == Stopped) return true;
    if (phase != Waiting) return false;
    const std::size_t n = Planned.load();
    return n > 0 && static_cast<double>(Slots[n - 1].From_Ns.load()) / 1e6 <=
                        static_cast<double>(Now_Ns()) / 1e6 + margin_ms;
}

bool Server_Stops::Stopped_At(double ms) const {
    const std::size_t n = Planned.load();
    if (n == 0) return false;
    const auto stopped = Ms_Of(Slots[n - 1].Stopped_Ns.load());
    const auto continued = Ms_Of(Slots[n - 1].Continued_Ns.load());
    return stopped && *stopped <= ms && (!continued || ms < *continued);
}

void Server_Stops::End() {
    if (!started_) return;
    const Timer_Signal_Held held;
    Disarm();
    // A signal that came meanwhile waits for the mask: it finds nothing to do.
    if (Now_Phase.load() == Stopped) {
        kill(Server.load(), SIGCONT);
        Slots[Planned.load() - 1].Continued_Ns = Now_Ns();
    }
    Now_Phase = Idle;
}

std::vector<Server_Stops::Stop> Server_Stops::Stops() const {
    std::vector<Stop> stops;
    const std::size_t n = Planned.load();
    for (std::size_t i = 0; i < n; ++i) {
        const Stop_Slot& s = Slots[i];
        stops.push_back({static_cast<double>(s.From_Ns.load()) / 1e6,
                         static_cast<double>(s.For_Ns.load()) / 1e6, Ms_Of(s.Stopped_Ns.load()),
                         Ms_Of(s.Continued_Ns.load())});
    }
    return stops;
}

std::optional<double> Server_Stops::Continued_Within(double from_ms, double to_ms) const {
    std::optional<double> latest;
    const std::size_t n = Planned.load();
    // The latest stops are the ones a wait can have spanned.
    for (std::size_t i = n; i > 0; --i) {
        const auto continued = Ms_Of(Slots[i - 1].Continued_Ns.load());
        if (!continued) continue;
        if (*continued <= from_ms) break;
        if (*continued <= to_ms && (!latest || *continued > *latest)) latest = continued;
    }
    return latest;
}

}  // namespace kolt::timing_bench
