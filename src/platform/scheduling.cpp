#include "platform/scheduling.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace kolt {
namespace {

// The lowest real-time priority: ahead of every thread of the normal policy, behind the system's
// own real-time work (interrupt threads, an audio server).
constexpr int Real_Time_Priority = 1;
// Where only a nice value is granted, how far below its normal one the program goes at most.
constexpr int Nice_Steps = 10;

// The threads of this process that bear one of `names`, by their ids.
std::vector<int> Threads_Named(const std::vector<std::string>& names) {
    std::vector<int> ids;
    if (names.empty()) return ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return ids;
    while (const dirent* entry = readdir(tasks)) {
        const int id = std::atoi(entry->d_name);
        if (id <= 0) continue;
        std::string name;
        std::getline(std::ifstream("/proc/self/task/" + std::to_string(id) + "/comm"), name);
        if (std::find(names.begin(), names.end(), name) != names.end()) ids.push_back(id);
    }
    closedir(tasks);
    return ids;
}

// The nice value of the thread `tid` (0: the calling one).
int Nice_Of(int tid) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno ? 0 : nice;
}

}  // namespace

int Raised_Nice(int normal_nice, rlim_t nice_limit) {
    const int lowest =
        nice_limit == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(nice_limit, 40));
    return std::min(normal_nice, std::max({normal_nice - Nice_Steps, lowest, -20}));
}

Scheduling_Priority::Scheduling_Priority(std::vector<std::string> timing_threads)
    : timing_threads_(std::move(timing_threads)) {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    processors_ = sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors)
                                                                            : Fewest_Processors;
    normal_nice_ = Nice_Of(0);
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy >= 0) normal_policy_ = policy;
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        why_not_ = "KOLT was started at a real-time priority of its own, which it keeps";
        return;
    }
    // A real-time policy, tried and put back.
    sched_param real_time{};
    real_time.sched_priority = Real_Time_Priority;
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &real_time) == 0) {
        grant_ = Grant::Real_Time;
        Set(0, false);
        return;
    }
    // A lower nice value, as far as the user's limit lets it go.
    rlimit limit{};
    raised_nice_ =
        Raised_Nice(normal_nice_, getrlimit(RLIMIT_NICE, &limit) == 0 ? limit.rlim_cur : 0);
    if (raised_nice_ < normal_nice_ && setpriority(PRIO_PROCESS, 0, raised_nice_) == 0) {
        grant_ = Grant::Nice;
        Set(0, false);
        return;
    }
    why_not_ = "this user may not run programs ahead of others";
}

bool Scheduling_Priority::Set(int tid, bool raised) const {
    const auto id = static_cast<pid_t>(tid);
    sched_param normal{};
    switch (grant_) {
        case Grant::None:
            return true;
        case Grant::Real_Time: {
            sched_param real_time{};
            real_time.sched_priority = Real_Time_Priority;
            return raised
                       ? sched_setscheduler(id, SCHED_RR | SCHED_RESET_ON_FORK, &real_time) == 0
                       : sched_setscheduler(id, normal_policy_ | SCHED_RESET_ON_FORK, &normal) == 0;
        }
        case Grant::Nice:
            // The reset on fork starts a thread or a process at nice 0 at most, whoever starts it.
            if (raised) sched_setscheduler(id, normal_policy_ | SCHED_RESET_ON_FORK, &normal);
            return setpriority(PRIO_PROCESS, static_cast<id_t>(tid),
                               raised ? raised_nice_ : normal_nice_) == 0;
    }
    return false;
}

void Scheduling_Priority::Raise(bool raised) {
    if (!Takes()) return;
    if (!raised) {
        // A thread that ended since it was raised is left alone.
        for (const int tid : raised_threads_) Set(tid, false);
        raised_threads_.clear();
        raised_ = false;
        return;
    }
    raised_ = true;
    std::vector<int> threads = Threads_Named(timing_threads_);
    threads.push_back(static_cast<int>(gettid()));
    for (const int tid : threads)
        if (std::find(raised_threads_.begin(), raised_threads_.end(), tid) ==
                raised_threads_.end() &&
            Set(tid, true))
            raised_threads_.push_back(tid);
}

std::string Scheduling_Priority::Describe() const {
    const std::string see =
        "see \"Let KOLT run ahead of other programs\" under \"Running it on a lab computer\" in "
        "the guide (docs/guide.md).";
    const std::string threads =
        "on the participant's screens KOLT's event loop and its reader of the keys";
    switch (Takes() ? grant_ : Grant::None) {
        case Grant::Real_Time:
            return "Scheduling: " + threads +
                   " run at a real-time priority, ahead of the computer's other programs; " + see;
        case Grant::Nice:
            return "Scheduling: " + threads + " run at nice " + std::to_string(raised_nice_) +
                   " (other programs at " + std::to_string(normal_nice_) +
                   "), yet a busy computer's other programs may hold up a key or a frame; a "
                   "real-time priority would keep them ahead: " +
                   see;
        case Grant::None:
            break;
    }
    if (grant_ != Grant::None)
        return "Scheduling: KOLT runs at the priority it was started at, as it may use " +
               std::to_string(processors_) + " processor" + (processors_ == 1 ? "" : "s") +
               " only, and raised it would keep the X server (which shows the frames and times "
               "the keys) waiting; " +
               see;
    return "Scheduling: KOLT runs at the priority it was started at, as " + why_not_ +
           "; a busy computer's other programs may hold up a key or a frame by milliseconds: " +
           see;
}

}  // namespace kolt
