// A display's refreshes and a virtual X server's reports of them, quiet or busy, and how a
// refresh line fed those reports places frames: shared by the refresh line's tests and the
// program that prints its table (bench/refresh_line/). Plain C++, no test framework: `Line` is
// any class with the refresh line's Add, Known, Period_Us and First_At_Or_After.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kolt::refresh_reports {

// The same numbers from the same seed on every machine.
class Random {
  public:
    explicit Random(std::uint32_t seed) : seed_(seed) {}
    double Next() {  // 0 to 1
        seed_ = seed_ * 1'664'525U + 1'013'904'223U;
        return static_cast<double>(seed_ >> 8) / (1 << 24);
    }
    double Between(double least, double most) { return least + (most - least) * Next(); }

  private:
    std::uint32_t seed_;
};

// A display's refreshes, the count going on whatever their period, and a virtual server's reports
// of them: each comes when its timer fired, after the one before it, with the refresh's count or,
// from a server that rounds its count to the nearest refresh (Xvfb), the count nearest to then.
class Simulated_Display {
  public:
    Simulated_Display(double hz, std::uint32_t seed) : period_us(1e6 / hz), random_(seed) {}
    double period_us;
    std::uint64_t msc = 1000;  // the newest refresh, and when it came
    double at_us = 5'000'000;

    double Random() { return random_.Next(); }
    void Refresh() {
        ++msc;
        at_us += period_us;
    }
    // The newest refresh's report, its timer fired `late_us` late; none where the refresh it
    // names was reported already (the same refresh reported twice is read once). A report owed
    // from a stop keeps its refresh's count and comes when the server runs again.
    std::optional<std::pair<std::uint64_t, std::int64_t>> Report(double late_us, bool rounded) {
        const double reported_us = std::max(at_us + late_us, last_us_);
        const std::uint64_t count =
            msc + (rounded
                       ? static_cast<std::uint64_t>(std::llround((reported_us - at_us) / period_us))
                       : 0);
        if (count <= last_msc_) return std::nullopt;
        last_msc_ = count;
        last_us_ = reported_us;
        return std::pair{count, static_cast<std::int64_t>(reported_us)};
    }

  private:
    refresh_reports::Random random_;
    std::uint64_t last_msc_ = 0;
    double last_us_ = 0;
};

// A busy server falls behind for a few refreshes and catches up: every 150 to 600 ms a run of 3
// to 12 reports, each later than the one before by 0.5 to 2 ms, to a lateness between the
// least and the most cap.
class Rising_Runs {
  public:
    Rising_Runs(double least_cap_us, double most_cap_us)
        : least_cap_us_(least_cap_us), most_cap_us_(most_cap_us) {}
    // How late the server's report of the refresh at `at_us` comes beside its timer's scatter.
    double Late_Us(Simulated_Display& display) {
        if (left_ == 0 && display.at_us >= next_us_) {
            left_ = 3 + static_cast<int>(display.Random() * 10);
            rise_us_ = 500 + 1500 * display.Random();
            cap_us_ = least_cap_us_ + (most_cap_us_ - least_cap_us_) * display.Random();
            late_us_ = 0;
        }
        if (left_ == 0) return 0;
        late_us_ = std::min(late_us_ + rise_us_, cap_us_);
        if (--left_ == 0) next_us_ = display.at_us + 150'000 + 450'000 * display.Random();
        return late_us_;
    }

  private:
    double least_cap_us_, most_cap_us_;
    int left_ = 0;
    double next_us_ = 0, rise_us_ = 0, cap_us_ = 0, late_us_ = 0;
};

// A display whose rate changes with the count going on (a mode change, the window moved to another
// monitor): reports at `from_hz` for 3 s, then at `to_hz` for 2 s; or, where `drift_us` is set,
// a rate that moves from `from_hz` to `to_hz` steadily over that long, then holds for 2 s.
enum class Reports { Every_Refresh, Rounded, Some_Missing, Rising_Runs };
template <class Line>
struct Rate_Change {
    Line timeline;
    // How long after the change (or the drift's end) the line was known at the new period,
    // within 1 %, and stayed so.
    std::optional<std::int64_t> learnt_after_us;
    std::uint64_t next_msc = 0;  // the refresh after the last report, and its time
    std::int64_t next_us = 0;

    Rate_Change(double from_hz, double to_hz, Reports how, std::uint32_t seed = 12'345,
                double drift_us = 0) {
        Simulated_Display display(from_hz, seed);
        Rising_Runs runs(12'000, 12'000);
        const auto report = [&] {
            // A virtual server's timers fire up to 0.7 ms late; rounding its count to the
            // nearest refresh, one fired late by more than half a period reports the next.
            double late_us = display.Random() * 700;
            if (how == Reports::Rounded && display.Random() < 0.15)
                late_us = display.Random() * 0.7 * display.period_us;
            if (how == Reports::Some_Missing && display.Random() < 0.15) return false;
            if (how == Reports::Rising_Runs) late_us += runs.Late_Us(display);
            const auto r = display.Report(late_us, how == Reports::Rounded);
            if (r) timeline.Add(r->first, r->second);
            return r.has_value();
        };
        for (double end_us = display.at_us + 3e6; display.at_us < end_us;) {
            display.Refresh();
            report();
        }
        const double from_us = 1e6 / from_hz, to_us = 1e6 / to_hz;
        if (drift_us > 0) {
            for (const double began_us = display.at_us; display.at_us < began_us + drift_us;) {
                display.period_us =
                    from_us + (to_us - from_us) * (display.at_us - began_us) / drift_us;
                display.Refresh();
                report();
            }
        }
        display.period_us = to_us;
        const double began_us = display.at_us;
        int unknown_in_row = 1;
        for (; display.at_us < began_us + 2e6;) {
            display.Refresh();
            if (!report()) continue;
            // A line holds a report well below it out until the next shows whether it stood
            // alone (Xvfb's count rounded to the next refresh), and two in a row start it anew
            // until the next comes back onto it: not known for those two, it has not let the
            // rate go.
            unknown_in_row = timeline.Known() ? 0 : unknown_in_row + 1;
            const bool on_it =
                unknown_in_row <= 2 &&
                std::abs(timeline.Period_Us() - display.period_us) <= 0.01 * display.period_us;
            if (!on_it) {
                learnt_after_us.reset();
            } else if (!learnt_after_us) {
                learnt_after_us = static_cast<std::int64_t>(display.at_us - began_us);
            }
        }
        next_msc = display.msc + 1;
        next_us = static_cast<std::int64_t>(display.at_us + display.period_us);
    }
};

// The rate changes the line is tried against: steps by a few percent, to less than half the rate
// and to more than twice it, and drifts of 4 % over 6 s (`drift_us`).
struct Rate_Pair {
    double from_hz, to_hz, drift_us;
};
inline std::vector<Rate_Pair> Rate_Pairs() {
    return {{144, 60, 0},          {240, 60, 0},  {165, 60, 0},         {120, 50, 0},
            {144, 50, 0},          {100, 30, 0},  {240, 30, 0},         {30, 100, 0},
            {60, 144, 0},          {60, 240, 0},  {60, 50, 0},          {75, 60, 0},
            {60, 75, 0},           {60, 55, 0},   {60, 57, 0},          {60, 58, 0},
            {60, 62, 0},           {120, 117, 0}, {60, 60 * 1.04, 6e6}, {60, 60 / 1.04, 6e6},
            {240, 240 * 1.04, 6e6}};
}

// The busy server's scatter: 20 s of reports of a display at `hz` (stepping at 10 s to `to_hz`,
// or, with `drift_us`, moving to it steadily from 7 s on), every 150 to 600 ms a spell of
// `spell` sized from `least_us` to `most_us`: a rising run's lateness at its end, a burst's
// reports' lateness each, or a stop's length.
enum class Spell { None, Rising, Burst, Owed_Stop, Xvfb_Stop, Teeth, Plateau, Rounded };
// How late a quiet server's timer fires past the earliest it can report a refresh. A fine timer
// fires up to 0.7 ms late. Xvfb's counts whole milliseconds: it sets a refresh's timer for the
// delay to it rounded down to a millisecond, from a clock that counts them too, so it fires up to
// 2 ms before the time the refresh's count names and rarely much after it; its refreshes lie at
// the earliest it fires. Measured on Xvfb at 60 Hz, one report in seven lies within the first
// millisecond above them and the rest 1 to 2.3 ms above.
// A busy server's reports come late by a delay of their own too, most by little and a few by a
// millisecond or more: lognormal, half of them within 150 us (sigma 1: one in a hundred past
// 1.5 ms).
enum class Timer { Fine, Millisecond, Lognormal };
inline double Timer_Late_Us(Simulated_Display& display, Timer timer) {
    if (timer == Timer::Fine) return display.Random() * 700;
    if (timer == Timer::Lognormal) {
        // Box and Muller's normal from two uniform numbers.
        const double u = 1 - display.Random(), v = display.Random();
        const double normal = std::sqrt(-2 * std::log(u)) * std::cos(2 * 3.141592653589793 * v);
        return 150 * std::exp(normal);
    }
    const bool first_millisecond = display.Random() < 1.0 / 7;
    return first_millisecond ? display.Random() * 1'000 : 1'000 + display.Random() * 1'300;
}
struct Scatter {
    const char* what;
    double hz;
    Spell spell = Spell::None;
    double least_us = 0, most_us = 0;
    double to_hz = 0;
    double drift_us = 0;
    Timer timer = Timer::Fine;
    // Teeth: how many reports each rises over, the fewest and the most.
    int fewest_reports = 0, most_reports = 0;
};

// The rows of the busy server's table.
inline std::vector<Scatter> Busy_Rows() {
    std::vector<Scatter> rows = {
        {"rising runs to 4-8 ms, 60 Hz", 60, Spell::Rising, 4'000, 8'000},
        {"rising runs to 8-15 ms, 60 Hz", 60, Spell::Rising, 8'000, 15'000},
    };
    for (const double hz : {120.0, 144.0, 240.0})
        rows.push_back({"rising runs to 4-15 ms", hz, Spell::Rising, 4'000, 15'000});
    for (const double hz : {60.0, 240.0})
        rows.push_back({"bursts each 0-15 ms late", hz, Spell::Burst, 0, 15'000});
    for (const double hz : {60.0, 120.0, 240.0})
        rows.push_back(
            {"stops of 40-200 ms, owed reports at once", hz, Spell::Owed_Stop, 40'000, 200'000});
    for (const double hz : {60.0, 120.0, 240.0})
        rows.push_back(
            {"stops of 30-100 ms as Xvfb gives them", hz, Spell::Xvfb_Stop, 30'000, 100'000});
    rows.push_back({"a step to 62 Hz", 60, Spell::None, 0, 0, 62});
    rows.push_back({"a step to 120 Hz", 60, Spell::None, 0, 0, 120});
    rows.push_back(
        {"a step to 58 Hz under rising runs to 4-12 ms", 60, Spell::Rising, 4'000, 12'000, 58});
    rows.push_back(
        {"a step to 117 Hz under rising runs to 4-12 ms", 120, Spell::Rising, 4'000, 12'000, 117});
    for (const double hz : {60.0, 120.0, 144.0, 240.0})
        rows.push_back({"speeding up 4 % over 6 s", hz, Spell::None, 0, 0, hz * 1.04, 6e6});
    rows.push_back({"slowing 4 % over 6 s under rising runs to 4-8 ms", 60, Spell::Rising, 4'000,
                    8'000, 60 / 1.04, 6e6});
    return rows;
}

// The rows of the busy server's shapes unlike the runs above, each report late by the lognormal
// delay besides: spells of 1 to 3 s, 1 to 4 s apart, of teeth back to back, each of a few
// reports rising to its lateness (`least_us` to `most_us`), the last the latest; the server late
// by 6 ms for 2 s, 3 to 5 s apart (a plateau); quiet; a step to a rate twice as fast or more; and
// Xvfb's timer firing up to 0.7 of a period late for one report in seven, its count rounded to
// the nearest refresh.
inline std::vector<Scatter> Shape_Rows() {
    std::vector<Scatter> rows;
    const auto add = [&](const char* what, double hz, Spell spell, double least_us, double most_us,
                         int fewest = 0, int most = 0, double to_hz = 0) {
        rows.push_back(
            {what, hz, spell, least_us, most_us, to_hz, 0, Timer::Lognormal, fewest, most});
    };
    for (const double hz : {60.0, 144.0, 165.0, 240.0})
        add("teeth of 6-12 reports to 2-6 ms", hz, Spell::Teeth, 2'000, 6'000, 6, 12);
    for (const double hz : {60.0, 75.0})
        add("teeth of 4-10 reports to 4-15 ms", hz, Spell::Teeth, 4'000, 15'000, 4, 10);
    add("6 ms late for 2 s every 5-7 s", 60, Spell::Plateau, 6'000, 6'000);
    for (const double hz : {120.0, 165.0}) add("quiet", hz, Spell::None, 0, 0);
    add("a step to 120 Hz", 60, Spell::None, 0, 0, 0, 0, 120);
    add("a step to 165 Hz", 75, Spell::None, 0, 0, 0, 0, 165);
    for (const double hz : {60.0, 240.0})
        add("Xvfb's timer up to 0.7 of a period late, rounded", hz, Spell::Rounded, 0, 0);
    return rows;
}

// Frames placed by a line fed a scatter's reports: after every report while the line is known,
// one frame due 5 to 60 ms after the report came, at the refresh the line gives it; counted
// where that refresh came before the frame's moment, or after the first refresh at or after it.
struct Placing {
    int placed = 0, early = 0, late = 0;
    double worst_early_us = 0;
    Placing& operator+=(const Placing& p) {
        placed += p.placed;
        early += p.early;
        late += p.late;
        worst_early_us = std::max(worst_early_us, p.worst_early_us);
        return *this;
    }
};

template <class Line>
Placing Place_Frames(const Scatter& scatter, std::uint32_t seed, double seconds = 20) {
    Simulated_Display display(scatter.hz, seed);
    const double begin_us = display.at_us;
    const double from_us = 1e6 / scatter.hz;
    const double to_us = scatter.to_hz > 0 ? 1e6 / scatter.to_hz : from_us;
    const double change_us = begin_us + (scatter.drift_us > 0 ? 7e6 : 10e6);
    const auto period_at = [&](double at_us) {
        if (at_us < change_us) return from_us;
        if (scatter.drift_us <= 0 || at_us >= change_us + scatter.drift_us) return to_us;
        return from_us + (to_us - from_us) * (at_us - change_us) / scatter.drift_us;
    };
    // Every refresh's true time, to judge the frames by.
    std::vector<double> refresh_us{display.at_us};
    for (double at = display.at_us; at < begin_us + seconds * 1e6 + 1e6;)
        refresh_us.push_back(at += period_at(at));
    // The server's clock counts whole microseconds.
    for (double& at : refresh_us) at = std::floor(at);
    const std::uint64_t first_msc = display.msc;
    // The first refresh at the rate a step goes to comes after this one.
    const std::uint64_t step_msc =
        first_msc +
        static_cast<std::uint64_t>(
            std::lower_bound(refresh_us.begin(), refresh_us.end(), change_us) - refresh_us.begin());
    const auto first_at_or_after = [&](double due_us) {
        const auto it = std::lower_bound(refresh_us.begin(), refresh_us.end(), due_us);
        return first_msc + static_cast<std::uint64_t>(it - refresh_us.begin());
    };

    Line line;
    Placing placing;
    Rising_Runs runs(scatter.least_us, scatter.most_us);
    int burst_left = 0;
    // A spell of teeth or a plateau lasts until this; a tooth has this many reports left, rising
    // by this much each.
    bool spell_on = false;
    double spell_ends_us = 0;
    int tooth_left = 0;
    double tooth_rise_us = 0, tooth_late_us = 0;
    // A spell other than a rising run comes this long after the one before it ended.
    double next_spell_us = begin_us + 2e6;
    const auto place = [&](std::uint64_t msc, std::int64_t now_us) {
        if (!line.Known()) return;
        const double due_us =
            static_cast<double>(now_us) + std::floor(5'000 + 55'000 * display.Random());
        // No line could know of a step before a report of a refresh after it.
        if (scatter.to_hz > 0 && scatter.drift_us <= 0 && msc <= step_msc &&
            due_us + from_us >= refresh_us[step_msc - first_msc])
            return;
        const std::uint64_t placed_at =
            line.First_At_Or_After(static_cast<std::int64_t>(due_us)).first;
        const std::uint64_t right = first_at_or_after(due_us);
        ++placing.placed;
        if (placed_at < right) {
            ++placing.early;
            placing.worst_early_us =
                std::max(placing.worst_early_us, due_us - refresh_us[placed_at - first_msc]);
        }
        placing.late += placed_at > right;
    };
    const auto report = [&](double late_us, bool rounded) {
        const auto r = display.Report(late_us, rounded);
        if (!r) return;
        line.Add(r->first, r->second);
        place(r->first, r->second);
    };
    while (display.at_us < begin_us + seconds * 1e6) {
        display.period_us = period_at(display.at_us);
        display.Refresh();
        double late_us = Timer_Late_Us(display, scatter.timer);
        const bool spell_due = display.at_us >= next_spell_us;
        switch (scatter.spell) {
            case Spell::Rising:
                if (display.at_us >= begin_us + 2e6) late_us += runs.Late_Us(display);
                break;
            case Spell::Burst:
                if (spell_due && burst_left == 0)
                    burst_left = 3 + static_cast<int>(display.Random() * 10);
                if (burst_left > 0) {
                    late_us +=
                        display.Random() * (scatter.most_us - scatter.least_us) + scatter.least_us;
                    if (--burst_left == 0)
                        next_spell_us = display.at_us + 150'000 + 450'000 * display.Random();
                }
                break;
            case Spell::Owed_Stop:
            case Spell::Xvfb_Stop:
                if (spell_due) {
                    // The server stops as a refresh comes; the refreshes go on. Run again, a
                    // server that owes their reports sends them all at once, each with its own
                    // count; Xvfb's timer fires late, and it reports the refresh nearest to then.
                    const double runs_again_us =
                        display.at_us + display.Random() * (scatter.most_us - scatter.least_us) +
                        scatter.least_us;
                    const bool owed = scatter.spell == Spell::Owed_Stop;
                    for (; display.at_us + display.period_us < runs_again_us;) {
                        if (owed) report(runs_again_us - display.at_us, false);
                        display.period_us = period_at(display.at_us);
                        display.Refresh();
                    }
                    late_us = owed ? std::max(late_us, runs_again_us - display.at_us)
                                   : runs_again_us - display.at_us + display.Random() * 700;
                    report(late_us, !owed);
                    next_spell_us = display.at_us + 150'000 + 450'000 * display.Random();
                    continue;
                }
                break;
            case Spell::Teeth:
            case Spell::Plateau: {
                const bool teeth = scatter.spell == Spell::Teeth;
                if (!spell_on && spell_due) {
                    spell_on = true;
                    spell_ends_us = display.at_us + (teeth ? 1e6 + 2e6 * display.Random() : 2e6);
                    tooth_left = 0;
                }
                if (spell_on && display.at_us >= spell_ends_us) {
                    spell_on = false;
                    next_spell_us = display.at_us + (teeth ? 1e6 + 3e6 * display.Random()
                                                           : 3e6 + 2e6 * display.Random());
                }
                if (!spell_on) break;
                if (scatter.spell == Spell::Plateau) {
                    late_us += scatter.least_us;
                    break;
                }
                if (tooth_left == 0) {
                    tooth_left = scatter.fewest_reports +
                                 static_cast<int>(display.Random() * (scatter.most_reports -
                                                                      scatter.fewest_reports + 1));
                    tooth_rise_us = (scatter.least_us +
                                     (scatter.most_us - scatter.least_us) * display.Random()) /
                                    tooth_left;
                    tooth_late_us = 0;
                }
                --tooth_left;
                late_us += tooth_late_us += tooth_rise_us;
                break;
            }
            case Spell::Rounded:
                if (display.Random() < 1.0 / 7) {
                    report(late_us + display.Random() * 0.7 * display.period_us, true);
                    continue;
                }
                break;
            case Spell::None:
                break;
        }
        report(late_us, false);
    }
    return placing;
}

}  // namespace kolt::refresh_reports
