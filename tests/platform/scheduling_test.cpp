// The program's priority while a participant's screen is shown: every thread raised as far as the
// system grants and put back after, and nothing taken that the user may not grant.
#include "platform/scheduling.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace kolt {
namespace {

struct Thread_State {
    int Policy = -1;
    int Nice = 0;
    bool operator==(const Thread_State&) const = default;
};

Thread_State State_Of(int tid) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return {sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK, errno ? 0 : nice};
}

std::vector<int> Threads() {
    std::vector<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back(std::stoi(entry.path().filename().string()));
    return ids;
}

// Raised, every thread runs above the normal priority it had, a thread that was already running
// as well as the calling one; lowered, every thread is back where it was. Where the system
// grants nothing, nothing changes and the line says why.
TEST(Scheduling_Priority, EveryThreadIsRaisedAndPutBack) {
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const Thread_State normal = State_Of(0);
    Scheduling_Priority priority;
    EXPECT_EQ(State_Of(0), normal) << "the probe puts the thread back";
    priority.Raise(true);
    for (const int tid : Threads()) {
        SCOPED_TRACE(tid);
        const Thread_State raised = State_Of(tid);
        if (!priority.Granted())
            EXPECT_EQ(raised, normal);
        else if (priority.Describe().find("real-time") != std::string::npos)
            EXPECT_EQ(raised.Policy, SCHED_RR);
        else
            EXPECT_LT(raised.Nice, normal.Nice);
    }
    priority.Raise(false);
    for (const int tid : Threads()) EXPECT_EQ(State_Of(tid), normal) << tid;
    EXPECT_EQ(priority.Describe().find("Scheduling: "), 0u);
    done = true;
    other.join();
}

// What a user who is not the administrator may take, by the limits the system sets it: each case
// in a child process that gives up the administrator's rights first (only run as root; a case
// whose limit the administrator may not raise here, as in a container, is left out).
TEST(Scheduling_Priority, OnlyWhatTheUsersLimitsGrantIsTaken) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set another user's limits";
    struct Case {
        const char* what;
        rlim_t rtprio;  // RLIMIT_RTPRIO
        rlim_t nice;    // RLIMIT_NICE: 20 - n is the lowest nice value allowed
        int policy;     // raised
        int nice_raised;
        const char* said;
    };
    const Case cases[] = {
        {"no grant", 0, 0, SCHED_OTHER, 0, "may raise no program's priority"},
        {"a real-time priority", 1, 0, SCHED_RR, 0, "real-time priority"},
        {"nice -5 at most", 0, 25, SCHED_OTHER, -5, "nice -5"},
        {"nice -10 at most, more allowed", 0, 40, SCHED_OTHER, -10, "nice -10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            const rlimit rtprio{c.rtprio, c.rtprio}, nice{c.nice, c.nice};
            // Back at the normal priority, then a user of no rights.
            sched_param normal{};
            sched_setscheduler(0, SCHED_OTHER, &normal);
            setpriority(PRIO_PROCESS, 0, 0);
            if (setrlimit(RLIMIT_RTPRIO, &rtprio) != 0 || setrlimit(RLIMIT_NICE, &nice) != 0)
                _exit(3);
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            Scheduling_Priority priority;
            priority.Raise(true);
            const Thread_State raised = State_Of(0);
            priority.Raise(false);
            const Thread_State lowered = State_Of(0);
            const std::string said = priority.Describe();
            const bool right = raised.Policy == c.policy && raised.Nice == c.nice_raised &&
                               lowered == Thread_State{SCHED_OTHER, 0} &&
                               said.find(c.said) != std::string::npos;
            const std::string report =
                std::to_string(raised.Policy) + " " + std::to_string(raised.Nice) + " " +
                std::to_string(lowered.Policy) + " " + std::to_string(lowered.Nice) + " " + said;
            (void)!write(fds[1], report.data(), report.size());
            _exit(right ? 0 : 1);
        }
        close(fds[1]);
        std::string report;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3) {
            std::cout << "left out: " << c.what << " (its limit cannot be raised here)\n";
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    }
}

}  // namespace
}  // namespace kolt
