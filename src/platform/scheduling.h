// The program's claim on the processors: while a participant's screen is shown, the program may
// run ahead of the computer's other work, so that a key or a frame never waits for a processor
// that another program holds. Only what the system grants this user is taken; nothing is asked.
#pragma once

#include <sched.h>

#include <string>

namespace kolt {

class Scheduling_Priority {
  public:
    // What the system grants, found by trying it once on the calling thread and putting it back:
    // a real-time policy at its lowest priority (RLIMIT_RTPRIO or CAP_SYS_NICE), else a lower
    // nice value (RLIMIT_NICE), else nothing.
    Scheduling_Priority();
    // Every thread of the program runs at the raised priority (true) or at the normal one it
    // had (false). A thread started meanwhile takes its starter's; a process started meanwhile
    // (a check) starts at the normal one.
    void Raise(bool raised);
    bool Raised() const { return raised_; }
    bool Granted() const { return grant_ != Grant::None; }
    // One line for the researcher: what the participant's screens run at, and why no higher.
    std::string Describe() const;

  private:
    enum class Grant { None, Nice, Real_Time };
    // Sets the thread `tid` (0: the calling one) raised or not; false where the system refused.
    bool Set(int tid, bool raised) const;

    Grant grant_ = Grant::None;
    int normal_policy_ = SCHED_OTHER;  // the policy the program started at
    int normal_nice_ = 0;              // and its nice value
    int raised_nice_ = 0;              // and the one it raises to (Grant::Nice)
    std::string why_not_;              // why nothing higher was granted
    bool raised_ = false;
};

}  // namespace kolt
