// The program's claim on the processors: while a participant's screen is shown, the threads that
// time frames and keys may run ahead of the computer's other work, so that a key or a frame never
// waits for a processor that another program holds. Only what the system grants this user is
// taken; nothing is asked.
#pragma once

#include <sched.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace kolt {

// The nice value that a thread at `normal_nice` is raised to where the user's limit on nice
// values is `nice_limit` (RLIMIT_NICE: a limit n allows down to 20 - n, RLIM_INFINITY to -20):
// 10 steps lower at most, as far as the limit allows; `normal_nice` where it allows no lower.
int Raised_Nice(int normal_nice, rlim_t nice_limit);

class Scheduling_Priority {
  public:
    // What the system grants, found by trying it once on the calling thread and putting it back:
    // a real-time policy at its lowest priority (RLIMIT_RTPRIO or CAP_SYS_NICE), else a lower
    // nice value (RLIMIT_NICE), else nothing. `timing_threads` names the threads raised besides
    // the one that calls Raise, as the system lists them (/proc/self/task/*/comm). Where the
    // calling thread may run on fewer than Fewest_Processors processors, nothing is raised.
    explicit Scheduling_Priority(std::vector<std::string> timing_threads = {});
    // The raised threads are two (the event loop's and the reader of the keys): with fewer
    // processors than three they could hold every one, and the X server, which shows the
    // frames and stamps the keys at the normal priority, would wait for them.
    static constexpr int Fewest_Processors = 3;
    // Raised (true): the calling thread and every thread named in `timing_threads`, looked for
    // anew at every call, so one started since is raised too. Lowered: those set back to the
    // normal priority the program started at. Every other thread stays at the normal one, and
    // a thread or a process that a raised thread starts starts at it (SCHED_RESET_ON_FORK).
    void Raise(bool raised);
    bool Raised() const { return raised_; }
    bool Granted() const { return grant_ != Grant::None; }
    // Granted, and taken: the program may run on Fewest_Processors or more.
    bool Takes() const { return Granted() && processors_ >= Fewest_Processors; }
    // One line for the researcher: what the participant's screens run at, and why no higher.
    std::string Describe() const;

  private:
    enum class Grant { None, Nice, Real_Time };
    // Sets the thread `tid` (0: the calling one) raised or not; false where the system refused.
    bool Set(int tid, bool raised) const;

    Grant grant_ = Grant::None;
    std::vector<std::string> timing_threads_;
    std::vector<int> raised_threads_;  // by their ids
    int processors_ = 0;               // that the program may run on
    int normal_policy_ = SCHED_OTHER;  // the policy the program started at
    int normal_nice_ = 0;              // and its nice value
    int raised_nice_ = 0;              // and the one it raises to (Grant::Nice)
    std::string why_not_;              // why nothing higher was granted, in a researcher's words
    bool raised_ = false;
};

}  // namespace kolt
