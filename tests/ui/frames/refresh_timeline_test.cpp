// The refresh a timed frame is presented for: the first whose time, on the line through the
// middle of the server's reports, lies at least a small margin (600 us) after the frame's moment.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/frames/refresh_reports.h"
#include "ui/frames/refresh_timeline.h"

namespace kolt {
namespace {

constexpr std::int64_t Period_Us = 16'667;

TEST(Refresh_Timeline, TheFirstRefreshAMarginAfterTheMomentOnTheLineThroughTheReports) {
    Refresh_Timeline timeline;
    EXPECT_FALSE(timeline.Known());
    // Refreshes 100 to 110 every 16 667 us from 1 000 000 us, reported up to 600 us late, and
    // refresh 104 reported 400 us early (a server that fires its refreshes by the millisecond).
    for (std::uint64_t msc = 100; msc <= 110; ++msc) {
        const std::int64_t at = 1'000'000 + static_cast<std::int64_t>(msc - 100) * Period_Us;
        const std::int64_t off = msc == 104 ? -400 : static_cast<std::int64_t>(msc % 3) * 300;
        timeline.Add(msc, at + (msc == 100 || msc == 110 ? 0 : off));
    }
    ASSERT_TRUE(timeline.Known());
    EXPECT_NEAR(timeline.Period_Us(), 16'667, 1);
    struct Case {
        std::int64_t due_us;
        std::uint64_t msc;
    };
    // Refresh 112 lies at 1 200 015 us, 11 us from its nominal moment: the early and late
    // reports leave the line where most reports put it. The reports span ten refreshes: a line
    // that young keeps a margin of 1.6 ms.
    const Case cases[] = {
        {1'190'000, 112},  // within the refresh before it
        {1'198'414, 112},  // the margin before it
        {1'198'415, 113},  // a microsecond later: the next
        {1'199'000, 113},
    };
    for (const Case& c : cases) {
        const auto [msc, at] = timeline.First_At_Or_After(c.due_us);
        EXPECT_EQ(msc, c.msc) << c.due_us;
        EXPECT_GE(at, c.due_us);
        EXPECT_LT(static_cast<double>(at - c.due_us), timeline.Period_Us() + 1600 + 1);
    }
}

// Xvfb sets each refresh's timer for the delay to it rounded down to a millisecond, from a
// clock that counts them too: its reports come up to 2.3 ms after the earliest a refresh can be
// reported, one in seven within the first millisecond, the rest 1 to 2.3 ms after. A frame due
// just after that earliest moment goes to the next refresh (the line through the reports' middle
// less 0.6 ms put these at the refresh before their moment), one due a little before it to that
// refresh.
TEST(Refresh_Timeline, AMillisecondTimersReportsPlaceNoFrameBeforeItsMoment) {
    struct Case {
        std::int64_t after_us;  // the frame's moment after the earliest the refresh can come
        std::uint64_t refreshes_on;
    };
    const Case cases[] = {{-600, 1}, {150, 2}, {500, 2}, {900, 2}};
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        Refresh_Timeline timeline;
        std::uint32_t state = seed;
        const auto random = [&] {
            state = state * 1'664'525U + 1'013'904'223U;
            return static_cast<double>(state >> 8) / (1 << 24);
        };
        const auto at = [](std::uint64_t msc) {
            return static_cast<std::int64_t>(std::llround(static_cast<double>(msc) * 1e6 / 60));
        };
        for (std::uint64_t msc = 600; msc < 1200; ++msc) {
            const double late_us = random() < 1.0 / 7 ? random() * 1'000 : 1'000 + random() * 1'300;
            timeline.Add(msc, at(msc) + static_cast<std::int64_t>(late_us));
            if (msc < 800) continue;  // the line mature, its reports spanning over 3 s
            ASSERT_TRUE(timeline.Known());
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", refresh " << msc << ", "
                                                << c.after_us << " us after the next");
                EXPECT_EQ(timeline.First_At_Or_After(at(msc + 1) + c.after_us).first,
                          msc + c.refreshes_on);
            }
        }
    }
}

// A quiet server whose timer fires up to 0.7 ms late, at 60 and 240 Hz: its earliest reports lie
// where the refreshes come, to within tens of microseconds once a few seconds of them are in. A
// frame due a quarter of a millisecond before a refresh's earliest moment gets that refresh (the
// line's middle less 0.6 ms sent it to the next: one frame in fifteen at 240 Hz), one due just
// after it the next.
TEST(Refresh_Timeline, AQuietServersFramesGoToTheFirstRefreshAtOrAfterTheirMoment) {
    struct Case {
        std::int64_t after_us;  // the frame's moment after the refresh's earliest
        std::uint64_t refreshes_on;
    };
    const Case cases[] = {{-600, 3}, {-250, 3}, {30, 4}, {400, 4}};
    for (const double hz : {60.0, 240.0}) {
        for (const std::uint32_t seed : {1U, 2U, 3U}) {
            Refresh_Timeline timeline;
            refresh_reports::Random random(seed);
            const auto at = [&](std::uint64_t msc) {
                return static_cast<std::int64_t>(std::llround(static_cast<double>(msc) * 1e6 / hz));
            };
            for (std::uint64_t msc = 600; msc < 1400; ++msc) {
                timeline.Add(msc, at(msc) + static_cast<std::int64_t>(random.Next() * 700));
                if (msc < 900) continue;
                for (const Case& c : cases) {
                    SCOPED_TRACE(testing::Message() << hz << " Hz, seed " << seed << ", refresh "
                                                    << msc << ", " << c.after_us << " us after");
                    EXPECT_EQ(timeline.First_At_Or_After(at(msc + 3) + c.after_us).first,
                              msc + c.refreshes_on);
                }
            }
        }
    }
}

// A timer that fires more than half a period late reports the refresh after its own, rounded to
// the nearest: that report lies a third of a period or more below the line, further than any
// refresh lies below the reports. It is no earliest report: a frame due 2.5 ms before a refresh
// (beyond a young line's margin too) still gets that refresh, on a young line with one such
// report and on a mature one with one in fifty.
TEST(Refresh_Timeline, ACountRoundedToTheNextRefreshHoldsNoFrameBack) {
    struct Case {
        const char* what;
        std::uint64_t reports;
        std::uint64_t rounded_every;
    };
    const Case cases[] = {{"a young line", 30, 20}, {"a mature line", 400, 50}};
    for (const Case& c : cases) {
        Refresh_Timeline timeline;
        const auto at = [](std::uint64_t msc) {
            return static_cast<std::int64_t>(std::llround(static_cast<double>(msc) * 1e6 / 60));
        };
        for (std::uint64_t n = 0; n < c.reports; ++n) {
            const std::uint64_t msc = 600 + n;
            if (n % c.rounded_every == c.rounded_every - 1) {
                // Fired 10 ms late: nearer the next refresh, whose count it carries; that
                // refresh, reported again, is read once.
                timeline.Add(msc + 1, at(msc) + 10'000);
                ++n;
                continue;
            }
            timeline.Add(msc, at(msc) + static_cast<std::int64_t>((n * 7919) % 600));
            if (n < 20 || !timeline.Known()) continue;
            SCOPED_TRACE(testing::Message() << c.what << ", refresh " << msc);
            EXPECT_EQ(timeline.First_At_Or_After(at(msc + 2) - 2'500).first, msc + 2);
        }
    }
}

// After 255 regular reports, one report decides whether the line goes on or starts anew; a
// line started anew is not used until a few reports have drawn it again, and then places
// refreshes where the new reports put them.
TEST(Refresh_Timeline, AReportFarOffTheLineOrACountThatGoesBackStartsAnew) {
    struct Case {
        const char* what;
        std::int64_t refreshes_on;  // the report's count after the last regular one
        std::int64_t off_us;        // its time's distance from where the line puts that count
        bool anew;
    };
    const Case cases[] = {
        {"the next refresh, 1 s late (a blanked screen's report)", 1, 1'000'000, true},
        {"the next refresh, five periods early", 1, -5 * Period_Us, true},
        {"a count that went back (another output)", -300, 0, true},
        {"the next refresh, 3 ms late (a busy server)", 1, 3'000, false},
        {"sixty refreshes on, a second later", 60, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Refresh_Timeline timeline;
        std::uint64_t msc = 1000;
        std::int64_t at = 5'000'000;
        for (int k = 0; k < 255; ++k, ++msc, at += Period_Us) timeline.Add(msc, at);
        --msc;
        at -= Period_Us;
        ASSERT_TRUE(timeline.Known());
        // Reports that span seconds, each on its refresh: the margin is 20 us.
        EXPECT_EQ(timeline.First_At_Or_After(at + Period_Us - 20).first, msc + 1);
        EXPECT_EQ(timeline.First_At_Or_After(at + Period_Us - 19).first, msc + 2);
        msc = static_cast<std::uint64_t>(static_cast<std::int64_t>(msc) + c.refreshes_on);
        at += c.refreshes_on * Period_Us + c.off_us;
        EXPECT_EQ(timeline.Add(msc, at), c.anew);
        EXPECT_EQ(timeline.Known(), !c.anew);
        // Regular reports go on, from the new one where it started the line anew: the line is
        // known again after a few, through them.
        if (!c.anew) at -= c.off_us;
        for (int k = 0; k < 7; ++k) timeline.Add(++msc, at += Period_Us);
        ASSERT_TRUE(timeline.Known());
        const auto [next, next_at] = timeline.First_At_Or_After(at + 1);
        EXPECT_EQ(next, msc + 1);
        EXPECT_NEAR(static_cast<double>(next_at), static_cast<double>(at + Period_Us), 100);
    }
}

// A line started anew by a late report keeps its period until its new reports span seconds:
// eight reports that scatter by 300 us would tilt it by tens of microseconds a refresh.
TEST(Refresh_Timeline, ALineStartedAnewKeepsItsPeriodWhileItIsYoung) {
    Refresh_Timeline timeline;
    std::uint64_t msc = 1000;
    std::int64_t at = 5'000'000;
    for (int k = 0; k < 64; ++k) timeline.Add(msc++, at += Period_Us);
    ASSERT_TRUE(timeline.Add(msc++, at += Period_Us + 1'000'000));
    for (int k = 0; k < 10; ++k) timeline.Add(msc++, (at += Period_Us) + (k < 5 ? 300 : -300));
    ASSERT_TRUE(timeline.Known());
    EXPECT_NEAR(timeline.Period_Us(), Period_Us, 0.5);
}

// A report a busy server made 10 ms late stays on the line but does not tilt it: the frames
// placed by the line a second ahead would otherwise come early by a millisecond.
TEST(Refresh_Timeline, ALateReportDoesNotTiltTheLine) {
    Refresh_Timeline timeline;
    std::uint64_t msc = 1000;
    std::int64_t at = 5'000'000;
    for (int k = 0; k < 64; ++k) timeline.Add(msc++, at += Period_Us);
    EXPECT_FALSE(timeline.Add(msc, at + Period_Us + 10'000));
    EXPECT_NEAR(timeline.Period_Us(), Period_Us, 0.5);
}

// On a slow display four periods are more than 70 ms: a report 100 ms off a 24 Hz line is no
// late report of it.
TEST(Refresh_Timeline, AReportMoreThan70MsOffStartsAnewWhateverThePeriod) {
    constexpr std::int64_t Hz24_Us = 41'667;
    for (const std::int64_t off_us : {60'000, 100'000}) {
        SCOPED_TRACE(off_us);
        Refresh_Timeline timeline;
        std::uint64_t msc = 1000;
        std::int64_t at = 5'000'000;
        for (int k = 0; k < 64; ++k) timeline.Add(msc++, at += Hz24_Us);
        EXPECT_EQ(timeline.Add(msc, at + Hz24_Us + off_us), off_us > 70'000);
    }
}

// How far the period may be off, for a count of refreshes from an onset: at least 0.3 % of it,
// more for a line through few reports that scatter.
TEST(Refresh_Timeline, ThePeriodsErrorGrowsWithTheScatterOfFewReports) {
    const auto error_after = [](std::uint64_t reports, std::int64_t scatter_us) {
        Refresh_Timeline timeline;
        for (std::uint64_t msc = 1; msc <= reports; ++msc)
            timeline.Add(msc, static_cast<std::int64_t>(msc) * Period_Us +
                                  (msc % 2 ? scatter_us : -scatter_us));
        return timeline.Period_Error_Us();
    };
    EXPECT_NEAR(error_after(256, 0), 0.003 * Period_Us, 0.01);
    EXPECT_NEAR(error_after(256, 300), 0.003 * Period_Us, 0.01);
    EXPECT_GT(error_after(8, 1000), 300);  // three standard errors of a slope over 8 reports
}

// Reports that come every refresh at a faster rate than the line's (a mode change) drift off
// it a few milliseconds a refresh: one early by most of a period starts the line anew, before
// frames placed by it come early. A late one of a busy server does not.
TEST(Refresh_Timeline, AReportEarlyByMostOfAPeriodStartsAnew) {
    Refresh_Timeline timeline;
    for (std::uint64_t msc = 1; msc <= 300; ++msc)
        timeline.Add(msc, static_cast<std::int64_t>(msc) * Period_Us);
    EXPECT_FALSE(timeline.Add(301, 301 * Period_Us + 12'000));
    EXPECT_FALSE(timeline.Add(302, 302 * Period_Us - 11'000));
    EXPECT_TRUE(timeline.Add(303, 303 * Period_Us - 13'000));
    EXPECT_FALSE(timeline.Known());
}

// After seconds of reports at the first rate, one report: the first at a rate stepped to twice
// it or more comes half a period or more early, its count one on from the report before, and
// starts the line anew (the line that waited for it to lie three quarters of a period early
// placed the frames after it by the old rate, up to 29 ms before their moment). A count Xvfb
// rounded to the next refresh lies as early, but skips the count before it, or follows one
// rounded too: the line goes on.
TEST(Refresh_Timeline, AFasterRatesFirstReportStartsAnewARoundedCountDoesNot) {
    struct Case {
        const char* what;
        double hz;
        // The reports after the regular ones: refreshes on from the newest, and their time's
        // distance from it in periods.
        std::vector<std::pair<std::uint64_t, double>> reports;
        bool anew;
    };
    const Case cases[] = {
        {"a step from 60 to 120 Hz", 60, {{1, 0.5}}, true},
        {"a step from 75 to 165 Hz", 75, {{1, 75.0 / 165}}, true},
        {"a stall, then a timer fired 0.55 of a period late, rounded", 60, {{4, 3.55}}, false},
        {"two timers in a row 0.55 of a period late, rounded", 60, {{2, 1.55}, {3, 2.55}}, false},
        {"a count rounded at 240 Hz, then one on", 240, {{2, 1.55}, {3, 2.55}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Refresh_Timeline timeline;
        const double period_us = 1e6 / c.hz;
        const auto at = [&](std::uint64_t msc, double periods) {
            return static_cast<std::int64_t>((static_cast<double>(msc) + periods) * period_us);
        };
        std::uint64_t msc = 1000;
        for (; msc < 1300; ++msc) timeline.Add(msc, at(msc, 0) + static_cast<int>(msc % 3) * 200);
        --msc;
        ASSERT_TRUE(timeline.Known());
        bool anew = false;
        for (const auto& [on, periods] : c.reports)
            anew |= timeline.Add(msc + on, at(msc, periods));
        EXPECT_EQ(anew, c.anew);
        EXPECT_EQ(timeline.Known(), !c.anew);
    }
}

// A server that rounds its count to the nearest refresh (Xvfb) can report two refreshes in a
// row a fraction of a period apart: the first late, the second at once. A period drawn through
// those two would judge every later report off the line, and each new line would keep it. No
// period is known until enough reports drew it, and the line is drawn again from the reports
// that follow, whether the two come first or after the line started anew.
TEST(Refresh_Timeline, TwoReportsCloseTogetherDoNotHoldTheLineOff) {
    for (const bool after_a_line : {false, true}) {
        for (const std::int64_t apart_us : {400, 1'800, 5'000}) {
            SCOPED_TRACE(testing::Message() << apart_us << (after_a_line ? " after a line" : ""));
            Refresh_Timeline timeline;
            std::uint64_t msc = 100;
            if (after_a_line) {
                for (; msc < 400; ++msc)
                    timeline.Add(msc, static_cast<std::int64_t>(msc) * Period_Us);
                msc += 100;  // a report a hundred refreshes on, after a stall, starts it anew
                ASSERT_TRUE(timeline.Add(msc, static_cast<std::int64_t>(msc) * Period_Us + 80'000));
                ++msc;
            }
            const std::int64_t late_us = static_cast<std::int64_t>(msc) * Period_Us + 8'000;
            timeline.Add(msc, late_us);
            timeline.Add(msc + 1, late_us + apart_us);
            if (!after_a_line) {
                EXPECT_EQ(timeline.Period_Us(), 0);
            }
            int anew = 0;
            for (std::uint64_t m = msc + 2; m < msc + 12; ++m)
                anew += timeline.Add(m, static_cast<std::int64_t>(m) * Period_Us);
            EXPECT_EQ(anew, 0);
            ASSERT_TRUE(timeline.Known());
            EXPECT_NEAR(timeline.Period_Us(), Period_Us, 0.01 * Period_Us);
            const std::uint64_t next = msc + 12;
            EXPECT_EQ(
                timeline.First_At_Or_After(static_cast<std::int64_t>(next) * Period_Us - 3'000)
                    .first,
                next);
        }
    }
}

using refresh_reports::Simulated_Display;

// The frames a line places under a scatter, over seeds 1 to `seeds`.
refresh_reports::Placing Placed_Over_Seeds(const refresh_reports::Scatter& row,
                                           std::uint32_t seeds) {
    refresh_reports::Placing all;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed)
        all += refresh_reports::Place_Frames<Refresh_Timeline>(row, seed);
    return all;
}

using refresh_reports::Reports;

// Whichever way the rate changed, by a few percent or to less than half of it (where each new
// line started anew before eight reports drew it, keeping the old period, and none was drawn
// again), or drifted 4 % over 6 s, the line is known at the new rate within a second of the
// change (of the drift's end): reported every refresh, with some missing, rounded as Xvfb rounds
// its count, or under a busy server's runs of late reports rising to 12 ms. A rate 2.5 % slower
// (120 to 117 Hz), which the line tilts to follow, never drifted as far late as a drift had to
// reach and took 1.2 s and more; under the runs a run to 12 ms started the line anew, a line
// kept at the old period through a run's reports never let it go (60 to 58 Hz), and a run filling
// a young line's reports tilted it. Where its reports scatter no more than a virtual server's
// timers, the line places the next refresh; under the runs the margin the late reports lift may
// put it at the one after.
TEST(Refresh_Timeline, ANewRateIsLearntWithinASecond) {
    const std::pair<Reports, const char*> ways[] = {{Reports::Every_Refresh, "every refresh"},
                                                    {Reports::Rounded, "rounded as Xvfb does"},
                                                    {Reports::Some_Missing, "some missing"},
                                                    {Reports::Rising_Runs, "under rising runs"}};
    for (const refresh_reports::Rate_Pair& pair : refresh_reports::Rate_Pairs()) {
        for (const auto& [how, what] : ways) {
            const std::string name = testing::PrintToString(pair.from_hz) + " to " +
                                     testing::PrintToString(pair.to_hz) + " Hz" +
                                     (pair.drift_us > 0 ? " over 6 s, " : ", ") + what;
            SCOPED_TRACE(name);
            const refresh_reports::Rate_Change<Refresh_Timeline> run(pair.from_hz, pair.to_hz, how,
                                                                     12'345, pair.drift_us);
            EXPECT_TRUE(run.learnt_after_us);
            if (!run.learnt_after_us) continue;
            RecordProperty(name, static_cast<int>(*run.learnt_after_us / 1000));
            EXPECT_LE(*run.learnt_after_us, 1'000'000);
            if (how != Reports::Rising_Runs) {
                EXPECT_EQ(run.timeline.First_At_Or_After(run.next_us - 3'000).first, run.next_msc);
            }
        }
    }
}

// After seconds of reports at 60 Hz, a run of reports off the line by these many milliseconds,
// refresh by refresh, then reports on time again: only reports that go on drifting further off
// on one side, steadily, are another rate's.
TEST(Refresh_Timeline, OnlyReportsDriftingSteadilyOnOneSidePastABusyServersStartItAnew) {
    struct Case {
        const char* what;
        std::vector<double> off_ms;
        bool anew;
    };
    const Case cases[] = {
        {"a busy server falling behind by 1 ms a refresh to 8 ms, then catching up",
         {1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8},
         false},
        {"late by 13 to 20 ms in no order, later on the whole",
         {13, 15, 14, 17, 14, 18, 15, 19, 17, 20},
         false},
        {"falling behind by 3 ms a refresh to 24 ms, one report of the run early: not eight in a "
         "row on one side",
         {3, -2.5, 9, 12, 15, 18, 21, 24},
         false},
        {"later by 1 ms a refresh, on and on (a slower rate)",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         true},
        {"earlier by 1 ms a refresh (a faster rate)",
         {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Refresh_Timeline timeline;
        std::uint64_t msc = 1000;
        const auto at = [&](double off_us) {
            return static_cast<std::int64_t>(msc) * Period_Us + static_cast<std::int64_t>(off_us);
        };
        for (int k = 0; k < 300; ++k, ++msc)
            timeline.Add(msc, at(static_cast<double>(msc % 3) * 200));
        bool anew = false;
        for (const double off_ms : c.off_ms) anew |= timeline.Add(msc++, at(off_ms * 1000));
        EXPECT_EQ(anew, c.anew);
        if (c.anew) continue;
        for (int k = 0; k < 10; ++k, ++msc) EXPECT_FALSE(timeline.Add(msc, at(200)));
        EXPECT_NEAR(timeline.Period_Us(), Period_Us, 0.5);
    }
}

// A server that stops for 80 ms as a refresh comes sends the reports it owes as it runs again,
// all at once, each with its own count, and then reports each refresh on time: three times in a
// row, a few refreshes apart. The owed reports lie above the line, the first far enough to start
// it anew; the new line keeps the period, and the first report on time lies on the line before,
// which is taken back. After every report, while the line is known, frames due 3, 10, 20 and
// 40 ms on go to no refresh before their moment, and the period holds throughout.
TEST(Refresh_Timeline, AServerStoppedThreeTimesInARowKeepsItsPeriod) {
    for (const double hz : {120.0, 240.0}) {
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, seed " << seed);
            Simulated_Display display(hz, seed);
            Refresh_Timeline timeline;
            int early = 0;
            const auto report = [&](double late_us) {
                const auto r = display.Report(late_us, false);
                if (!r) return;
                timeline.Add(r->first, r->second);
                if (!timeline.Known()) return;
                for (const double ahead_us : {3'000.0, 10'000.0, 20'000.0, 40'000.0}) {
                    const double due_us = static_cast<double>(r->second) + ahead_us;
                    const std::uint64_t placed =
                        timeline.First_At_Or_After(static_cast<std::int64_t>(due_us)).first;
                    // The refreshes go on at the display's period from the newest.
                    early += display.at_us +
                                 static_cast<double>(placed - display.msc) * display.period_us <
                             due_us - 1;
                }
            };
            for (int k = 0; k < 300; ++k) {
                display.Refresh();
                report(display.Random() * 700);
            }
            const double period_us = timeline.Period_Us();
            ASSERT_NEAR(period_us, display.period_us, 1);
            for (int stop = 0; stop < 3; ++stop) {
                display.Refresh();
                const double runs_again_us = display.at_us + 80'000;
                for (; display.at_us < runs_again_us; display.Refresh())
                    report(runs_again_us - display.at_us);
                for (int k = 0; k < 3; ++k, display.Refresh()) {
                    report(display.Random() * 700);
                    EXPECT_NEAR(timeline.Period_Us(), period_us, 1) << stop;
                }
            }
            for (int k = 0; k < 8; ++k, display.Refresh()) report(display.Random() * 700);
            ASSERT_TRUE(timeline.Known());
            EXPECT_NEAR(timeline.Period_Us(), period_us, 1);
            EXPECT_EQ(early, 0);
            EXPECT_EQ(
                timeline.First_At_Or_After(static_cast<std::int64_t>(display.at_us) + 3'000).first,
                display.msc + 1);
        }
    }
}

// A busy server at a steady rate, 20 s of its reports: every 150 to 600 ms, a run of reports each
// later than the one before (a server falling behind for a few refreshes, then catching up),
// a burst of reports late by a few milliseconds, some missing, a stall (nothing sent; then its
// timer fires late, reported with the refresh nearest to it), the window unmapped (nothing
// reported) or the screen blanked (a refresh a second, the count going on). After each report
// a frame is placed by the line, while it is known, for a moment up to six refreshes on (the
// schedule sends none further ahead): it should go to the first refresh after its moment.
struct Busy_Server {
    int restarts = 0;  // reports that started the line anew
    int placed = 0;    // frames placed by the line
    int misplaced = 0;
    int early = 0;  // placed at a refresh before their moment

    Busy_Server(double hz, std::uint32_t seed) {
        Refresh_Timeline timeline;
        Simulated_Display display(hz, seed);
        const double steady_us = display.period_us;
        const double end_us = display.at_us + 20e6;
        enum class Spell { None, Rising, Burst, Missing, Stall, Unmapped, Blanked };
        const auto pick = [&] {
            const double p = display.Random();
            return p < 0.35   ? Spell::Rising
                   : p < 0.55 ? Spell::Burst
                   : p < 0.7  ? Spell::Missing
                   : p < 0.85 ? Spell::Stall
                   : p < 0.93 ? Spell::Unmapped
                              : Spell::Blanked;
        };
        Spell spell = Spell::None;
        Spell next = pick();
        // The first spell comes once the line was drawn through 2 s of reports.
        double spell_ends_us = display.at_us + 2e6;
        int reports_left = 0;  // of a rising run or a burst
        double rise_us = 0, rise_cap_us = 0, late_us = 0;
        while (display.at_us < end_us) {
            display.Refresh();
            if (display.at_us >= spell_ends_us) {
                const bool was_stalled = spell == Spell::Stall;
                if (spell == Spell::None) {
                    spell = next;
                    const double lasts_us =
                        spell == Spell::Stall      ? 30'000 + 70'000 * display.Random()
                        : spell == Spell::Unmapped ? 300'000 + 1.2e6 * display.Random()
                        : spell == Spell::Blanked  ? 1e6 + 2e6 * display.Random()
                                                   : 500'000;
                    spell_ends_us = display.at_us + lasts_us;
                    reports_left = 3 + static_cast<int>(display.Random() * 10);
                    rise_us = 500 + 500 * display.Random();
                    rise_cap_us = 5'000 + 3'000 * display.Random();
                    late_us = 0;
                    if (spell == Spell::Blanked) display.period_us = 1e6;
                } else {
                    spell = Spell::None;
                    next = pick();
                    spell_ends_us = display.at_us + 150'000 + 450'000 * display.Random();
                    display.period_us = steady_us;
                }
                // A stalled server runs again: its timer fires late.
                if (was_stalled) {
                    const auto report = display.Report(display.Random() * display.period_us, true);
                    if (report) restarts += timeline.Add(report->first, report->second);
                }
            }
            double extra_us = 0;
            if (spell == Spell::Stall || spell == Spell::Unmapped) continue;
            if (spell == Spell::Missing && display.Random() < 0.5) continue;
            if (spell == Spell::Rising && reports_left > 0) {
                late_us = std::min(late_us + rise_us, rise_cap_us);
                extra_us = late_us;
                --reports_left;
            }
            if (spell == Spell::Burst && reports_left > 0) {
                extra_us = 2'000 + 8'000 * display.Random();
                --reports_left;
            }
            const auto report = display.Report(display.Random() * 700 + extra_us, false);
            if (!report) continue;
            restarts += timeline.Add(report->first, report->second);
            // While the screen is blanked, no line knows it until its next report.
            if (!timeline.Known() || spell == Spell::Blanked) continue;
            // A moment between 0.5 ms after a refresh and 2.5 ms before the next: the margins
            // of a young line's reports either way.
            const double now_us = static_cast<double>(report->second);
            const double first_us =
                display.at_us +
                std::floor((now_us - display.at_us) / display.period_us + 2) * display.period_us;
            const auto on = static_cast<std::uint64_t>(display.Random() * 6);
            const double refresh_us = first_us + static_cast<double>(on) * display.period_us;
            // No line could know that the screen is blanked before it is.
            if (spell == Spell::None && next == Spell::Blanked && refresh_us >= spell_ends_us)
                continue;
            const std::uint64_t msc =
                display.msc + static_cast<std::uint64_t>(
                                  std::llround((refresh_us - display.at_us) / display.period_us));
            const double due_us =
                refresh_us - 2'500 - display.Random() * (display.period_us - 3'000);
            const std::uint64_t placed_at =
                timeline.First_At_Or_After(static_cast<std::int64_t>(due_us)).first;
            ++placed;
            misplaced += placed_at != msc;
            early += placed_at < msc;
        }
    }
};

// The busy server's late runs, bursts and silences make the line let go of no true rate more
// often than a line without a drift check did (a run of late reports taken for a slower rate,
// the young line then placing frames a refresh off), and no frame is placed early.
TEST(Refresh_Timeline, ABusyServerDoesNotMakeTheLineLetGoOfItsRate) {
    // At most, over ten seeds: as many as the line without a drift check made (the screen
    // blanked starts it anew twice or so, and frames it placed were then early); a line that took
    // late runs for drifts made 49, 46, 30 and 43 restarts and misplaced 22, 31, 46 and 69.
    struct Case {
        double hz;
        int restarts, misplaced;
    };
    const Case cases[] = {{60, 30, 6}, {120, 34, 5}, {144, 27, 0}, {240, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz");
        int restarts = 0, placed = 0, misplaced = 0, early = 0;
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            const Busy_Server run(c.hz, seed);
            restarts += run.restarts;
            placed += run.placed;
            misplaced += run.misplaced;
            early += run.early;
        }
        const std::string hz = testing::PrintToString(c.hz) + " Hz ";
        RecordProperty(hz + "restarts", restarts);
        RecordProperty(hz + "placed", placed);
        RecordProperty(hz + "misplaced", misplaced);
        RecordProperty(hz + "early", early);
        EXPECT_LE(restarts, c.restarts);
        EXPECT_LE(misplaced, c.misplaced);
        EXPECT_EQ(early, 0);
    }
}

// The busy server's scatter, 4 seeds of 20 s each row: after every report while the line is
// known, a frame due 5 to 60 ms on. Late reports lift the line's middle, the refreshes stay at the
// earliest: a run of reports growing later that starts the line anew is one it takes back once
// reports come on it again, and the newest reports in a row below where the earliest lay, or
// their earliest going earlier refresh by refresh (a rate speeding up), are followed ahead. Before,
// the runs put frames up to 10 ms before their moment at 120 to 240 Hz, and a rate speeding up 4 %
// over 6 s up to 11 ms.
TEST(Refresh_Timeline, LateRunsAndARateSpeedingUpPlaceNoFrameFarBeforeItsMoment) {
    for (const refresh_reports::Scatter& row : refresh_reports::Busy_Rows()) {
        const bool rising = row.spell == refresh_reports::Spell::Rising && row.to_hz == 0;
        const bool speeding = row.drift_us > 0 && row.to_hz > row.hz;
        if (!rising && !speeding && row.spell != refresh_reports::Spell::Burst &&
            row.spell != refresh_reports::Spell::Owed_Stop)
            continue;
        SCOPED_TRACE(testing::Message() << row.what << ", " << row.hz << " Hz");
        const refresh_reports::Placing all = Placed_Over_Seeds(row, 4);
        // No more than a fraction of a refresh's scatter before: one frame in a thousand where
        // the rate holds, one in five hundred where it speeds up (a line through its middle
        // placed one in a hundred, up to 0.8 ms before).
        EXPECT_LT(all.worst_early_us, speeding ? 300 : 200);
        EXPECT_LE(all.early * (speeding ? 500 : 1000), all.placed);
    }
}

// A display stepping to a rate a few percent faster: each new report comes earlier on the line
// than the one before, and two in a row below where the earliest lay, the newer further, show
// the line late at once, and by how much more each refresh. Before, frames placed a few
// refreshes ahead by the old rate came up to 6 ms before their moment until the reports drifted
// far enough off to start the line anew (3 to 19 frames a step over these seeds, 46 in all); the
// first report after the step lies within the reports' scatter, or could be a count rounded to
// the next refresh, and a frame placed by it may still come early.
TEST(Refresh_Timeline, AStepToAFasterRateMovesTheLineAtItsFirstReportsBelowIt) {
    int early = 0;
    for (const double to_hz : {60.6, 61.2, 62.0, 63.0, 66.0}) {
        SCOPED_TRACE(testing::Message() << "60 to " << to_hz << " Hz");
        const refresh_reports::Placing all =
            Placed_Over_Seeds({"a step", 60, refresh_reports::Spell::None, 0, 0, to_hz}, 8);
        EXPECT_LE(all.early, 3);
        early += all.early;
    }
    EXPECT_LE(early, 10);
}

// Reports that all lie near the line are steady: the margin is then how surely their earliest
// are known, their step and 1.5 of the slope's standard errors for each refresh from their
// middle. A quiet server's fine timer, a busy one's late runs and its owed reports after a stop,
// at 144 and 240 Hz, 8 seeds of 20 s each: no frame is placed before its moment. One standard
// error a refresh put 1 to 3 frames of each before it.
TEST(Refresh_Timeline, ASteadyLinesMarginHoldsEveryFrameToItsMoment) {
    std::vector<refresh_reports::Scatter> rows;
    for (const double hz : {144.0, 240.0}) rows.push_back({"quiet", hz});
    for (const refresh_reports::Scatter& row : refresh_reports::Busy_Rows())
        if (row.hz >= 144 && row.to_hz == 0 && row.spell != refresh_reports::Spell::Xvfb_Stop)
            rows.push_back(row);
    for (const refresh_reports::Scatter& row : rows) {
        SCOPED_TRACE(testing::Message() << row.what << ", " << row.hz << " Hz");
        const refresh_reports::Placing all = Placed_Over_Seeds(row, 8);
        EXPECT_EQ(all.early, 0);
    }
}

// The lognormal shapes' teeth of late reports, 4 to 10 back to back rising to 4 to 15 ms, and
// the plateau, 6 ms for 2 s every 5 to 7 s: the line below the reports places no more than one
// frame in 400 before its moment, none by more than a millisecond (the line through the reports'
// middle placed one in 20 to 60, up to 4.5 ms early).
TEST(Refresh_Timeline, LateSpellsShorterThanTheLinesReportsPlaceFewFramesEarly) {
    for (const refresh_reports::Scatter& row : refresh_reports::Shape_Rows()) {
        if (row.spell != refresh_reports::Spell::Plateau &&
            !(row.spell == refresh_reports::Spell::Teeth && row.most_us > 10'000))
            continue;
        SCOPED_TRACE(testing::Message() << row.what << ", " << row.hz << " Hz");
        const refresh_reports::Placing all = Placed_Over_Seeds(row, 4);
        EXPECT_LE(all.early * 400, all.placed);
        EXPECT_LT(all.worst_early_us, 1000);
    }
}

// A step to twice the rate or more, under a fine timer's scatter or a busy server's lognormal
// delays: its first report starts the line anew, and no frame is placed by the old rate after it
// (the line that waited for a report three quarters of a period early put 8 or 9 frames a row
// before their moment, up to 33 ms), nor by a young line that keeps the old period over its
// first reports (too few lie near a line to show the new one: the line through them all does).
TEST(Refresh_Timeline, AStepToTwiceTheRatePlacesNoFramesByTheOldRate) {
    std::vector<refresh_reports::Scatter> rows;
    for (const auto& table : {refresh_reports::Busy_Rows(), refresh_reports::Shape_Rows()})
        for (const refresh_reports::Scatter& row : table)
            if (row.to_hz >= 2 * row.hz && row.drift_us == 0) rows.push_back(row);
    ASSERT_EQ(rows.size(), 3U);
    for (const refresh_reports::Scatter& row : rows) {
        SCOPED_TRACE(testing::Message() << row.what << ", from " << row.hz << " Hz");
        const refresh_reports::Placing all = Placed_Over_Seeds(row, 8);
        EXPECT_EQ(all.early, 0);
    }
}

}  // namespace
}  // namespace kolt
