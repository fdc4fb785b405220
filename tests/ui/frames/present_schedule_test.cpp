// The schedule of Present frames against a simulated X server that keeps the protocol's rules: a
// frame for refresh T completes at the first refresh at or after T (for refresh 0, or one that
// has begun when the request arrives, at the next); a notice for refresh 0 answers at once with
// the current count and its time; a blanked screen's refreshes come once a second, the count
// going on. Requests reach it in their order, a while after they were made where it is busy.
// Two kinds of server: one that copies keeps a frame queued until its refresh, so that a later
// request for the same refresh skips it, and puts a frame that may go on at once on at once; one
// that flips (or an Xwayland) takes a frame out of its queue a refresh before its target, after
// which nothing skips it, and shows one frame a refresh; a busy GPU may hold its flips up for some
// refreshes, the count going on. A server can count a refresh as begun some time before it comes,
// as Xvfb does half a period ahead: a request that reaches it then goes to the next. And a server
// can stop (a busy or swapping computer, a hung GPU): for that while it reads no request and
// sends nothing, its count going on; what it had made ready to send just before it stopped goes
// out as it runs again, first, and the frames it holds whose refresh has passed are shown then,
// as Xvfb's timer fires late: at the time it runs again, reported with the refresh nearest to it.
// A change of the window (moved, resized, restacked) is told in its order among the completions;
// where it comes while a flip is pending, what is drawn onto the window from then on is up only
// as the server unflips the window, at the refresh after that flip completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/clocks.h"
#include "ui/frames/painted_frames.h"
#include "ui/frames/present_schedule.h"

namespace kolt {
namespace {

constexpr double Hz60_Us = 1e6 / 60;
constexpr double Hz75_Us = 1e6 / 75;
constexpr double Hz240_Us = 1e6 / 240;

class Manual_Clock final : public Tick_Clock {
  public:
    std::int64_t Now_Us() override { return now; }
    std::int64_t now = 5'000'000;
};

enum class Server_Kind { Copies, Flips };

class Simulated_Server final : public Present_Server {
  public:
    Simulated_Server(Manual_Clock& clock, Server_Kind of) : kind(of), clock_(clock) {}
    Present_Schedule* schedule = nullptr;
    Server_Kind kind;
    double period_us = Hz60_Us;
    bool viewable = true;
    bool report_refreshes = true;  // false: notices of refreshes are never answered
    std::int64_t transit_us = 0;   // how long a request takes to reach the server
    int drops = 0;  // the frames next to arrive that it drops: never shown, skipped or completed
    int withdrawals_lost = 0;      // the withdrawals next to arrive that it loses (refused, say)
    std::uint64_t flips_held = 0;  // a server that flips shows each frame this many refreshes late
    // The program held (a view opening): what the server sends waits in the connection, read in
    // its order once the program runs again (Release).
    bool program_held = false;
    int at_once = 0;                   // requests that may go on at once (a flip then tears)
    std::int64_t begins_early_us = 0;  // a refresh counts as begun this long before it comes
    std::uint64_t msc = 1000;          // the current refresh
    double msc_at = 5'003'000;         // and when it began (3 ms off the round moments)
    std::vector<std::pair<std::uint64_t, double>> refreshes;  // every one, in turn
    // The frames put on the window, each with the refresh that showed it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;

    std::optional<std::uint32_t> Send(std::uint64_t frame, std::uint64_t target,
                                      Late late) override {
        if (late == Late::At_Once) ++at_once;
        Post({0, ++serial_, frame, target, late == Late::At_Once, false});
        return serial_;
    }
    void Withdraw(std::uint64_t target) override { Post({0, ++serial_, 0, target, false, false}); }
    void Ask_Count() override { Post({0, 0, 0, 0, false, true}); }
    void Ask_Refreshes(std::uint64_t after, Reach) override {
        for (int k = 1; k <= Refreshes_Asked; ++k) notices_.push_back(after + k);
    }
    std::optional<bool> Viewable() override { return viewable; }
    bool Copies() const override { return kind == Server_Kind::Copies; }

    // The server stops from `from_us` for `for_us`; what it was to send in the last `unsent_us`
    // before then goes out only as it runs again.
    void Stop(std::int64_t from_us, std::int64_t for_us, std::int64_t unsent_us = 0) {
        stop_from_ = from_us;
        stop_until_ = from_us + for_us;
        unsent_us_ = unsent_us;
    }
    bool Stopped() const { return clock_.now >= stop_from_ && clock_.now < stop_until_; }
    // When the server next has something to do.
    std::int64_t Next_Us() const {
        if (Stopped()) return stop_until_;
        const auto refresh = static_cast<std::int64_t>(std::ceil(msc_at + period_us));
        std::int64_t next = inbox_.empty() ? refresh : std::min(refresh, inbox_.front().arrive_us);
        if (clock_.now < stop_from_) next = std::min(next, stop_from_);
        return next;
    }
    // Runs the server up to the clock's now: requests as they arrive, refreshes as they come.
    void Run() {
        if (Stopped()) return;
        if (clock_.now >= stop_until_ && stop_until_ > stop_from_) {
            // It runs again: the refreshes it slept through are counted, nothing done at them,
            // and what it had ready to send goes out first.
            while (msc_at + period_us < static_cast<double>(stop_until_)) {
                if (msc_at + period_us < static_cast<double>(stop_from_)) break;
                ++msc;
                msc_at += period_us;
                refreshes.emplace_back(msc, msc_at);
            }
            const std::int64_t ran_again_us = stop_until_;
            stop_from_ = stop_until_ = 0;
            while (!unsent_.empty()) {
                const std::function<void()> event = std::move(unsent_.front());
                unsent_.pop_front();
                Deliver(std::move(event));
            }
            working_us_ = ran_again_us;
            const std::uint64_t nearest =
                msc + (2 * (static_cast<double>(ran_again_us) - msc_at) >= period_us ? 1 : 0);
            for (auto q = queue_.begin(); q != queue_.end();) {
                if (q->target > msc) {
                    ++q;
                    continue;
                }
                const Queued done = *q;
                q = queue_.erase(q);
                if (!done.skipped && done.frame) {
                    shown.emplace_back(done.frame, nearest);
                    shown_at_.emplace(done.frame, ran_again_us);
                }
                Deliver([this, s = done.serial, nearest, ran_again_us,
                         how = done.skipped ? Present_Mode::Skip : Present_Mode::Copy] {
                    schedule->Completed(s, nearest, ran_again_us, how);
                });
            }
        }
        // A notice for a refresh that has passed is answered at once, with the current one.
        // (The notices are taken out first: the answer may ask for more.)
        const auto past = std::remove_if(notices_.begin(), notices_.end(),
                                         [&](std::uint64_t n) { return n <= msc; });
        const bool answered = past != notices_.end();
        notices_.erase(past, notices_.end());
        if (answered && report_refreshes)
            Deliver([this, m = msc, at = static_cast<std::int64_t>(msc_at)] {
                schedule->Reported(m, at, false);
            });
        // Up to the moment it stops, where that comes first.
        const std::int64_t until =
            clock_.now >= stop_from_ && stop_until_ > stop_from_ ? stop_from_ - 1 : clock_.now;
        for (;;) {
            const double refresh_at = msc_at + period_us;
            const bool arrival = !inbox_.empty() && inbox_.front().arrive_us <= until;
            const bool refresh = refresh_at <= static_cast<double>(until);
            if (!arrival && !refresh) return;
            if (refresh &&
                (!arrival || refresh_at <= static_cast<double>(inbox_.front().arrive_us))) {
                working_us_ = static_cast<std::int64_t>(refresh_at);
                Refresh();
            } else {
                const Request r = inbox_.front();
                inbox_.pop_front();
                working_us_ = std::max(r.arrive_us, clock_.now);
                Arrive(r);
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
    // When the first refresh at or after `us` is to come (one not come yet).
    std::int64_t Coming_Refresh_At(std::int64_t us) const {
        double at = msc_at;
        while (at < static_cast<double>(us)) at += period_us;
        return static_cast<std::int64_t>(at);
    }
    // When the frame was put on the window: the refresh that showed it, or for one put on at
    // once, the moment it was.
    std::optional<std::int64_t> Shown_At(std::uint64_t frame) const {
        const auto s = shown_at_.find(frame);
        if (s == shown_at_.end()) return std::nullopt;
        return s->second;
    }
    // Another window is followed: the reports asked for on the one before do not come.
    void New_Window() { notices_.clear(); }
    // The window changes.
    void Change_Window() {
        Deliver([this] { schedule->Window_Changed(); });
    }
    // Runs while the program is held (busy) until the frame is shown, and a while after it.
    void Run_Held_Until_Shown(std::uint64_t frame, std::int64_t after_us) {
        program_held = true;
        for (int k = 0; k < 10'000 && !shown_at_.contains(frame); ++k) {
            clock_.now = Next_Us();
            Run();
        }
        clock_.now += after_us;
        Run();
    }
    void Release() {
        program_held = false;
        while (!held_.empty()) {
            const std::function<void()> event = std::move(held_.front());
            held_.pop_front();
            event();
        }
    }

  private:
    struct Request {
        std::int64_t arrive_us;
        std::uint32_t serial;
        std::uint64_t frame;  // 0: nothing visible (a withdrawal)
        std::uint64_t target;
        bool at_once;
        bool count;
    };
    struct Queued {
        std::uint32_t serial;
        std::uint64_t frame;
        std::uint64_t target;
        bool skipped = false;
        bool taken = false;  // out of the queue: nothing skips it now
    };
    void Post(Request r) {
        r.arrive_us = std::max(clock_.now + transit_us,
                               inbox_.empty() ? clock_.now : inbox_.back().arrive_us);
        inbox_.push_back(r);
    }
    void Arrive(const Request& r) {
        if (r.count) {
            Deliver([this, m = msc, at = static_cast<std::int64_t>(msc_at)] {
                schedule->Reported(m, at, true);
            });
            return;
        }
        if (r.frame && drops > 0) {
            --drops;
            return;
        }
        if (!r.frame && !r.count && withdrawals_lost > 0) {
            --withdrawals_lost;
            return;
        }
        // The refresh it counts as begun: the coming one, that long before it comes.
        const std::uint64_t begun =
            msc + (static_cast<double>(working_us_) >=
                           msc_at + period_us - static_cast<double>(begins_early_us)
                       ? 1
                       : 0);
        // A frame for a refresh that has begun goes on at once where it may; else to the next.
        // Either way a frame queued for the same refresh is skipped.
        const bool now = r.at_once && r.target && r.target <= begun;
        const std::uint64_t target = now ? r.target : std::max(r.target, begun + 1);
        for (Queued& q : queue_)
            if (q.target == target && !q.taken) q.skipped = true;
        if (now) {
            if (r.frame) {
                shown.emplace_back(r.frame, msc);
                shown_at_.emplace(r.frame, working_us_);
            }
            Deliver([this, s = r.serial, m = msc, at = clock_.now] {
                schedule->Completed(s, m, at, Present_Mode::Copy);
            });
            return;
        }
        queue_.push_back({r.serial, r.frame, target});
        Take();
    }
    // A server that flips takes each frame out of its queue a refresh before its target.
    void Take() {
        if (kind == Server_Kind::Copies) return;
        for (Queued& q : queue_)
            if (!q.skipped && q.target <= msc + 1) q.taken = true;
    }
    void Refresh() {
        ++msc;
        msc_at += period_us;
        refreshes.emplace_back(msc, msc_at);
        const auto ust = static_cast<std::int64_t>(msc_at);
        bool flipped = false;
        for (auto q = queue_.begin(); q != queue_.end();) {
            if (q->target + (kind == Server_Kind::Flips ? flips_held : 0) > msc) {
                ++q;
                continue;
            }
            const Queued done = *q;
            // One flip a refresh: a second frame taken for it goes on at the next.
            if (!done.skipped && kind == Server_Kind::Flips && std::exchange(flipped, true)) {
                ++q;
                continue;
            }
            q = queue_.erase(q);
            if (!done.skipped && done.frame) {
                shown.emplace_back(done.frame, msc);
                shown_at_.emplace(done.frame, ust);
            }
            const Present_Mode how = done.skipped                 ? Present_Mode::Skip
                                     : kind == Server_Kind::Flips ? Present_Mode::Flip
                                                                  : Present_Mode::Copy;
            Deliver([this, s = done.serial, m = msc, ust, how] {
                schedule->Completed(s, m, ust, how);
            });
        }
        Take();
        const auto asked = std::find(notices_.begin(), notices_.end(), msc);
        if (asked != notices_.end()) {
            notices_.erase(asked);
            if (report_refreshes)
                Deliver([this, m = msc, ust] { schedule->Reported(m, ust, false); });
        }
    }
    void Deliver(std::function<void()> event) {
        if (stop_until_ > stop_from_ && working_us_ >= stop_from_ - unsent_us_)
            unsent_.push_back(std::move(event));
        else if (program_held)
            held_.push_back(std::move(event));
        else
            event();
    }
    Manual_Clock& clock_;
    std::deque<Request> inbox_;
    std::vector<std::uint64_t> notices_;
    std::vector<Queued> queue_;
    std::deque<std::function<void()>> held_;
    std::deque<std::function<void()>> unsent_;  // made ready just before it stopped
    std::map<std::uint64_t, std::int64_t> shown_at_;
    std::int64_t working_us_ = 0;  // when what it does now happens
    std::int64_t stop_from_ = 0, stop_until_ = 0, unsent_us_ = 0;
    std::uint32_t serial_ = 0;
};

// The schedule and the server on one clock, run as the program's event loop runs them: at the
// server's events and the schedule's deadlines.
struct Schedule_Run {
    Manual_Clock clock;
    Simulated_Server server;
    Present_Schedule schedule{clock, server};
    std::map<std::uint64_t, Present_Report> reports;
    std::vector<std::uint64_t> report_order;
    std::vector<Present_Report> after_failure;  // completions of frames failed before

    explicit Schedule_Run(Server_Kind kind = Server_Kind::Copies) : server(clock, kind) {
        server.schedule = &schedule;
        schedule.Start();
    }
    void Until(std::int64_t until_us) {
        int spins = 0;
        for (;;) {
            server.Run();
            schedule.Step();
            for (const Present_Report& r : schedule.Take_Frame_Reports()) {
                if (r.Window_Changed) continue;
                if (r.After_Failure) {
                    after_failure.push_back(r);
                    continue;
                }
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
    // The program held for `for_us` (a view opening): the server runs on, and the program reads
    // what it sent meanwhile once it runs again.
    void Hold(std::int64_t for_us) {
        const std::int64_t until_us = clock.now + for_us;
        server.program_held = true;
        for (;;) {
            server.Run();
            if (clock.now >= until_us) break;
            clock.now = std::min(until_us, server.Next_Us());
        }
        server.Release();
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

// A mode change, or the window moved to another output whose count the server carries on: the
// new period is learnt within a second, and frames come at their first refresh again. To less
// than half the rate, each line started anew kept the old period and started anew again before
// it was drawn: every frame came a refresh late for the rest of the session.
TEST(Present_Schedule, ANewPeriodWithTheCountGoingOnIsLearntAndNoFrameComesBeforeItsMoment) {
    struct Case {
        double from_hz, to_hz;
    };
    for (const Case c :
         {Case{60, 75}, Case{144, 60}, Case{240, 60}, Case{100, 30}, Case{60, 144}, Case{60, 55}}) {
        SCOPED_TRACE(testing::Message() << c.from_hz << " to " << c.to_hz << " Hz");
        Schedule_Run run;
        run.server.period_us = 1e6 / c.from_hz;
        // Frames every 290 to 314 ms, each due halfway between two of the server's refreshes.
        std::int64_t t = run.clock.now;
        int frame_count = 0;
        const auto next_due = [&] {
            t += 290'000 + (frame_count++ % 7) * 4'000;
            const double period_us = run.server.period_us;
            const double refreshes =
                std::floor((static_cast<double>(t) - run.server.msc_at) / period_us);
            return static_cast<std::int64_t>(run.server.msc_at + (refreshes + 0.5) * period_us);
        };
        for (int k = 0; k < 8; ++k) run.Present(next_due());
        run.Until(t + 100'000);
        EXPECT_NEAR(run.schedule.Timeline().Period_Us(), 1e6 / c.from_hz, 1e6 / c.from_hz / 1000);
        run.server.period_us = 1e6 / c.to_hz;
        const std::int64_t changed = run.clock.now;
        std::vector<std::uint64_t> frames;
        std::vector<std::int64_t> dues;
        while (t < changed + 4'000'000) {
            dues.push_back(next_due());
            frames.push_back(run.Present(dues.back()));
            if (dues.back() > changed + 1'000'000) {
                EXPECT_NEAR(run.schedule.Timeline().Period_Us(), 1e6 / c.to_hz,
                            1e6 / c.to_hz / 100);
            }
        }
        run.Until(t + 1'000'000);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(run.reports.count(frames[k]));
            const Present_Report& r = run.reports[frames[k]];
            ASSERT_TRUE(r.Onset_Us);
            EXPECT_GE(*r.Onset_Us, dues[k]);
            if (dues[k] > changed + 1'000'000) {
                EXPECT_EQ(r.Msc, run.server.First_At_Or_After(dues[k]).first);
            }
        }
    }
}

// A key before a frame's moment: the screen as the key left it takes the frame's place. Where
// the server copies, it skips the frame still queued for that refresh; where it flips, a frame
// it has taken (a refresh before its target) is shown for its refresh and the replacement at
// the next, never put on at once (it would tear). A frame that reached a busy server after its
// refresh began went to the next refresh, after its replacement: the screen as it stands is
// presented again. Whichever way, the replaced frame is never what stays on the screen.
TEST(Present_Schedule, AReplacedFrameIsNeverOnTheScreenAfterItsReplacement) {
    struct Case {
        const char* what;
        Server_Kind kind;
        std::int64_t key_before_us;  // the key's replacement, before the frame's moment
        std::int64_t transit_us;     // how long the frame's request takes to reach the server
        bool skipped;                // the server skipped the replaced frame
        bool again;                  // the screen was presented again after it
        int withdrawals_lost = 0;
    };
    const Case cases[] = {
        {"copies, a key 10 ms before", Server_Kind::Copies, 10'000, 0, true, false},
        // Late, it went to the next refresh, where nothing is presented in its place.
        {"copies, the frame late", Server_Kind::Copies, 30'000, 45'000, true, false},
        {"copies, the frame late, the withdrawal lost", Server_Kind::Copies, 30'000, 45'000, false,
         true, 1},
        {"flips, a key two refreshes before", Server_Kind::Flips, 35'000, 0, true, false},
        {"flips, a key in the last refresh", Server_Kind::Flips, 10'000, 0, false, false},
        {"flips, the frame late", Server_Kind::Flips, 30'000, 45'000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
        t += 500'000;
        run.Until(t - 40'000);
        run.server.transit_us = c.transit_us;
        run.server.withdrawals_lost = c.withdrawals_lost;
        const std::uint64_t old_frame = run.Present(t, 40'000);
        run.Until(t - c.key_before_us);
        const std::optional<std::uint64_t> replacement = run.schedule.Replace_Newest();
        ASSERT_TRUE(replacement);
        run.Until(t + 300'000);
        ASSERT_TRUE(run.reports.count(old_frame) && run.reports.count(*replacement));
        const Present_Report& old = run.reports[old_frame];
        const Present_Report& now_shown = run.reports[*replacement];
        ASSERT_TRUE(now_shown.Onset_Us);
        ASSERT_FALSE(run.server.shown.empty());
        EXPECT_EQ(run.server.shown.back().first, *replacement);
        EXPECT_EQ(old.How == Present_Mode::Skip, c.skipped);
        EXPECT_EQ(old.Onset_Us.has_value(), !c.skipped);
        if (c.skipped) {
            // In time for its refresh, the replacement is shown there; late, at once.
            if (!c.transit_us) {
                EXPECT_EQ(now_shown.Msc, run.server.First_At_Or_After(t).first);
            }
            for (const auto& s : run.server.shown) EXPECT_NE(s.first, old_frame);
        }
        const auto again = std::find_if(run.reports.begin(), run.reports.end(),
                                        [](const auto& r) { return r.second.Again; });
        EXPECT_EQ(again != run.reports.end(), c.again);
        if (again != run.reports.end()) {
            ASSERT_TRUE(again->second.Onset_Us);
            EXPECT_GT(again->second.Msc, old.Msc);
            EXPECT_EQ(run.report_order.back(), again->first);
        }
        if (c.kind == Server_Kind::Flips) {
            EXPECT_EQ(run.server.at_once, 0);
        }
    }
}

// The screen as it stands, presented again over a replaced frame the server showed after its
// replacement, is lost: it is reported failed, marked as presented again (the caller paints the
// screen as it stands, as the window may show the replaced frame), within the bound of a lost
// frame, and nothing is left pending that would hold Qt's painting.
TEST(Present_Schedule, AFrameLostAsItWasPresentedAgainIsReportedFailed) {
    Schedule_Run run;
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
    t += 500'000;
    run.Until(t - 40'000);
    // The frame goes to the next refresh, and the server loses what would have skipped it there.
    run.server.transit_us = 45'000;
    run.server.withdrawals_lost = 1;
    const std::uint64_t old_frame = run.Present(t, 40'000);
    run.Until(t - 30'000);
    const std::optional<std::uint64_t> replacement = run.schedule.Replace_Newest();
    ASSERT_TRUE(replacement);
    run.Until(t + 16'000);  // the replacement has reached the server, and was shown at once
    run.server.drops = 1;
    run.Until(t + 400'000);
    ASSERT_TRUE(run.reports.count(old_frame) && run.reports.count(*replacement));
    ASSERT_TRUE(run.reports[old_frame].Onset_Us) << "the replaced frame was not shown late";
    const auto again = std::find_if(run.reports.begin(), run.reports.end(),
                                    [](const auto& r) { return r.second.Again; });
    ASSERT_NE(again, run.reports.end());
    EXPECT_TRUE(again->second.Failed);
    EXPECT_FALSE(again->second.Onset_Us);
    EXPECT_FALSE(run.schedule.Pending());
    EXPECT_EQ(run.server.shown.back().first, old_frame);
}

// A server that counts a refresh as begun half a period before it comes (as Xvfb does) moves a
// frame whose request reaches it later than that to the next refresh. The message's request 9, 8
// and 7 ms before its refresh at 60 Hz, then a key 1 ms after it, and the screen the key left put
// on at once in its place: the message is never shown over that screen, whichever refresh it went
// to, and nothing has to be presented again to cover it.
TEST(Present_Schedule, AMessageMovedToALaterRefreshNeverComesOverTheScreenAKeyLeft) {
    for (const std::int64_t before_us : {9'000, 8'000, 7'000}) {
        SCOPED_TRACE(before_us);
        Schedule_Run run;
        run.server.begins_early_us = static_cast<std::int64_t>(Hz60_Us / 2);
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
        t += 500'000;
        run.Until(t - 60'000);
        const std::int64_t sent_us = run.server.Coming_Refresh_At(t) - before_us;
        const std::uint64_t message = run.Present(t, t - sent_us);
        run.Until(sent_us + 1'000);
        const std::optional<std::uint64_t> replacement = run.schedule.Replace_Newest();
        ASSERT_TRUE(replacement);
        run.Until(t + 300'000);
        ASSERT_FALSE(run.server.shown.empty());
        EXPECT_EQ(run.server.shown.back().first, *replacement);
        const auto replaced_at =
            std::find_if(run.server.shown.begin(), run.server.shown.end(),
                         [&](const auto& s) { return s.first == *replacement; });
        EXPECT_TRUE(std::none_of(replaced_at, run.server.shown.end(),
                                 [&](const auto& s) { return s.first == message; }));
        EXPECT_TRUE(std::none_of(run.reports.begin(), run.reports.end(),
                                 [](const auto& r) { return r.second.Again; }));
        EXPECT_FALSE(run.schedule.Pending());
    }
}

// The X server stops (a swapping computer, a hung GPU) for 300, 600 or 1500 ms, from just before a
// frame's refresh (it shows the frame as it runs again) or from just after it (it showed the
// frame, and sends the report only once it runs again). The frame's onset is the moment the
// server showed it: reported as the frame's, or, where the frame was failed while the server was
// silent, as a completion after the failure, which the display then takes for the onset. A
// frame timed 500 ms from that onset (the too-slow message) comes no sooner, though the server
// reported the onset with a refresh up to half a period before it; and the frame after it comes
// at its own refresh.
TEST(Present_Schedule, AFrameAStoppedServerShowedHasTheServersOnset) {
    struct Case {
        const char* what;
        double period_us;
        std::int64_t stop_ms;
        bool after_refresh;
    };
    const Case cases[] = {
        {"60 Hz, 300 ms, before", Hz60_Us, 300, false},
        {"60 Hz, 300 ms, after", Hz60_Us, 300, true},
        // Running again 8 ms after a refresh: the one it reports is 8 ms before the onset.
        {"60 Hz, 310 ms, before", Hz60_Us, 310, false},
        {"60 Hz, 600 ms, before", Hz60_Us, 600, false},
        {"60 Hz, 600 ms, after", Hz60_Us, 600, true},
        {"60 Hz, 1500 ms, before", Hz60_Us, 1500, false},
        {"60 Hz, 1500 ms, after", Hz60_Us, 1500, true},
        {"240 Hz, 300 ms, before", Hz240_Us, 300, false},
        {"240 Hz, 300 ms, after", Hz240_Us, 300, true},
        {"240 Hz, 600 ms, before", Hz240_Us, 600, false},
        {"240 Hz, 600 ms, after", Hz240_Us, 600, true},
        {"240 Hz, 1500 ms, before", Hz240_Us, 1500, false},
        {"240 Hz, 1500 ms, after", Hz240_Us, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run;
        run.server.period_us = c.period_us;
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
        const std::int64_t due = t += 500'000;
        run.Until(due - 40'000);
        const std::int64_t refresh = run.server.Coming_Refresh_At(due);
        if (c.after_refresh)
            run.server.Stop(refresh + 500, c.stop_ms * 1000, 1'000);
        else
            run.server.Stop(refresh - 2'000, c.stop_ms * 1000);
        const std::uint64_t frame = run.Present(due);
        const auto late = [&] {
            return std::find_if(run.after_failure.begin(), run.after_failure.end(),
                                [&](const Present_Report& a) { return a.Frame == frame; });
        };
        const std::int64_t limit = due + c.stop_ms * 1000 + 1'000'000;
        while (run.clock.now < limit &&
               (!run.reports.count(frame) ||
                (run.reports[frame].Failed && late() == run.after_failure.end())))
            run.Until(run.clock.now + 1'000);
        const std::optional<std::int64_t> shown_at = run.server.Shown_At(frame);
        ASSERT_TRUE(shown_at) << "the server never showed it";
        ASSERT_TRUE(run.reports.count(frame));
        const Present_Report& r = run.reports[frame];
        // A server that runs again within the half second a count may go unanswered is given a
        // refresh to report what it showed: the frame is not failed.
        EXPECT_EQ(r.Failed, c.stop_ms > 500);
        std::optional<std::int64_t> onset = r.Onset_Us;
        if (r.Failed) {
            ASSERT_NE(late(), run.after_failure.end()) << "failed, its completion never reported";
            onset = late()->Onset_Us;
        }
        ASSERT_TRUE(onset);
        EXPECT_EQ(*onset, *shown_at);
        if (c.after_refresh) {
            EXPECT_EQ(*onset, refresh);
        }
        const std::int64_t message_due = *onset + 500'000;
        if (run.clock.now < message_due - 40'000) {
            const std::uint64_t message = run.Present(message_due, 40'000, *onset);
            run.Until_Reported(message, message_due + 1'000'000);
            ASSERT_TRUE(run.reports.count(message) && run.reports[message].Onset_Us);
            EXPECT_GE(*run.reports[message].Onset_Us, message_due);
            EXPECT_LT(*run.reports[message].Onset_Us,
                      message_due + static_cast<std::int64_t>(c.period_us) + 1'000);
        }
        run.Expect_At_First_Refresh(run.clock.now + 500'000);
    }
}

// Two keys before the too-slow moment on a busy computer: a wrong key (the red X), then the
// right one, each handled while the message's frame is still pending. Where the message reached
// the server after its refresh began and the first key's replacement went on at once before it,
// the second key's screen follows the first's and the message never stays over it; with the
// message in time, each replacement skips the frame before it. Whichever way, the screen ends
// on the last key's, and nothing is left pending before it is there: Qt paints the screen as it
// stands once no frame is pending, and an older frame must not cover that painting.
TEST(Present_Schedule, AChainOfKeysEndsOnTheScreenTheLastKeyLeft) {
    struct Case {
        const char* what;
        Server_Kind kind;
        std::int64_t transit_us;     // the message's and the first replacement's way to the server
        std::int64_t first_key_us;   // when the first key is handled, from the message's moment
        std::int64_t second_key_us;  // and the second
        std::int64_t second_transit_us;
    };
    const Case cases[] = {
        {"copies, the message late, the first replacement shown before the second key",
         Server_Kind::Copies, 45'000, -30'000, 16'000, 0},
        {"copies, the message late, the second replacement after the message's refresh",
         Server_Kind::Copies, 45'000, -30'000, 16'000, 45'000},
        {"copies, the message late, both replacements put on at once before it",
         Server_Kind::Copies, 45'000, -30'000, -28'000, 45'000},
        {"copies, the message in time", Server_Kind::Copies, 0, -10'000, -5'000, 0},
        {"flips, the message late", Server_Kind::Flips, 45'000, -30'000, 6'000, 0},
        {"flips, the message in time", Server_Kind::Flips, 0, -35'000, -10'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
        t += 500'000;
        run.Until(t - 40'000);
        run.server.transit_us = c.transit_us;
        const std::uint64_t message = run.Present(t, 40'000);
        run.Until(t + c.first_key_us);
        const std::optional<std::uint64_t> first = run.schedule.Replace_Newest();
        run.Until(t + c.second_key_us);
        run.server.transit_us = c.second_transit_us;
        const std::optional<std::uint64_t> second = run.schedule.Replace_Newest();
        ASSERT_TRUE(first && second);
        // Qt's painting is held while the three are pending, and while a frame the schedule
        // sent of itself is: once none is, the screen shows the last key's.
        while (run.clock.now < t + 300'000) {
            run.Until(run.clock.now + 1'000);
            if (run.schedule.Pending() || !run.reports.count(message) ||
                !run.reports.count(*first) || !run.reports.count(*second))
                continue;
            ASSERT_FALSE(run.server.shown.empty());
            EXPECT_EQ(run.server.shown.back().first, *second) << "at " << run.clock.now - t;
            break;
        }
        EXPECT_FALSE(run.schedule.Pending());
        ASSERT_FALSE(run.server.shown.empty());
        EXPECT_EQ(run.server.shown.back().first, *second);
        if (c.kind == Server_Kind::Flips) {
            EXPECT_EQ(run.server.at_once, 0);
        }
    }
}

// The too-slow message: a frame 500 ms after an onset comes the delay's whole refreshes after the
// onset's own refresh, sent with its whole lead (the line is kept fresh while frames come, so it
// does not wait for the server's count, which a busy server answers late). Counted so for a
// period learnt a few tens of microseconds off 60 Hz, and while the line has just started anew
// (a new view, its count read late) and is not drawn again yet; a display at 61 Hz is another.
TEST(Present_Schedule, AFrameTimedFromAnOnsetComesItsDelaysRefreshesAfterIt) {
    struct Case {
        const char* what;
        double period_us;
        bool started_anew;
        std::int64_t transit_us;
        std::int64_t refreshes;
        Server_Kind kind = Server_Kind::Copies;
    };
    const Case cases[] = {
        {"60 Hz, a busy server", Hz60_Us, false, 20'000, 30},
        {"60 Hz, a busy server that flips", Hz60_Us, false, 20'000, 30, Server_Kind::Flips},
        {"a period 27 us short of 60 Hz", 16'640, false, 0, 30},
        {"59.94 Hz", 1e6 / 59.94, false, 0, 30},
        {"61 Hz", 16'400, false, 0, 31},
        {"the line just started anew", Hz60_Us, true, 0, 30},
        {"the line just started anew, a server that flips", Hz60_Us, true, 0, 30,
         Server_Kind::Flips},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        run.server.period_us = c.period_us;
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 6; ++k) {
            t += 300'000;
            run.Until_Reported(run.Present(t), t + 100'000);
        }
        if (c.started_anew) {
            // A new view on another output, whose count the server keeps apart, the event loop
            // held meanwhile: its count starts the line anew, and no report draws it again.
            run.server.report_refreshes = false;
            run.server.msc += 100'000;
            run.schedule.Start();
            run.Hold(200'000);
            ASSERT_FALSE(run.schedule.Timeline().Known());
        }
        const std::uint64_t onset_frame = run.Present(t += 300'000);
        run.Until_Reported(onset_frame, t + 1'000'000);
        const Present_Report onset = run.reports[onset_frame];
        ASSERT_TRUE(onset.Onset_Us);
        run.server.transit_us = c.transit_us;
        const std::int64_t due = *onset.Onset_Us + 500'000;
        const std::uint64_t frame = run.Present(due, 30'000, onset.Onset_Us);
        run.Until_Reported(frame, due + 1'000'000);
        const Present_Report& r = run.reports[frame];
        ASSERT_TRUE(r.Onset_Us);
        EXPECT_EQ(r.Msc, onset.Msc + static_cast<std::uint64_t>(c.refreshes));
        ASSERT_TRUE(r.Counted);
        EXPECT_EQ(*r.Counted, std::make_pair(onset.Msc, c.refreshes));
        EXPECT_EQ(r.Sent_Us, due - 30'000);
    }
}

// A busy Xvfb's timer fires milliseconds late: it shows the trial's frame then and reports that
// time, more than the line's scatter after the refresh the frame was sent for, with that refresh
// (the nearest). The too-slow message still comes 30 refreshes after it, not at the first
// refresh 500 ms after the late time (30 refreshes are 499.98 ms at 60 Hz, so that is the 31st);
// so too for a trial's frame that reached the server as its refresh had begun and came at the
// next, reported late there. Its onset is the time reported.
TEST(Present_Schedule, AnOnsetReportedLateAtItsRefreshIsCountedFromThatRefresh) {
    struct Case {
        const char* what;
        std::int64_t late_us;  // how long after its refresh the server showed and reported it
        bool missed;           // the frame reached the server as its refresh had begun
        Server_Kind kind = Server_Kind::Copies;
    };
    const Case cases[] = {
        {"at its refresh, reported 4 ms late", 4'000, false},
        {"at its refresh, reported 7 ms late", 7'000, false},
        {"at its refresh, reported 4 ms late, a server that flips", 4'000, false,
         Server_Kind::Flips},
        {"at the refresh after it, reported 5 ms late", 5'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        run.server.begins_early_us = static_cast<std::int64_t>(Hz60_Us / 2);  // as Xvfb counts
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 8; ++k) {
            t += 300'000;
            run.Until_Reported(run.Present(t), t + 100'000);
        }
        ASSERT_TRUE(run.schedule.Timeline().Known());
        // Due half a period before a refresh, which the line places it at.
        run.Until(t + 200'000);
        const std::int64_t sent_for_at = run.server.Coming_Refresh_At(t += 300'000);
        const auto sent_for =
            run.server.msc + static_cast<std::uint64_t>(std::llround(
                                 (static_cast<double>(sent_for_at) - run.server.msc_at) / Hz60_Us));
        const std::int64_t due = sent_for_at - static_cast<std::int64_t>(Hz60_Us / 2);
        run.Until(due - 30'000);
        // Its request arrives as its refresh has begun: it goes to the next.
        if (c.missed) run.server.transit_us = 30'000 + 1'000;
        const std::int64_t refresh =
            c.missed ? run.server.Coming_Refresh_At(sent_for_at + 1) : sent_for_at;
        run.server.Stop(refresh - 1'000, c.late_us + 1'000);
        const std::uint64_t onset_frame = run.Present(due, 30'000);
        run.Until_Reported(onset_frame, due + 1'000'000);
        run.server.transit_us = 0;
        const Present_Report onset = run.reports[onset_frame];
        ASSERT_TRUE(onset.Onset_Us);
        ASSERT_EQ(onset.Msc, sent_for + (c.missed ? 1 : 0));
        EXPECT_EQ(*onset.Onset_Us, refresh + c.late_us);
        EXPECT_EQ(run.server.Shown_At(onset_frame), onset.Onset_Us);
        // Handed over as the display's timer leads it: half a period and 4 ms, and as long as
        // the onset was reported after its refresh. Its refresh lies that long before its
        // moment; with the lead from its moment alone, it reached the server as that refresh
        // had begun, and came at the next.
        const std::int64_t message_due = *onset.Onset_Us + 500'000;
        const std::int64_t lead =
            static_cast<std::int64_t>(Hz60_Us / 2) + 4'000 + run.schedule.Onsets_Late_Us();
        const std::uint64_t message = run.Present(message_due, lead, onset.Onset_Us);
        run.Until_Reported(message, message_due + 1'000'000);
        ASSERT_TRUE(run.reports.count(message));
        const Present_Report& r = run.reports[message];
        ASSERT_TRUE(r.Onset_Us);
        EXPECT_EQ(r.Msc, onset.Msc + 30);
        ASSERT_TRUE(r.Counted);
        EXPECT_EQ(*r.Counted, std::make_pair(onset.Msc, std::int64_t{30}));
        EXPECT_EQ(run.server.shown.back(), std::make_pair(message, onset.Msc + 30));
    }
}

// A frame that the server drops (presented from a pixmap it refused, its error unread): neither
// shown nor skipped while the server's count goes past its refresh. It is reported failed, for
// the caller to show another way, within a bound far short of the half second a participant would
// wait on it, but not before a flip that a busy GPU holds up could still come (150 ms after its
// refresh, at any rate); the frame handed over after it comes, at its refresh where the line
// places it, else once the lost one is failed (a frame sent for the next refresh holds those
// after it).
TEST(Present_Schedule, AFrameTheServerNeverCompletesIsFailedOnceItsCountHasPassedIt) {
    struct Case {
        const char* what;
        Server_Kind kind;
        bool line_known;  // else the frame is sent for the next refresh, whichever that is
        double period_us = Hz60_Us;
    };
    const Case cases[] = {
        {"copies, for a refresh of the line", Server_Kind::Copies, true},
        {"flips, for a refresh of the line", Server_Kind::Flips, true},
        {"copies, for the next refresh", Server_Kind::Copies, false},
        {"flips, for the next refresh", Server_Kind::Flips, false},
        {"flips at 240 Hz, for a refresh of the line", Server_Kind::Flips, true, Hz240_Us},
        {"flips at 240 Hz, for the next refresh", Server_Kind::Flips, false, Hz240_Us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        run.server.period_us = c.period_us;
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
        if (!c.line_known) {
            // A new view on another output, whose count the server keeps apart: its count starts
            // the line anew, and no report draws it again.
            run.server.report_refreshes = false;
            run.server.msc += 100'000;
            run.schedule.Start();
            run.Hold(200'000);
            ASSERT_FALSE(run.schedule.Timeline().Known());
        }
        run.server.drops = 1;
        const std::int64_t due = t += 500'000;
        const std::uint64_t lost = run.Present(due);
        const std::uint64_t next = run.Present(due + 50'000, 40'000);
        run.Until_Reported(lost, due + 2'000'000);
        ASSERT_TRUE(run.reports.count(lost)) << "the lost frame was never reported";
        const Present_Report& failed = run.reports[lost];
        EXPECT_TRUE(failed.Failed);
        EXPECT_STRNE(failed.Why, "");
        EXPECT_FALSE(failed.Onset_Us);
        EXPECT_LE(run.clock.now - due, 300'000);
        // Not before the server's count had gone well past its refresh, nor before a flip held
        // up could have come.
        const auto [refresh, refresh_at] = run.server.First_At_Or_After(due);
        EXPECT_GE(run.server.msc, refresh + 8);
        EXPECT_GE(static_cast<double>(run.clock.now), refresh_at + 150'000);
        run.Until_Reported(next, due + 2'000'000);
        ASSERT_TRUE(run.reports.count(next));
        const Present_Report& shown = run.reports[next];
        EXPECT_FALSE(shown.Failed);
        ASSERT_TRUE(shown.Onset_Us);
        EXPECT_GE(*shown.Onset_Us, due + 50'000);
        EXPECT_LE(*shown.Onset_Us, due + 50'000 + 300'000);
        if (c.line_known) {
            EXPECT_EQ(shown.Msc, run.server.First_At_Or_After(due + 50'000).first);
        }
        for (const auto& s : run.server.shown) EXPECT_NE(s.first, lost);
        run.Expect_At_First_Refresh(t += 500'000);
    }
}

// A server that flips, its GPU busy with other work: a frame due while an earlier flip is pending
// waits in the server's queue while the count goes on, and is shown refreshes late. It keeps its
// onset at the refresh that showed it: failed and painted meanwhile, it would be stamped at the
// paint, and a key pressed between would count as pressed before the onset. Held past the time
// that no participant's screen may wait, it is failed (and painted), and its completion, when it
// comes after all, is reported for the log with its refresh.
TEST(Present_Schedule, AFlipHeldUpIsShownAtItsRefreshOrFailedAfter150MsAndItsCompletionLogged) {
    struct Case {
        const char* what;
        double period_us;
        std::uint64_t held;  // refreshes
        bool failed;
    };
    const Case cases[] = {
        {"240 Hz, 10 refreshes late", Hz240_Us, 10, false},
        {"240 Hz, 30 refreshes (125 ms) late", Hz240_Us, 30, false},
        {"60 Hz, 6 refreshes late", Hz60_Us, 6, false},
        {"240 Hz, 80 refreshes (333 ms) late", Hz240_Us, 80, true},
        {"60 Hz, 20 refreshes (333 ms) late", Hz60_Us, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(Server_Kind::Flips);
        run.server.period_us = c.period_us;
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
        run.server.flips_held = c.held;
        const std::int64_t due = t += 500'000;
        const std::uint64_t frame = run.Present(due);
        run.Until(due + 600'000);
        ASSERT_TRUE(run.reports.count(frame));
        const Present_Report& r = run.reports[frame];
        const auto [refresh, refresh_at] = run.server.First_At_Or_After(due);
        const auto [shown_at_refresh, shown_at] = run.server.First_At_Or_After(
            static_cast<std::int64_t>(refresh_at + static_cast<double>(c.held) * c.period_us) - 1);
        ASSERT_EQ(shown_at_refresh, refresh + c.held);
        ASSERT_FALSE(run.server.shown.empty());
        EXPECT_EQ(run.server.shown.back(), std::make_pair(frame, shown_at_refresh));
        EXPECT_EQ(r.Failed, c.failed);
        if (!c.failed) {
            ASSERT_TRUE(r.Onset_Us);
            EXPECT_EQ(r.Msc, shown_at_refresh);
            EXPECT_EQ(*r.Onset_Us, static_cast<std::int64_t>(shown_at));
            EXPECT_TRUE(run.after_failure.empty());
            continue;
        }
        EXPECT_FALSE(r.Onset_Us);
        ASSERT_EQ(run.after_failure.size(), 1u);
        const Present_Report& late = run.after_failure.front();
        EXPECT_EQ(late.Frame, frame);
        EXPECT_FALSE(late.Failed);
        EXPECT_EQ(late.Msc, shown_at_refresh);
        EXPECT_EQ(late.How, Present_Mode::Flip);
        EXPECT_EQ(late.Onset_Us, static_cast<std::int64_t>(shown_at));
        EXPECT_EQ(late.Due_Us, due);
        // Frames after it come as before.
        run.server.flips_held = 0;
        run.Expect_At_First_Refresh(t += 1'000'000);
    }
}

// A frame's flip held up past the bound is failed and painted (the message after it pending): its
// onset is the server's next completion. The window changes as it is painted, and the program,
// busy, reads the change and that completion in one turn. Painted after the change, into the
// screen's own pixmap, the frame is up only as the server unflips the window, a refresh after the
// completion: handed on after the completion (as Qt's connection brought it), the change came
// too late for the frame, stamped a refresh before it was up.
TEST(Present_Schedule, AWindowChangeIsHandedOnInItsOrderAmongTheCompletions) {
    Schedule_Run run(Server_Kind::Flips);
    std::int64_t t = run.clock.now;
    for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
    run.server.flips_held = 20;  // 333 ms
    const std::uint64_t frame = run.Present(t += 500'000);
    const std::uint64_t message = run.Present(t + 100'000);
    run.Until_Reported(frame, t + 400'000);
    ASSERT_TRUE(run.reports.count(frame));
    ASSERT_TRUE(run.reports[frame].Failed);
    ASSERT_FALSE(run.server.Shown_At(frame)) << "its flip was not held up past the bound";
    // The program paints the failed frame; the window changes meanwhile.
    run.server.program_held = true;
    run.clock.now += 1'000;
    run.server.Run();
    run.server.Change_Window();
    run.clock.now += 1'000;
    Painted_Frames painted;
    ASSERT_TRUE(
        painted.Paint(Failed_Way::Paint_And_Await_Flip, {frame, 0, t, run.clock.now, nullptr}));
    run.server.Run_Held_Until_Shown(frame, 1'000);
    run.server.Release();
    // The turn that reads both, as the display takes it.
    const auto refresh_us = static_cast<std::int64_t>(run.schedule.Timeline().Period_Us());
    std::vector<Painted_Frames::Taken> taken;
    run.schedule.Step();
    for (const Present_Report& r : run.schedule.Take_Frame_Reports()) {
        ASSERT_NE(r.Frame, message) << "the message's flip came before the frame's";
        if (r.Window_Changed)
            painted.Window_Changed(refresh_us);
        else
            for (Painted_Frames::Taken& p : painted.Report(r)) taken.push_back(p);
    }
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_TRUE(taken.front().Shown_Us) << "stamped at its painting";
    const std::int64_t unflipped_us = *run.server.Shown_At(frame) + std::llround(Hz60_Us);
    EXPECT_NEAR(static_cast<double>(*taken.front().Shown_Us), static_cast<double>(unflipped_us), 10)
        << "its onset is the refresh the server unflipped the window at";
}

// A view's opening holds the program (a 3840x2160 screen's first drawing: 200 ms and more)
// past most of the refreshes asked for as the view was followed. The count asked for then, read
// late, does not start a line drawn on an earlier view anew, and the refreshes' reports are
// asked for from the view's opening on, not from its first frame: that frame, handed to a busy
// server with its lead, goes at once to the first refresh at or after its moment, the block's
// instructions 500 ms after the opening as well as a frame after the participant read for a
// while. No question to the server first, no frame that waits for its moment for want of a line.
TEST(Present_Schedule, TheLineIsKeptFreshFromAViewsOpening) {
    struct Case {
        const char* what;
        Server_Kind kind;
        bool earlier_view;  // a line drawn on an earlier view
        std::int64_t opening_us;
        std::int64_t due_us;  // the first frame's moment, after the view was followed
    };
    const Case cases[] = {
        {"the first view, a server that copies", Server_Kind::Copies, false, 200'000, 700'000},
        {"a later view, a server that flips", Server_Kind::Flips, true, 200'000, 700'000},
        {"a later view's instructions after a long opening", Server_Kind::Copies, true, 400'000,
         500'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        if (c.earlier_view) {
            std::int64_t t = run.clock.now;
            for (int k = 0; k < 4; ++k) run.Expect_At_First_Refresh(t += 500'000);
            run.server.New_Window();
            run.schedule.Start();
        }
        const std::int64_t due = run.clock.now + c.due_us;
        run.Hold(c.opening_us);
        run.server.transit_us = 10'000;
        const std::uint64_t frame = run.Present(due, 30'000);
        run.Until_Reported(frame, due + 1'000'000);
        ASSERT_TRUE(run.reports.count(frame));
        const Present_Report& r = run.reports[frame];
        ASSERT_TRUE(r.Onset_Us);
        EXPECT_EQ(r.Sent_Us, due - 30'000);
        EXPECT_EQ(r.Msc, run.server.First_At_Or_After(due).first);
    }
}

// A busy server reports no refresh for 110 ms and answers slowly: the line has gone stale, not
// off. A frame handed over with its lead still goes at once, by the line, or the message counted
// from its onset, and the count asked for meanwhile only checks it: held for the count first,
// it would reach the server after its refresh began.
TEST(Present_Schedule, ALineStaleUnderLoadDoesNotHoldAFrameItsLeadCanPlace) {
    struct Case {
        const char* what;
        Server_Kind kind;
        bool from_onset;
    };
    const Case cases[] = {
        {"a trial's frame", Server_Kind::Copies, false},
        {"the too-slow message", Server_Kind::Copies, true},
        {"the too-slow message, a server that flips", Server_Kind::Flips, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule_Run run(c.kind);
        std::int64_t t = run.clock.now;
        for (int k = 0; k < 6; ++k) {
            t += 300'000;
            run.Until_Reported(run.Present(t), t + 100'000);
        }
        const std::uint64_t onset_frame = run.Present(t += 300'000);
        run.Until_Reported(onset_frame, t + 1'000'000);
        const Present_Report onset = run.reports[onset_frame];
        ASSERT_TRUE(onset.Onset_Us);
        const std::int64_t due = c.from_onset ? *onset.Onset_Us + 500'000 : t + 500'000;
        run.Until(due - 30'000 - 110'000);
        run.server.report_refreshes = false;
        run.server.transit_us = 20'000;
        const std::uint64_t frame =
            run.Present(due, 30'000, c.from_onset ? onset.Onset_Us : std::optional<std::int64_t>());
        run.server.report_refreshes = true;
        run.Until_Reported(frame, due + 1'000'000);
        ASSERT_TRUE(run.reports.count(frame));
        const Present_Report& r = run.reports[frame];
        ASSERT_TRUE(r.Onset_Us);
        EXPECT_EQ(r.Sent_Us, due - 30'000);
        EXPECT_EQ(r.Msc, c.from_onset ? onset.Msc + 30 : run.server.First_At_Or_After(due).first);
    }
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

// A window let go of with a frame pending (a size change, another screen): the frame is withdrawn
// where the server copies, and its completion awaited. Let go of around the frame's refresh, the
// withdrawal may come once the server counts that refresh as begun (Xvfb, half a period ahead),
// and a server that flips is not asked to withdraw at all: the server shows the frame at its
// refresh. That refresh is its onset, never the later moment the program paints the screen as it
// stands; a frame the server skipped is failed, to be shown the other way.
TEST(Present_Schedule, AFrameWithdrawnAsItsWindowIsLetGoOfKeepsTheRefreshThatShowedIt) {
    struct Kind {
        const char* what;
        Server_Kind kind;
        std::int64_t begins_early_us;
    };
    const Kind kinds[] = {
        {"copies, a refresh begun half a period ahead", Server_Kind::Copies, 8'333},
        {"copies", Server_Kind::Copies, 0},
        {"flips", Server_Kind::Flips, 0},
    };
    // When the window is let go of, from the frame's refresh.
    const std::int64_t let_go_us[] = {-14'000, -9'000, -6'000, -2'000, -500, 300, 3'000};
    for (const Kind& k : kinds)
        for (const std::int64_t let_go : let_go_us) {
            SCOPED_TRACE(std::string(k.what) + ", let go of " + std::to_string(let_go) +
                         " us from the refresh");
            Schedule_Run run(k.kind);
            run.server.begins_early_us = k.begins_early_us;
            std::int64_t t = run.clock.now;
            for (int n = 0; n < 4; ++n) run.Expect_At_First_Refresh(t += 500'000);
            const std::int64_t due = t += 500'000;
            const std::int64_t refresh_at = run.server.Coming_Refresh_At(due);
            const std::uint64_t frame = run.Present(due);
            run.Until(refresh_at + let_go);
            // As X_Present drains the window: the withdrawal, the completions awaited to their
            // bound, then every frame still pending failed.
            if (const auto until = run.schedule.Withdraw_All())
                while (run.schedule.With_Server() && run.clock.now < *until)
                    run.Until(std::min(*until, run.clock.now + 1'000));
            run.schedule.Fail_All("its window was let go of");
            run.Until(run.clock.now);
            ASSERT_TRUE(run.reports.count(frame));
            const Present_Report& r = run.reports[frame];
            if (const auto shown_at = run.server.Shown_At(frame)) {
                EXPECT_FALSE(r.Failed) << "shown by the server, and stamped at the paint after";
                EXPECT_GE(r.Onset_Us.value_or(0), *shown_at);
                EXPECT_LE(r.Onset_Us.value_or(0), *shown_at + 1'000);
            } else {
                EXPECT_TRUE(r.Failed);
                EXPECT_FALSE(r.Onset_Us);
            }
        }
}

}  // namespace
}  // namespace kolt
