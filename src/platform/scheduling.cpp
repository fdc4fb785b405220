#include "platform/scheduling.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kolt {
namespace {

// The lowest real-time priority: ahead of every thread of the normal policy, behind the system's
// own real-time work (interrupt threads, an audio server).
constexpr int Real_Time_Priority = 1;
// Where only a nice value is granted, how far below its normal one the program goes at most.
constexpr int Nice_Steps = 10;

// Every thread of this process, by its id.
std::vector<int> Threads() {
    std::vector<int> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return ids;
    while (const dirent* entry = readdir(tasks))
        if (const int id = std::atoi(entry->d_name); id > 0) ids.push_back(id);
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

Scheduling_Priority::Scheduling_Priority() {
    normal_nice_ = Nice_Of(0);
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy >= 0) normal_policy_ = policy;
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        why_not_ = "the program was started at a real-time priority of its own, which it keeps";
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
    // A lower nice value, as far as RLIMIT_NICE lets this user go: its limit n allows 20 - n.
    rlimit limit{};
    int lowest = normal_nice_;
    if (getrlimit(RLIMIT_NICE, &limit) == 0)
        lowest = limit.rlim_cur == RLIM_INFINITY
                     ? -20
                     : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    raised_nice_ = std::max({normal_nice_ - Nice_Steps, lowest, -20});
    if (raised_nice_ < normal_nice_ && setpriority(PRIO_PROCESS, 0, raised_nice_) == 0) {
        grant_ = Grant::Nice;
        Set(0, false);
        return;
    }
    why_not_ =
        "this user may raise no program's priority (RLIMIT_RTPRIO and RLIMIT_NICE grant none, "
        "and it has no CAP_SYS_NICE)";
}

bool Scheduling_Priority::Set(int tid, bool raised) const {
    const auto id = static_cast<pid_t>(tid);
    sched_param normal{};
    switch (grant_) {
        case Grant::None:
            return true;
        case Grant::Real_Time: {
            // A process started from a raised thread starts at the normal policy (the reset on
            // fork), and so does a thread: it is raised with the others at the next Raise.
            sched_param real_time{};
            real_time.sched_priority = Real_Time_Priority;
            return raised
                       ? sched_setscheduler(id, SCHED_RR | SCHED_RESET_ON_FORK, &real_time) == 0
                       : sched_setscheduler(id, normal_policy_ | SCHED_RESET_ON_FORK, &normal) == 0;
        }
        case Grant::Nice:
            // The reset on fork starts a process at nice 0 at most, whoever starts it.
            if (raised) sched_setscheduler(id, normal_policy_ | SCHED_RESET_ON_FORK, &normal);
            return setpriority(PRIO_PROCESS, static_cast<id_t>(tid),
                               raised ? raised_nice_ : normal_nice_) == 0;
    }
    return false;
}

void Scheduling_Priority::Raise(bool raised) {
    if (grant_ == Grant::None || raised == raised_) return;
    raised_ = raised;
    // A thread that ended since it was listed is left alone.
    for (const int tid : Threads()) Set(tid, raised);
}

std::string Scheduling_Priority::Describe() const {
    switch (grant_) {
        case Grant::Real_Time:
            return "Scheduling: the participant's screens run at a real-time priority (round "
                   "robin, priority " +
                   std::to_string(Real_Time_Priority) +
                   "), ahead of the computer's other programs; the other screens at the normal "
                   "one.";
        case Grant::Nice:
            return "Scheduling: the participant's screens run at nice " +
                   std::to_string(raised_nice_) + ", ahead of programs at nice " +
                   std::to_string(normal_nice_) +
                   "; a real-time priority (RLIMIT_RTPRIO, or CAP_SYS_NICE) would keep other "
                   "programs from holding up a key at all.";
        case Grant::None:
            break;
    }
    return "Scheduling: the participant's screens run at the priority the program was started "
           "at: " +
           why_not_ +
           "; a busy computer's other programs may hold up a key or a frame by "
           "milliseconds.";
}

}  // namespace kolt
