// The program's priority while a participant's screen is shown: the threads that time frames and
// keys raised as far as the system grants and put back after, every other thread left alone, and
// nothing taken that the user may not grant.
#include "platform/scheduling.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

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

// The nice value a user's limit lets a thread be raised to: 20 - n for a limit n, 10 steps at
// most, never below -20, never above where it runs.
TEST(Scheduling_Priority, RaisedNiceIsWhatTheLimitAllows) {
    struct Case {
        int normal;
        rlim_t limit;
        int raised;
    };
    const Case cases[] = {
        {0, 0, 0},                // no grant: 20 - 0 is above 0
        {0, 20, 0},               // down to 0: nothing lower
        {0, 21, -1},              // one step
        {0, 25, -5},              // as far as the limit
        {0, 30, -10},             // exactly the 10 steps
        {0, 40, -10},             // more allowed, 10 steps taken
        {0, 1000, -10},           // a limit past 40 is 40
        {0, RLIM_INFINITY, -10},  // no limit
        {5, 22, -2},              // from a higher start, the limit bounds it
        {5, 40, -5},              // and 10 steps from there
        {-15, 40, -20},           // never below -20
        {-15, RLIM_INFINITY, -20},
        {10, 5, 10},  // a limit above where it runs: left there
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raised_Nice(c.normal, c.limit), c.raised)
            << "normal " << c.normal << ", limit " << c.limit;
}

// Runs `body` on a thread named `name` until `done`, as the program's other threads run.
std::thread Named_Thread(const char* name, std::atomic<int>& tid, std::atomic<bool>& done,
                         std::function<void()> body = {}) {
    return std::thread([name, &tid, &done, body] {
        pthread_setname_np(pthread_self(), name);
        tid = static_cast<int>(gettid());
        if (body) body();
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

void Wait_For(const std::atomic<int>& tid) {
    while (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Raised, the calling thread and the named ones run above the normal priority, a named thread
// started since the first Raise included; an unnamed thread, and a thread that a raised thread
// starts, stay at the normal one. Lowered, every thread is back where it was. Where the system
// grants nothing, nothing changes.
TEST(Scheduling_Priority, TheTimingThreadsAreRaisedAndPutBack) {
    const Thread_State normal = State_Of(0);
    Scheduling_Priority priority({"kolt-reader"});
    EXPECT_EQ(State_Of(0), normal) << "the probe puts the thread back";
    const auto is_raised = [&](const Thread_State& state) {
        if (!priority.Takes()) return false;
        return state.Policy == SCHED_RR || state.Nice < normal.Nice;
    };

    std::atomic<bool> done{false};
    std::atomic<int> other{0}, reader{0}, started{0}, late_reader{0};
    std::thread other_thread = Named_Thread("kolt-other", other, done);
    std::thread reader_thread = Named_Thread("kolt-reader", reader, done);
    Wait_For(other);
    Wait_For(reader);
    priority.Raise(true);
    EXPECT_EQ(is_raised(State_Of(0)), priority.Takes());
    EXPECT_EQ(is_raised(State_Of(reader)), priority.Takes());
    EXPECT_EQ(State_Of(other), normal);
    // A thread started by the raised thread, and a named one started since.
    std::thread started_thread = Named_Thread("kolt-started", started, done);
    std::thread late_thread = Named_Thread("kolt-reader", late_reader, done);
    Wait_For(started);
    Wait_For(late_reader);
    EXPECT_EQ(State_Of(started), normal);
    priority.Raise(true);
    EXPECT_EQ(is_raised(State_Of(late_reader)), priority.Takes());
    EXPECT_EQ(State_Of(started), normal);

    priority.Raise(false);
    for (const int tid : {0, int{other}, int{reader}, int{started}, int{late_reader}})
        EXPECT_EQ(State_Of(tid), normal) << tid;
    done = true;
    for (std::thread* thread : {&other_thread, &reader_thread, &started_thread, &late_thread})
        thread->join();
}

// With fewer than three processors to run on, the two raised threads could hold all of them and
// keep the X server waiting: nothing is raised there, and the line says why.
class Scheduling_Processors : public testing::TestWithParam<int> {};

TEST_P(Scheduling_Processors, NothingIsRaisedOnFewerThanThree) {
    const int count = GetParam();
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < count) GTEST_SKIP() << "this computer lets the test use fewer";
    const bool granted = Scheduling_Priority().Granted();
    // Affinity is the thread's own: a thread of the test's on the first `count` processors.
    bool raised = false, said_processors = false;
    std::thread([&] {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; taken < count; ++cpu)
            if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++taken;
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const Thread_State normal = State_Of(0);
        Scheduling_Priority priority;
        priority.Raise(true);
        raised = !(State_Of(0) == normal);
        priority.Raise(false);
        EXPECT_EQ(State_Of(0), normal);
        said_processors = priority.Describe().find("processor") != std::string::npos;
    }).join();
    EXPECT_EQ(raised, granted && count >= Scheduling_Priority::Fewest_Processors);
    EXPECT_EQ(said_processors, granted && count < Scheduling_Priority::Fewest_Processors);
}

INSTANTIATE_TEST_SUITE_P(Counts, Scheduling_Processors, testing::Values(1, 2, 3));

// What a user who is not the administrator may take, by the limits the system sets it, and what
// the start-up line says of it, in a child process that gives up the administrator's rights.
// A limit the administrator may not raise here (as in a container), or a computer with too few
// processors to raise anything, leaves its case skipped.
struct Limits_Case {
    const char* what;
    rlim_t rtprio;  // RLIMIT_RTPRIO
    rlim_t nice;    // RLIMIT_NICE: 20 - n is the lowest nice value allowed
    int policy;     // raised
    int nice_raised;
    const char* said;
    friend void PrintTo(const Limits_Case& c, std::ostream* out) { *out << c.what; }
};

class Scheduling_Limits : public testing::TestWithParam<Limits_Case> {};

TEST_P(Scheduling_Limits, OnlyWhatTheUsersLimitsGrantIsTaken) {
    const Limits_Case c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set another user's limits";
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
        if (setrlimit(RLIMIT_RTPRIO, &rtprio) != 0 || setrlimit(RLIMIT_NICE, &nice) != 0) _exit(3);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        cpu_set_t processors;
        if (sched_getaffinity(0, sizeof processors, &processors) != 0 ||
            CPU_COUNT(&processors) < Scheduling_Priority::Fewest_Processors)
            _exit(3);
        Scheduling_Priority priority;
        priority.Raise(true);
        const Thread_State raised = State_Of(0);
        priority.Raise(false);
        const Thread_State lowered = State_Of(0);
        const std::string said = priority.Describe();
        const bool plain = said.find("RLIMIT") == std::string::npos &&
                           said.find("CAP_") == std::string::npos &&
                           said.find("SCHED_") == std::string::npos;
        const bool right = raised.Policy == c.policy && raised.Nice == c.nice_raised &&
                           lowered == Thread_State{SCHED_OTHER, 0} && plain &&
                           said.rfind("Scheduling: ", 0) == 0 &&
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
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "its limits cannot be raised here, or too few processors to raise";
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Users, Scheduling_Limits,
    testing::Values(Limits_Case{"no grant", 0, 0, SCHED_OTHER, 0, "may not run programs ahead"},
                    Limits_Case{"a real-time priority", 1, 0, SCHED_RR, 0, "real-time priority"},
                    Limits_Case{"nice -5 at most", 0, 25, SCHED_OTHER, -5, "nice -5"},
                    Limits_Case{"nice -10 at most, more allowed", 0, 40, SCHED_OTHER, -10,
                                "nice -10"}),
    [](const testing::TestParamInfo<Limits_Case>& row) {
        std::string name;
        for (const char* at = row.param.what; *at; ++at)
            name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
        return name;
    });

}  // namespace
}  // namespace kolt
