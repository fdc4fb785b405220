// The schedule of Present frames against a simulated X server that keeps the protocol's rules: a
// frame for refresh T completes at the first refresh at or after T (for refresh 0, or one that
// has begun, at the next); a later frame for the same refresh makes the server skip the earlier
// one; a frame that may go on at once, sent once its refresh has begun, is copied at once; a
// notice for refresh 0 answers at once with the current count and its time; a blanked
// screen's refreshes come once a second, the count going on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/clocks.h"
#include "ui/present_schedule.h"

namespace kolt {
namespace {

constexpr double Hz60_Us = 1e6 / 60;
constexpr double Hz75_Us = 1e6 / 75;

class Manual_Clock final : public Tick_Clock {
  public:
    std::int64_t Now_Us() override { return now; }
    std::int64_t now = 5'000'000;
};

class Simulated_Server final : public Present_Server {
  public:
    explicit Simulated_Server(Manual_Clock& clock) : clock_(clock) {}
    Present_Schedule* schedule = nullptr;
    double period_us = Hz60_Us;
    bool viewable = true;
    bool report_refreshes = true;  // false: notices of refreshes are never answered
    std::uint64_t msc = 1000;      // the current refresh
    double msc_at = 5'003'000;     // and when it began (3 ms off the round moments)
    std::vector<std::pair<std::uint64_t, double>> refreshes;  // every one, in turn
    // The frames copied into the window, each with the refresh that showed it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;

    std::optional<std::uint32_t> Send(std::uint64_t frame, std::uint64_t target,
                                      Late late) override {
        if (late == Late::At_Once && target && target <= msc) {
            shown.emplace_back(frame, msc);
            at_once_.push_back({++serial_, msc, clock_.now});
            return serial_;
        }
        return Queue(frame, target);
    }
    void Withdraw(std::uint64_t target) override { Queue(0, target); }
    void Ask_Count() override { count_asked_ = true; }
    void Ask_Refreshes(std::uint64_t after, bool) override {
        for (int k = 1; k <= Refreshes_Asked; ++k) notices_.push_back(after + k);
    }
    std::optional<bool> Viewable() override { return viewable; }

    // When the server next has something to say.
    std::int64_t Next_Us() const {
        return count_asked_ || !at_once_.empty()
                   ? clock_.now
                   : static_cast<std::int64_t>(std::ceil(msc_at + period_us));
    }
    // Runs the server up to the clock's now.
    void Run() {
        for (const At_Once& a : std::exchange(at_once_, {}))
            schedule->Completed(a.serial, a.msc, a.ust, Present_Mode::Copy);
        if (count_asked_) {
            count_asked_ = false;
            schedule->Reported(msc, static_cast<std::int64_t>(msc_at), true);
        }
        while (msc_at + period_us <= static_cast<double>(clock_.now)) {
            ++msc;
            msc_at += period_us;
            refreshes.emplace_back(msc, msc_at);
            const auto ust = static_cast<std::int64_t>(msc_at);
            std::vector<Queued> due;
            for (auto q = queue_.begin(); q != queue_.end();)
                if (q->target <= msc) {
                    due.push_back(*q);
                    q = queue_.erase(q);
                } else {
                    ++q;
                }
            for (const Queued& q : due) {
                if (!q.skipped && q.frame) shown.emplace_back(q.frame, msc);
                schedule->Completed(q.serial, msc, ust,
                                    q.skipped ? Present_Mode::Skip : Present_Mode::Copy);
            }
            const auto asked = std::find(notices_.begin(), notices_.end(), msc);
            if (asked != notices_.end()) {
                notices_.erase(asked);
                if (report_refreshes) schedule->Reported(msc, ust, false);
            }
        }
    }
    // The first refresh that began at or after `us`, and when.
    std::pair<std::uint64_t, double> First_At_Or_After(std::int64_t us) const {
        for (const auto& r : refreshes)
            if (r.second >= static_cast<double>(us)) return r;
        return {0, 0};
    }
    std::size_t Queued_Frames() const { return queue_.size(); }

  private:
    struct Queued {
        std::uint32_t serial;
        std::uint64_t frame;
        std::uint64_t target;
        bool skipped;
    };
    std::uint32_t Queue(std::uint64_t frame, std::uint64_t target) {
        if (target <= msc) target = msc + 1;
        for (Queued& q : queue_)
            if (q.target == target) q.skipped = true;
        queue_.push_back({++serial_, frame, target, false});
        return serial_;
    }
    struct At_Once {
        std::uint32_t serial;
        std::uint64_t msc;
        std::int64_t ust;
    };
    std::vector<At_Once> at_once_;  // copied at once, their completions still to be read
    Manual_Clock& clock_;
    bool count_asked_ = false;
    std::vector<std::uint64_t> notices_;
    std::vector<Queued> queue_;
    std::uint32_t serial_ = 0;
};

// The schedule and the server on one clock, run as the program's event loop runs them: at the
// server's events and the schedule's deadlines.
struct Schedule_Run {
    Manual_Clock clock;
    Simulated_Server server{clock};
    Present_Schedule schedule{clock, server};
    std::map<std::uint64_t, Present_Report> reports;
    std::vector<std::uint64_t> report_order;

    Schedule_Run() {
        server.schedule = &schedule;
        schedule.Start();
    }
    void Until(std::int64_t until_us) {
        int spins = 0;
        for (;;) {
            server.Run();
            schedule.Step();
            for (const Present_Report& r : schedule.Take_Reports()) {
                reports[r.Frame] = r;
                report_order.push_back(r.Frame);
            }
            if (clock.now >= until_us) return;
            std::int64_t next = std::min(until_us, server.Next_Us());
            if (const auto deadline = schedule.Next_Deadline_Us()) next = std::min(next, *deadline);
            if (next <= clock.now) {
                ASSERT_LT(++spins, 1000) << "the schedule keeps asking to run at once";
                next = clock.now + 1;
            }
            clock.now = next;
        }
    }
    void Until_Reported(std::uint64_t frame, std::int64_t latest_us) {
        while (!reports.count(frame) && clock.now < latest_us) Until(clock.now + 5'000);
    }
    // A frame handed over `lead_us` before its moment, as a timer ahead of a frame fires.
    std::uint64_t Present(std::int64_t due_us, std::int64_t lead_us = 30'000,
                          std::optional<std::int64_t> from_onset_us = std::nullopt) {
        Until(due_us - lead_us);
        const std::uint64_t frame = schedule.Add(due_us, from_onset_us);
        schedule.Step();
        return frame;
    }
    // Presents a frame due `due_us` and runs until its report: its onset, at the first refresh
    // at or after its moment and the one that showed it.
    void Expect_At_First_Refresh(std::int64_t due_us) {
        const std::uint64_t frame = Present(due_us);
        Until_Reported(frame, due_us + 2'000'000);
        ASSERT_TRUE(reports.count(frame));
        const Present_Report& r = reports[frame];
        ASSERT_FALSE(r.Failed);
        ASSERT_TRUE(r.Onset_Us);
        const auto [msc, at] = server.First_At_Or_After(due_us);
        EXPECT_EQ(r.Msc, msc) << "due " << due_us;
        EXPECT_EQ(*r.Onset_Us, static_cast<std::int64_t>(at));
        ASSERT_FALSE(server.shown.empty());
        EXPECT_EQ(server.shown.back(), std::make_pair(frame, msc));
    }
};

TEST(Present_Schedule, AStaleLineIsCheckedAgainstTheCountAndNoFrameIsFailedOrLeftQueued) {
    Schedule_Run run;
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 6; ++k) run.Expect_At_First_Refresh(t += 500'000);
    ASSERT_TRUE(run.schedule.Timeline().Known());
    // The screen is blanked: its refreshes come once a second, the count going on, and nothing
    // is reported for seconds. The next frame comes at the first refresh at or after its moment,
    // whichever that is, and at its blanked refreshes too.
    run.server.period_us = 1'000'000;
    run.Until(t += 4'000'000);
    run.Expect_At_First_Refresh(t += 300'000);
    run.Expect_At_First_Refresh(t += 2'500'000);
    // Back at 60 Hz, the count going on: the frames come at their first refreshes again, and no
    // frame queued for a far refresh waits in the server to be copied over the window later.
    run.server.period_us = Hz60_Us;
    run.Until(t += 2'000'000);
    for (int k = 0; k < 8; ++k) run.Expect_At_First_Refresh(t += 400'000 + 7'000 * k);
    EXPECT_TRUE(run.schedule.Timeline().Known());
    EXPECT_EQ(run.server.Queued_Frames(), 0u);
}

// While the server still reported at 60 Hz, the line said refresh 60 comes a second after
// refresh 0: a frame placed by it now, its count at 75 Hz, would come 200 ms early.
TEST(Present_Schedule, AFrameWithoutItsCompletionIsPlacedAgainFromTheCountAndTheFarOneWithdrawn) {
    Schedule_Run run;
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
    // The screen is blanked just after a refresh was reported; a frame placed by the line 90 ms
    // later goes to the refresh the line counts 120 ms on, which the server, at a refresh a
    // second, reaches seconds later. It is placed again from the count, shown at the first
    // refresh after its moment, and its first presentation withdrawn: the server shows nothing
    // for that refresh when it comes.
    run.Until(t + 1'000);
    run.server.period_us = 1'000'000;
    const std::uint64_t frame = run.Present(t + 120'000);
    t += 120'000;
    run.Until(t + 3'000'000);
    ASSERT_TRUE(run.reports.count(frame));
    EXPECT_TRUE(run.reports[frame].Onset_Us);
    EXPECT_EQ(*run.reports[frame].Onset_Us,
              static_cast<std::int64_t>(run.server.First_At_Or_After(t).second));
    run.server.period_us = Hz60_Us;
    run.Until(t += 10'000'000);
    EXPECT_EQ(std::count_if(run.server.shown.begin(), run.server.shown.end(),
                            [&](const auto& s) { return s.first == frame; }),
              1);
    EXPECT_EQ(run.server.Queued_Frames(), 0u);
}

TEST(Present_Schedule, ANewPeriodWithTheCountGoingOnIsLearntAndNoFrameComesBeforeItsMoment) {
    Schedule_Run run;
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 8; ++k) run.Expect_At_First_Refresh(t += 300'000);
    EXPECT_NEAR(run.schedule.Timeline().Period_Us(), Hz60_Us, Hz60_Us / 1000);
    // A mode change, or the window moved to another output whose count the server carries on.
    run.server.period_us = Hz75_Us;
    const std::int64_t changed = t;
    std::vector<std::uint64_t> frames;
    std::vector<std::int64_t> dues;
    while (t < changed + 6'000'000) {
        t += 290'000 + static_cast<std::int64_t>(frames.size() % 7) * 4'000;
        dues.push_back(t);
        frames.push_back(run.Present(t));
        if (t > changed + 3'000'000) {
            EXPECT_NEAR(run.schedule.Timeline().Period_Us(), Hz75_Us, Hz75_Us / 100);
        }
    }
    run.Until(t + 1'000'000);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(run.reports.count(frames[k]));
        const Present_Report& r = run.reports[frames[k]];
        ASSERT_TRUE(r.Onset_Us);
        EXPECT_GE(*r.Onset_Us, dues[k]);
        if (dues[k] > changed + 3'000'000) {
            EXPECT_EQ(r.Msc, run.server.First_At_Or_After(dues[k]).first);
        }
    }
}

TEST(Present_Schedule, AFrameReplacedForItsRefreshIsSkippedAndNeverShown) {
    Schedule_Run run;
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
    const std::uint64_t old_frame = run.Present(t += 500'000);
    run.Until(t - 10'000);
    const std::optional<std::uint64_t> replacement = run.schedule.Replace_Newest();
    ASSERT_TRUE(replacement);
    run.Until(t + 200'000);
    ASSERT_TRUE(run.reports.count(old_frame) && run.reports.count(*replacement));
    EXPECT_EQ(run.reports[old_frame].How, Present_Mode::Skip);
    EXPECT_FALSE(run.reports[old_frame].Onset_Us);
    EXPECT_TRUE(run.reports[*replacement].Onset_Us);
    EXPECT_EQ(run.reports[*replacement].Msc, run.server.First_At_Or_After(t).first);
    EXPECT_EQ(run.server.shown.back().first, *replacement);
    for (const auto& s : run.server.shown) EXPECT_NE(s.first, old_frame);
    EXPECT_EQ(run.report_order, (std::vector<std::uint64_t>{1, 2, 3, 4, old_frame, *replacement}));
}

// A frame shown while the window was off the screen is no onset: it is sent again once the
// window is back, and the frame queued after it waits its turn.
TEST(Present_Schedule, AFrameShownWhileTheWindowWasHiddenComesAgainOnceItIsBack) {
    Schedule_Run run;
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
    run.server.viewable = false;
    const std::uint64_t first = run.Present(t += 500'000);
    const std::uint64_t second = run.Present(t + 20'000, 40'000);
    run.Until(t + 300'000);
    EXPECT_FALSE(run.reports.count(first));
    run.server.viewable = true;
    const std::int64_t back = run.clock.now;
    run.Until(t + 600'000);
    ASSERT_TRUE(run.reports.count(first) && run.reports.count(second));
    EXPECT_GE(*run.reports[first].Onset_Us, back);
    EXPECT_GT(*run.reports[second].Onset_Us, *run.reports[first].Onset_Us);
    EXPECT_EQ(run.server.shown.back().first, second);
}

}  // namespace
}  // namespace kolt
