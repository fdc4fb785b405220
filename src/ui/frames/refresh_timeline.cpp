#include "ui/frames/refresh_timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace kolt {
namespace {

// The reports that the refresh line is drawn through: seconds of them (4.3 s at 60 Hz, 1.1 s at
// 240 Hz). A spell of late reports (a busy server) shorter than that lifts the middle and tilts
// the least-squares line through them, not the line below the lowest (`Lowest_Reports_Period`).
constexpr std::size_t Line_Reports = 256;
// The fewest reports a line is drawn through: two reports' scatter would tilt it by a period's
// share of a millisecond, which a frame a second ahead multiplies sixty times.
constexpr std::size_t Fewest_Line_Reports = 8;
// A report further off the line than this many periods, or this long, belongs to another
// timeline (a line drawn through reports once a second holds no 60 Hz refresh). A report a busy
// server made late by a few milliseconds stays on it: its refresh count is the server's own.
constexpr double Farthest_Off_Line_Periods = 4;
constexpr double Farthest_Off_Line_Us = 70'000;
// A report this many periods early with the count one on from the one before is a faster rate's
// first: the refreshes of a rate stepped from 60 to 120 Hz, or 75 to 165 Hz, come half a period
// sooner than the line puts them, while reports on the line scatter by a millisecond.
constexpr double Step_Early_Periods = 0.4;
// A count answered at once lies within half a period of its refresh's time (a virtual server
// reports the moment it answers, and the refresh nearest it), and a busy virtual server's
// reports, which the line goes through, lie a few milliseconds late; one further off the line
// shows that the line has gone off since its newest report.
constexpr double Count_Off_Line_Periods = 0.75;
// A line started anew keeps the period it had until its reports span this many refreshes: a
// count of refreshes from an onset needs the period to a few parts in ten thousand, which a
// few reports' scatter would not give.
constexpr std::uint64_t Period_Span_Refreshes = 240;
// How many reports in a row, none further than this after the one before, show that a kept
// period no longer holds (while they start lines anew away from the one it was kept from).
constexpr std::size_t Kept_Failed_Reports = 3;
constexpr std::int64_t Kept_Report_Gap_Us = 250'000;
// A busy server's reports come late, never early: a kept period is judged by the line through
// the earliest quarter of the new reports.
constexpr double Kept_Line_Share = 0.25;
// No display refreshes more often than this: a line through reports that steep went through
// those a stopped server sent at once.
constexpr double Shortest_Period_Us = 1'000;
// Unless the new reports show another period (a mode change, or another output whose count the
// server carries on): a slope this far from the kept period is no scatter. Eight reports that
// scatter by a millisecond tilt a 60 Hz line by well under this.
constexpr double Other_Period_Share = 0.01;
// Where too few of them lie near a line to show it, a line through them all this far from the
// kept period does: late reports tilt a young line by a percent or so, never by a quarter.
constexpr double Stepped_Period_Share = 0.25;
// A server's reports of its refreshes scatter about the line through their middle: a virtual
// one's (its refreshes are timers) by about 0.6 ms before it and 0.7 ms after it. A frame goes
// to a refresh whose line lies this far after the frame's moment, so that its report does not
// come before the moment, and a moment just before a refresh still gets that refresh.
constexpr double Refresh_Margin_Us = 600;
// Reports that all lie within the bound of the slope's (`Farthest_In_Slope_Us`) of the line, on a
// mature line of its own period, are steady: the margin is then no more than how far their
// earliest reports may be off (at least this, or their step), and this many of the slope's
// standard errors for each refresh from the reports' middle. A fine timer's reports, 0.7 ms
// apart at most, place most frames due just before a refresh at that refresh.
constexpr double Steady_Margin_Us = 20;
constexpr double Steady_Slope_Errors = 1.5;
// A young line's too, once this many reports show that they are steady and what the slope's
// error is: the error grows for each refresh ahead as its reports span less.
constexpr std::size_t Steady_Line_Reports = 32;
// A young line, through reports that span less than this many refreshes (the first seconds after
// the start), is placed less surely a second ahead: its margin is larger by this much.
constexpr std::uint64_t Mature_Line_Refreshes = 120;
constexpr double Young_Line_Margin_Us = 1000;
// A report is its refresh plus a delay that is never below zero, so the refreshes lie at the
// earliest reports: below the line by as far as the lowest share of them lies below it, and by
// as far again as that share lies below the next (among reports whose delays spread evenly, the
// lowest few lie evenly apart, the lowest about that far above the refreshes). Where that, and
// a little more, is further than the margin, the margin is that far: Xvfb sets each refresh's
// timer for the delay to it rounded down to a millisecond, from a clock that counts them too,
// so its reports scatter over 2.3 ms, most of them more than 1 ms above the earliest, and a
// frame placed by their middle less 0.6 ms could come before its moment; a busy server's late
// reports lift the middle too. A few counts rounded to the next refresh (a stop's) lie further
// below than the share, and are left out.
constexpr double Earliest_Share = 1.0 / 64;
constexpr double Earliest_Steps = 1;
constexpr double Earliest_Margin_Us = 100;
constexpr double Earliest_Deepest_Us = 2'500;
constexpr double Earliest_Deepest_Periods = 0.25;
// Of the most reports a line is drawn through, twice the share is this many.
constexpr std::size_t Earliest_Kept = 8;
static_assert(static_cast<double>(Line_Reports - 1) * 2 * Earliest_Share < Earliest_Kept);
// A rate speeding up leaves the newest reports earlier on the line refresh by refresh: the line
// through seconds of reports follows it late, and a frame placed a few refreshes ahead by it could
// come before its moment. It is seen in the newest reports, in a few groups each of whose earliest
// (the second earliest: the earliest may be a count rounded to the next refresh) is earlier than
// the group's before, which a busy server's late reports, lifting some reports and not the
// earliest, do not make; and their own line's slope lies this many standard errors below this
// line's.
constexpr std::size_t Trend_Groups = 4;
constexpr std::size_t Trend_Group_Reports = 16;
constexpr double Trend_Standard_Errors = 3;
// How many of the newest reports in a row below where the earliest lay show that the line is
// late.
constexpr std::size_t Below_Earliest_Reports = 2;
// Reports that come less than this share of a period apart for each refresh between them came
// at once: a stopped server owed them.
constexpr double Owed_Gap_Periods = 0.25;
// Reports further than this from a first line through them (a busy server's late ones) are
// left out of its slope.
constexpr double Farthest_In_Slope_Us = 2000;
// A timer-driven server's reports drift together over a second or two (a busy moment makes a run
// of them late), which tilts even a long line by more than their scatter says: tens of
// microseconds a period were seen. A period is taken to be off by this share at least.
constexpr double Least_Period_Error_Share = 0.003;
// Reports drift off the line (another rate) where the slope of their distance from it is this
// many of its standard errors: runs of a busy server's late reports make slopes of 3 now and
// then.
constexpr double Drift_Standard_Errors = 6;
// A busy server falls behind for a few refreshes and then catches up: a run of 3 to 12 of its
// reports grows later by a millisecond a refresh or so, to 5 to 15 ms late, and comes back to the
// line. Reports that go on drifting late for longer than a run lasts are another rate's, however
// late the newest is: judged by how late, a run that reached it started the line anew, and a
// rate a few percent slower, which the line tilts to follow, never got that far off it.
constexpr std::size_t Drift_Reports = 2 * Fewest_Line_Reports;
// A young line (through reports that span fewer refreshes than this) may be drawn through few
// reports on time among a busy server's runs of late ones, which at a slow rate last up to 0.4 s
// each: its slope goes through the reports near the line through the earliest quarter of them,
// as a kept period is judged, first at the period drawn before and then at the one that gave.
constexpr std::uint64_t Young_Slope_Refreshes = 120;

// The period is that of the line below the reports, a busy server's spells of late ones (teeth,
// a plateau) tilting the line through their middle. Of the lower hull's edges, each a line below
// every report through two of them at least this many refreshes apart, the one they lie nearest
// above: each counted no further than this, so that a late spell's reports count alike on any
// line below them. It is taken where they lie nearer above it by this share than above the line
// through their middle moved down to the lowest of them, and within this share of its period
// (a rate changing, whose reports bend the hull, is followed by the line through the middle).
// Its slope is drawn through the reports this near above it. Xvfb rounds a stopped server's count
// to the nearest refresh, anywhere up to half a period early: a report further than this below
// where the earliest reports lay is left out.
constexpr double Lowest_Edge_Refreshes = 8;
constexpr double Lowest_Counted_Us = 1000;
constexpr double Lowest_Nearer_Share = 0.1;
constexpr double Lowest_Tilt_Share = 0.003;
constexpr double Lowest_Near_Us = 1000;
constexpr double Lowest_Below_Earliest_Us = 300;

// Where the middle and the earliest quarter's offsets were last found, in `near_msc_`: near a
// first line, at the period drawn through the reports near it, at the period the line takes (the
// lowest reports' where they give one).
constexpr std::size_t Near_First_Line = 0;
constexpr std::size_t Near_Period_Drawn = 2;
constexpr std::size_t Near_Period_Taken = 4;

// The least-squares line through points.
struct Line_Sums {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;

    void Add(double x, double y) {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    // The slope and its standard error; none through points that span nothing.
    std::optional<std::pair<double, double>> Slope() const {
        const double spread = n * sxx - sx * sx;
        if (spread <= 0) return std::nullopt;
        const double b = (n * sxy - sx * sy) / spread;
        // The residuals' variance over the slope's spread: the slope's standard error.
        const double residuals = (n * syy - sy * sy - b * (n * sxy - sx * sy)) / n;
        return std::pair{b,
                         n > 2 ? std::sqrt(std::max(0.0, residuals / (n - 2)) * n / spread) : 0.0};
    }
};

}  // namespace

bool Refresh_Timeline::Known() const {
    return fitted_ && recent_.size() >= Fewest_Line_Reports;
}

bool Refresh_Timeline::Period_Drawn() const {
    return period_reports_ >= Fewest_Line_Reports;
}

bool Refresh_Timeline::Steps_Faster(std::uint64_t msc, double off_us) const {
    // The first report at a rate stepped faster comes a share of the period early (half of it at
    // twice the rate), the count one on from the report before, which lay on the line. A count
    // rounded to the next refresh lies as early, but skips the one before it, or follows one
    // rounded too, early as well; one early after a late one is judged by the farther bound.
    // Held against where the refreshes lie, at the earliest reports, not the line's middle, which
    // late reports lift.
    const double below_us = -Step_Early_Periods * period_us_ - earliest_below_us_;
    const double before_us = Off_Line(recent_.back()).second;
    return msc == recent_.back().first + 1 && off_us < below_us && before_us >= below_us / 2 &&
           before_us <= Farthest_In_Slope_Us;
}

double Refresh_Timeline::Farthest_Off_Us() const {
    // A period drawn through a few reports may be off by most of itself: reports judged by it
    // would start every line anew, each keeping it, and none would be drawn again.
    if (!Period_Drawn()) return Farthest_Off_Line_Us;
    return std::min(Farthest_Off_Line_Periods * period_us_, Farthest_Off_Line_Us);
}

bool Refresh_Timeline::Agrees(std::uint64_t msc, std::int64_t ust_us, std::int64_t now_us) const {
    if (!Known() || msc < recent_.back().first) return false;
    // The refresh the line has begun by now: the count may be one short, a refresh having begun
    // between the answer and its reading, never more (the server's refreshes slowed).
    const std::uint64_t by_line = First_At_Or_After(now_us).first - 1;
    return msc + 1 >= by_line && std::abs(static_cast<double>(ust_us) - Line_At(msc)) <=
                                     Count_Off_Line_Periods * period_us_;
}

void Refresh_Timeline::Start_Anew(std::uint64_t msc, std::int64_t ust_us) {
    const bool went_back = !recent_.empty() && msc <= recent_.back().first;
    // The line left keeps the period from before and was not drawn.
    const bool keeping = kept_period_us_ > 0 && !went_back && !Known();
    if (keeping) Count_Kept_Report(ust_us);
    // A period kept over new starts no longer holds where reports close together keep starting
    // lines anew before they are drawn, away from the line it was kept from: a slower rate's
    // reports drift off it by more than the bound within a few, or each lies that far off on
    // its own. Kept again, it would hold every line off. Late reports that a busy server sent
    // come back to that line, and the period is kept.
    const bool kept_failed =
        keeping && kept_reports_ >= Kept_Failed_Reports &&
        std::abs(static_cast<double>(ust_us) - Kept_Line_At(msc)) > Farthest_Off_Us();
    if (went_back || kept_failed) period_reports_ = 0;
    if (!keeping) {
        kept_anchor_ = anchor_;
        kept_offset_us_ = offset_us_;
        kept_reports_ = 1;
    }
    kept_period_us_ = went_back || !Period_Drawn() ? 0 : period_us_;
    // A report late on a known line, far (a stopped server's first owed one) or at the end of
    // reports drifting off (a busy server's run of late ones, or a slower rate's), may be
    // followed by reports on it again; a report early or of another output starts another.
    const bool late_on_known = !went_back && Known() && kept_period_us_ > 0 &&
                               static_cast<double>(ust_us) - Line_At(msc) > Farthest_In_Slope_Us;
    if (late_on_known) {
        kept_line_reports_ = std::move(recent_);
    } else if (!keeping) {
        kept_line_reports_.clear();
    }
    recent_.clear();
    fitted_ = false;
    recent_.emplace_back(msc, ust_us);
}

bool Refresh_Timeline::Take_Back_Kept_Line(std::uint64_t msc, std::int64_t ust_us) {
    if (kept_line_reports_.empty()) return false;
    if (kept_period_us_ == 0 || Known()) {
        // The new line is drawn: it is the display's now.
        kept_line_reports_.clear();
        return false;
    }
    const auto on_kept = [&](std::uint64_t m, std::int64_t u) {
        return std::abs(static_cast<double>(u) - Kept_Line_At(m)) <= Farthest_In_Slope_Us;
    };
    if (!on_kept(msc, ust_us)) return false;
    // The owed reports lie late on it and are left out; those that came on time since go on.
    std::deque<std::pair<std::uint64_t, std::int64_t>> reports = std::move(kept_line_reports_);
    kept_line_reports_.clear();
    for (const auto& [m, u] : recent_)
        if (on_kept(m, u) && m > reports.back().first) reports.emplace_back(m, u);
    reports.emplace_back(msc, ust_us);
    while (reports.size() > Line_Reports) reports.pop_front();
    recent_ = std::move(reports);
    period_us_ = kept_period_us_;
    kept_period_us_ = 0;
    Fit();
    return true;
}

double Refresh_Timeline::Kept_Line_At(std::uint64_t msc) const {
    return static_cast<double>(kept_anchor_.second) + kept_offset_us_ +
           (static_cast<double>(msc) - static_cast<double>(kept_anchor_.first)) * kept_period_us_;
}

std::optional<std::pair<std::uint64_t, std::int64_t>> Refresh_Timeline::Newest() const {
    if (recent_.empty()) return std::nullopt;
    return recent_.back();
}

bool Refresh_Timeline::Add(std::uint64_t msc, std::int64_t ust_us) {
    if (!recent_.empty()) {
        const bool went_back = msc <= recent_.back().first;
        // A young line is held to the same bound, from its one report by the period it keeps:
        // a blanked screen's report, a second after the one before it, makes no line with the
        // ones after it.
        const double predicted_us =
            fitted_ ? Line_At(msc)
                    : static_cast<double>(recent_.back().second) +
                          static_cast<double>(msc - recent_.back().first) * period_us_;
        // A report may come late (a busy server's), never early: one early by most of a period
        // on a line of its own period shows a faster refresh (a mode change, another output),
        // which reports that come every refresh would drift away from for many refreshes before
        // they are far off. A line that keeps its period from before learns it anew first.
        const double off_us = static_cast<double>(ust_us) - predicted_us;
        const bool early =
            Known() && kept_period_us_ == 0 &&
            (off_us < -Count_Off_Line_Periods * period_us_ || Steps_Faster(msc, off_us));
        const bool off_line =
            period_us_ > 0 && !went_back && (std::abs(off_us) > Farthest_Off_Us() || early);
        if (went_back || off_line) {
            // The same output's refreshes come at the same period; another output's need not.
            Start_Anew(msc, ust_us);
            return true;
        }
        if (const std::size_t drifted = period_us_ > 0 ? Drifts_Off(msc, ust_us) : 0) {
            Start_From_Drift(msc, ust_us, drifted);
            return true;
        }
    }
    if (Take_Back_Kept_Line(msc, ust_us)) return false;
    if (!kept_line_reports_.empty() && !recent_.empty() && !Known() &&
        static_cast<double>(ust_us - recent_.back().second) <
            Owed_Gap_Periods * kept_period_us_ * static_cast<double>(msc - recent_.back().first)) {
        // Reports a stopped server owed come at once, each earlier on the line than the one
        // before it: the new line starts from the newest of them.
        recent_.clear();
        fitted_ = false;
        recent_.emplace_back(msc, ust_us);
        return false;
    }
    if (kept_period_us_ > 0) Count_Kept_Report(ust_us);
    recent_.emplace_back(msc, ust_us);
    if (recent_.size() > Line_Reports) recent_.pop_front();
    if (recent_.size() >= 2) Fit();
    return false;
}

std::pair<double, double> Refresh_Timeline::From_Anchor(
    const std::pair<std::uint64_t, std::int64_t>& report) const {
    return {static_cast<double>(report.first) - static_cast<double>(anchor_.first),
            static_cast<double>(report.second - anchor_.second)};
}

double Refresh_Timeline::Middle_Offset(double share, std::uint64_t& near_msc) {
    // The line lies through the middle of the reports, so a few early or late ones do not move
    // it; or through the earliest `share` of them.
    offsets_.clear();
    for (const auto& report : recent_) {
        const auto [x, y] = From_Anchor(report);
        offsets_.push_back(y - x * period_us_);
    }
    const auto rank = static_cast<std::size_t>(static_cast<double>(offsets_.size()) * share);
    return Offset_Of_Rank(rank, near_msc);
}

std::pair<double, double> Refresh_Timeline::Middle_And_Quarter(std::size_t near) {
    // The earliest quarter's from the same offsets.
    const double middle_us = Middle_Offset(0.5, near_msc_.at(near));
    const auto rank =
        static_cast<std::size_t>(static_cast<double>(offsets_.size()) * Kept_Line_Share);
    return {middle_us, Offset_Of_Rank(rank, near_msc_.at(near + 1))};
}

double Refresh_Timeline::Offset_Of_Rank(std::size_t rank, std::uint64_t& near_msc) {
    // The line is drawn again at every report, and at a few periods a little apart: the report
    // found last time lies near the rank again. The offsets within a bound of its are counted,
    // and those below, and where the rank falls among them only they are selected from: the same
    // offset as a selection from them all, at a fraction of the work.
    near_offsets_.clear();
    const auto near = std::lower_bound(recent_.begin(), recent_.end(), near_msc,
                                       [](const std::pair<std::uint64_t, std::int64_t>& r,
                                          std::uint64_t m) { return r.first < m; });
    std::size_t below = 0;
    if (near != recent_.end() && near->first == near_msc) {
        const double guess_us = offsets_[static_cast<std::size_t>(near - recent_.begin())];
        for (int within = 4; within <= 16'384; within *= 4) {
            const double within_us = within;
            const double low_us = guess_us - within_us;
            const double high_us = guess_us + within_us;
            below = 0;
            near_offsets_.clear();
            for (std::size_t i = 0; i < offsets_.size(); ++i) {
                if (offsets_[i] < low_us) {
                    ++below;
                } else if (offsets_[i] <= high_us) {
                    near_offsets_.emplace_back(offsets_[i], i);
                }
            }
            if (below <= rank && rank < below + near_offsets_.size()) break;
            near_offsets_.clear();
        }
    }
    if (near_offsets_.empty()) {
        below = 0;
        for (std::size_t i = 0; i < offsets_.size(); ++i)
            near_offsets_.emplace_back(offsets_[i], i);
    }
    const auto at = near_offsets_.begin() + static_cast<std::ptrdiff_t>(rank - below);
    std::nth_element(near_offsets_.begin(), at, near_offsets_.end());
    near_msc = recent_[at->second].first;
    return at->first;
}

Refresh_Timeline::Drawn_Slope Refresh_Timeline::Slope_Within(double farthest_us) const {
    // The period is the slope of the least-squares line through the reports, over as many
    // refreshes as they span: no two reports' scatter can tilt it. Reports a busy server made
    // late by milliseconds would: they are left out of the slope once a first line shows them.
    Line_Sums sums;
    for (const auto& report : recent_) {
        const auto [x, y] = From_Anchor(report);
        if (std::abs(y - x * period_us_ - offset_us_) > farthest_us) continue;
        sums.Add(x, y);
    }
    const auto drawn = sums.Slope();
    if (!drawn) return {period_us_, 0, static_cast<std::size_t>(sums.n)};
    return {drawn->first, drawn->second, static_cast<std::size_t>(sums.n)};
}

std::optional<Refresh_Timeline::Drawn_Slope> Refresh_Timeline::Near_Line(double first_period_us,
                                                                         double share) {
    // The slope through the reports near a first line of this period, moved to their middle or
    // the earliest share of them; none where too few lie near it to draw a slope through (two a
    // refresh apart can lie a tenth of a period apart).
    period_us_ = first_period_us;
    offset_us_ = Middle_Offset(share, near_msc_.at(Near_First_Line + (share < 0.5 ? 1 : 0)));
    const Drawn_Slope near = Slope_Within(Farthest_In_Slope_Us);
    if (near.through < Fewest_Line_Reports) return std::nullopt;
    return near;
}

bool Refresh_Timeline::Other_Period(double through_all_us) {
    // The new reports show another period where the line through those near the kept one's has
    // it, or, where few lie near that, a line through enough of them does (a rate far from the
    // kept one). A busy server's late reports, which can be half of a young line's and would tilt
    // the slope through them all by a percent, show none; nor do the reports a stopped server
    // owed, sent at once as it runs again, on a line of their own steeper than any refresh.
    const auto off_kept = [&](const std::optional<Drawn_Slope>& p) {
        return p && p->slope_us >= Shortest_Period_Us &&
               std::abs(p->slope_us - kept_period_us_) > Other_Period_Share * kept_period_us_;
    };
    const auto near_kept = Near_Line(kept_period_us_, Kept_Line_Share);
    if (near_kept) return off_kept(near_kept);
    const auto near_all = Near_Line(through_all_us, 0.5);
    if (near_all) return off_kept(near_all);
    // Too few lie near either (reports a period apart that scatter by a few milliseconds): a
    // line through them all a quarter off the kept period is no busy server's tilt, but a rate
    // stepped to twice it or more.
    return through_all_us >= Shortest_Period_Us &&
           std::abs(through_all_us - kept_period_us_) > Stepped_Period_Share * kept_period_us_;
}

std::optional<double> Refresh_Timeline::Draw_Period(std::optional<double> drawn_before_us) {
    const Drawn_Slope all = Slope_Within(std::numeric_limits<double>::infinity());
    const bool kept = kept_period_us_ > 0 &&
                      anchor_.first - recent_.front().first < Period_Span_Refreshes &&
                      (recent_.size() < Fewest_Line_Reports || !Other_Period(all.slope_us));
    if (kept) {
        period_us_ = kept_period_us_;
        return std::nullopt;
    }
    // Where leaving out the late reports leaves too few, the slope goes through them all.
    std::optional<Drawn_Slope> near;
    if (anchor_.first - recent_.front().first < Young_Slope_Refreshes) {
        if (drawn_before_us) near = Near_Line(*drawn_before_us, Kept_Line_Share);
        if (!near) near = Near_Line(all.slope_us, Kept_Line_Share);
        if (near) near = Near_Line(near->slope_us, Kept_Line_Share);
    } else {
        near = Near_Line(all.slope_us, 0.5);
    }
    const Drawn_Slope& drawn = near ? *near : all;
    period_us_ = drawn.slope_us;
    period_reports_ = drawn.through;
    slope_error_us_ = drawn.error_us;
    kept_period_us_ = 0;
    // Where every report lay near the line at the last report (a quiet server), the line
    // through them all is as good as the lowest reports', and less work.
    if (anchor_.first - recent_.front().first < Young_Slope_Refreshes || steady_)
        return std::nullopt;
    double quarter_us = 0;
    std::tie(offset_us_, quarter_us) = Middle_And_Quarter(Near_Period_Drawn);
    // Not a count rounded to the next refresh: no report further below the earliest quarter
    // than the earliest may lie, nor further below the line than its earliest lay at the last
    // report (the deepest share of them) by more than a bound.
    const double floor_us =
        std::max(quarter_us - offset_us_ -
                     std::min(Earliest_Deepest_Us, Earliest_Deepest_Periods * period_us_),
                 -earliest_below_us_ - Lowest_Below_Earliest_Us);
    const auto lowest = Lowest_Reports_Period(floor_us);
    if (!lowest) return quarter_us;
    period_us_ = *lowest;
    return std::nullopt;
}

void Refresh_Timeline::Fit() {
    // The period the line was drawn with before, where its own reports drew it.
    const std::optional<double> drawn_before_us =
        Period_Drawn() && kept_period_us_ == 0 ? std::optional(period_us_) : std::nullopt;
    anchor_ = recent_.back();
    // The middle and the earliest quarter's offset at the period drawn, drawn once.
    std::optional<double> quarter_us = Draw_Period(drawn_before_us);
    if (!quarter_us)
        std::tie(offset_us_, quarter_us.emplace()) = Middle_And_Quarter(Near_Period_Taken);
    Fit_Earliest(*quarter_us);
    Fit_Trend();
    fitted_ = true;
}

void Refresh_Timeline::Fit_Earliest(double quarter_us) {
    // The earliest reports that may be their refreshes': not one further below the earliest
    // quarter of them than a millisecond timer's scatter, nor than a quarter of a period (a
    // count rounded to the next refresh lies 0.3 of a period early or more); reckoned from that
    // quarter, not the middle, which a busy server's late reports can lift further than that.
    const double deepest_us = offset_us_ - quarter_us +
                              std::min(Earliest_Deepest_Us, Earliest_Deepest_Periods * period_us_);
    // The deepest few, kept as they go: the line is drawn again at every report.
    struct Deepest {
        std::size_t n = 0;
        std::array<double, Earliest_Kept> below{};
        void Add(double b) {
            ++n;
            if (n > Earliest_Kept && b <= below.back()) return;
            std::size_t k = std::min(n, Earliest_Kept) - 1;
            for (; k > 0 && below[k - 1] < b; --k) below[k] = below[k - 1];
            below[k] = b;
        }
        // How far below the line the earliest lie, and how far apart.
        std::pair<double, double> Earliest() const {
            if (n == 0) return {0, 0};
            const auto but = [&](double share) {
                const auto at = static_cast<std::size_t>(static_cast<double>(n - 1) * share);
                return below[std::min(at, Earliest_Kept - 1)];
            };
            const double lowest_us = but(Earliest_Share);
            const double step_us = lowest_us - but(2 * Earliest_Share);
            return {lowest_us + Earliest_Steps * step_us, step_us};
        }
    };
    // Those before the newest few too, to show where the newest lie.
    const std::size_t before_newest =
        recent_.size() > Trend_Group_Reports ? recent_.size() - Trend_Group_Reports : 0;
    Deepest deepest, deepest_before;
    steady_ = kept_period_us_ == 0;
    std::size_t i = 0;
    for (const auto& report : recent_) {
        if (i++ == before_newest) deepest_before = deepest;
        const auto [x, y] = From_Anchor(report);
        const double b = offset_us_ - (y - x * period_us_);
        steady_ = steady_ && std::abs(b) <= Farthest_In_Slope_Us;
        if (b <= deepest_us) deepest.Add(b);
    }
    std::tie(earliest_below_us_, earliest_step_us_) = deepest.Earliest();
    below_.reset();
    if (before_newest > 0) Fit_Below_Earliest(deepest_before.Earliest().first);
}

std::optional<double> Refresh_Timeline::Lowest_Reports_Period(double floor_us) const {
    // Every report is its refresh plus a delay never below zero: the refreshes lie on a line
    // below every report, at the lowest of them. Of the lower hull's edges (each a line below
    // every report, through two), the one the reports lie nearest above, each counted no further
    // than a bound: a spell of late reports (teeth, a plateau) shorter than the reports' span
    // leaves it where the others put it, where a line through their middle tilts. A count rounded
    // to the next refresh, below `floor_us` on the line, is left out.
    // The newest few are left out: they are judged against it (a step to a faster rate lies
    // below it, and an edge through them would tilt it part of the way).
    // The lower hull is built as they are taken, left to right, and the lowest of them found.
    offs_.clear();
    hull_.clear();
    const auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                          const std::pair<double, double>& b) {
        return (a.first - o.first) * (b.second - o.second) -
               (a.second - o.second) * (b.first - o.first);
    };
    double lowest_us = std::numeric_limits<double>::infinity();
    const auto before_newest =
        recent_.end() - static_cast<std::ptrdiff_t>(std::min(recent_.size(), Trend_Group_Reports));
    for (auto r = recent_.begin(); r != before_newest; ++r) {
        const auto point = Off_Line(*r);
        if (point.second < floor_us) continue;
        offs_.push_back(point);
        lowest_us = std::min(lowest_us, point.second);
        while (hull_.size() >= 2 && cross(hull_[hull_.size() - 2], hull_.back(), point) <= 0)
            hull_.pop_back();
        hull_.push_back(point);
    }
    std::optional<std::pair<double, double>> best;  // the edge's first corner's off, and its tilt
    // The line's own period, moved down to its lowest report, is judged too: an edge is taken
    // where the reports lie nearer above it by a share.
    double own_us = 0;
    for (const auto& [x, off] : offs_) own_us += std::min(off - lowest_us, Lowest_Counted_Us);
    double least_us = own_us * (1 - Lowest_Nearer_Share);
    for (std::size_t k = 0; k + 1 < hull_.size(); ++k) {
        const auto& [x0, off0] = hull_[k];
        const auto& [x1, off1] = hull_[k + 1];
        if (x1 - x0 < Lowest_Edge_Refreshes) continue;
        const double tilt_us = (off1 - off0) / (x1 - x0);
        if (std::abs(tilt_us) > Lowest_Tilt_Share * period_us_) continue;
        // No report lies below the edge but by rounding (far less than a nanosecond each): once
        // the sum is past the least so far by more than that, it stays past it.
        const double past_us = least_us + 1e-6 * static_cast<double>(offs_.size());
        double cost_us = 0;
        for (const auto& [x, off] : offs_) {
            cost_us += std::min(off - off0 - tilt_us * (x - x0), Lowest_Counted_Us);
            if (cost_us > past_us) break;
        }
        if (cost_us < least_us) {
            least_us = cost_us;
            best = std::pair{off0 - tilt_us * x0, tilt_us};
        }
    }
    if (!best) return std::nullopt;
    // Two corners a few refreshes apart tilt it by their delays over those refreshes: the slope
    // is drawn through the reports near it.
    Line_Sums sums;
    for (const auto& [x, off] : offs_)
        if (off - best->first - best->second * x <= Lowest_Near_Us) sums.Add(x, off);
    const auto drawn = sums.Slope();
    if (!drawn || sums.n < 2 * Fewest_Line_Reports) return period_us_ + best->second;
    return period_us_ + drawn->first;
}

std::pair<double, double> Refresh_Timeline::Off_Line(
    const std::pair<std::uint64_t, std::int64_t>& report) const {
    const double x = static_cast<double>(report.first) - static_cast<double>(anchor_.first);
    return {x, static_cast<double>(report.second - anchor_.second) - x * period_us_ - offset_us_};
}

void Refresh_Timeline::Fit_Below_Earliest(double earliest_us) {
    // No report comes before its refresh: the newest reports in a row below where the earliest
    // before them lie show that the line is late at them, and by how much more each refresh
    // since the refresh before them, which lay at that earliest (a rate speeding up, or a step
    // to a faster one). The report before them is not taken where it lies: it may be a busy
    // server's late one.
    Line_Sums sums;
    std::array<std::pair<double, double>, Trend_Group_Reports> run{};
    std::size_t below = 0;
    for (auto r = recent_.rbegin();
         r != recent_.rbegin() + static_cast<std::ptrdiff_t>(Trend_Group_Reports); ++r) {
        const auto [x, o] = Off_Line(*r);
        if (-o <= earliest_us) {
            sums.Add(x, -earliest_us);
            break;
        }
        sums.Add(x, o);
        run[below++] = {x, o};
    }
    // One alone may be a count rounded to the next refresh, which can lie anywhere up to half a
    // period early; nor is one followed by a report less far below.
    if (below < Below_Earliest_Reports || run[0].second > run[1].second) return;
    const auto drawn = sums.Slope();
    if (!drawn) return;
    const double trend_us = std::max(0.0, -drawn->first);
    double at_newest_us = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < below; ++k)
        at_newest_us = std::min(at_newest_us, run[k].second + trend_us * run[k].first);
    below_ = Newest_Line{trend_us, at_newest_us};
}

void Refresh_Timeline::Fit_Trend() {
    trend_.reset();
    constexpr std::size_t newest_count = Trend_Groups * Trend_Group_Reports;
    if (recent_.size() < newest_count) return;
    const auto newest = recent_.end() - static_cast<std::ptrdiff_t>(newest_count);
    double before_us = std::numeric_limits<double>::infinity();
    for (auto group = newest; group != recent_.end();
         group += static_cast<std::ptrdiff_t>(Trend_Group_Reports)) {
        double lowest_us = std::numeric_limits<double>::infinity();
        double second_us = lowest_us;
        for (auto r = group; r != group + static_cast<std::ptrdiff_t>(Trend_Group_Reports); ++r) {
            const double o = Off_Line(*r).second;
            second_us = std::min(second_us, std::max(lowest_us, o));
            lowest_us = std::min(lowest_us, o);
        }
        if (second_us >= before_us) return;
        before_us = second_us;
    }
    // Their own line, through those near a first line through them all (not a count rounded to
    // the next refresh), and the earliest of them below it.
    std::optional<std::pair<double, double>> drawn;
    double at_newest_us = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const auto first = drawn;
        const double first_at_us = at_newest_us;
        Line_Sums sums;
        for (auto r = newest; r != recent_.end(); ++r) {
            const auto [x, o] = Off_Line(*r);
            if (!first || std::abs(o - first_at_us - first->first * x) <= Farthest_In_Slope_Us)
                sums.Add(x, o);
        }
        drawn = sums.Slope();
        if (!drawn) return;
        at_newest_us = (sums.sy - drawn->first * sums.sx) / sums.n;
    }
    if (drawn->first >= -Trend_Standard_Errors * drawn->second) return;
    double deepest_us = 0;
    for (auto r = newest; r != recent_.end(); ++r) {
        const auto [x, o] = Off_Line(*r);
        const double below_us = at_newest_us + drawn->first * x - o;
        if (below_us <= Farthest_In_Slope_Us) deepest_us = std::max(deepest_us, below_us);
    }
    trend_ = Newest_Line{-drawn->first, at_newest_us - deepest_us};
}

std::size_t Refresh_Timeline::Drifts_Off(std::uint64_t msc, std::int64_t ust_us) const {
    if (!Known() || kept_period_us_ > 0) return 0;
    // The newest reports, this one with them, all off the line on one side by more than a
    // first line's slope takes in, and going further off refresh by refresh, faster than their
    // scatter could make them: a rate a few percent off the line's. The line through seconds of
    // reports would take seconds to tilt to it, leaving them out of its slope as late ones.
    // A busy server's run of late reports scatters, or grows later refresh by refresh for a few
    // refreshes and comes back: late reports drift only where more of them than a run lasts do,
    // judged all together (a line that lags a rate slowing down has seconds of them, a few
    // milliseconds late and hardly drifting, and a run at their newest end is no new rate).
    Line_Sums drift;
    std::size_t reports = 0;
    int side = 0;
    const auto add = [&](std::uint64_t m, std::int64_t u) {
        const double off_us = static_cast<double>(u) - Line_At(m);
        if (std::abs(off_us) <= Farthest_In_Slope_Us) return false;
        const int on = off_us > 0 ? 1 : -1;
        if (side != 0 && on != side) return false;
        side = on;
        drift.Add(static_cast<double>(m) - static_cast<double>(msc), off_us);
        ++reports;
        return true;
    };
    if (!add(msc, ust_us)) return 0;
    const bool late = side > 0;
    const std::size_t fewest = late ? Drift_Reports : Fewest_Line_Reports;
    for (auto r = recent_.rbegin(); r != recent_.rend() && (late || reports < fewest); ++r)
        if (!add(r->first, r->second)) break;
    const auto slope = drift.Slope();
    const bool drifts = reports >= fewest && slope &&
                        slope->first * side > std::max(Other_Period_Share * period_us_,
                                                       Drift_Standard_Errors * slope->second);
    return drifts ? reports : 0;
}

void Refresh_Timeline::Start_From_Drift(std::uint64_t msc, std::int64_t ust_us,
                                        std::size_t reports) {
    // The reports that drifted off are the new rate's already: the new line is drawn through
    // them, at a period of its own. Started from the newest alone, keeping the period from
    // before, it took another stretch of reports to show that period off, and a rate 2.5 %
    // slower, which the line tilts to follow, took 1.2 to 1.5 s to be learnt.
    recent_.erase(recent_.begin(), recent_.end() - static_cast<std::ptrdiff_t>(reports - 1));
    recent_.emplace_back(msc, ust_us);
    kept_period_us_ = 0;
    kept_line_reports_.clear();
    Fit();
}

void Refresh_Timeline::Count_Kept_Report(std::int64_t ust_us) {
    // A blanked screen's reports, a second apart, or a stopped server's show nothing of the
    // period: the count starts again after them.
    const bool close = !recent_.empty() && ust_us - recent_.back().second <= Kept_Report_Gap_Us;
    kept_reports_ = close ? kept_reports_ + 1 : 1;
}

double Refresh_Timeline::Period_Error_Us() const {
    return std::max(3 * slope_error_us_, Least_Period_Error_Share * period_us_);
}

double Refresh_Timeline::Line_At(std::uint64_t msc) const {
    return static_cast<double>(anchor_.second) + offset_us_ +
           (static_cast<double>(msc) - static_cast<double>(anchor_.first)) * period_us_;
}

std::int64_t Refresh_Timeline::At(std::uint64_t msc) const {
    return static_cast<std::int64_t>(std::ceil(Line_At(msc)));
}

std::pair<std::uint64_t, std::int64_t> Refresh_Timeline::First_At_Or_After(
    std::int64_t due_us) const {
    const bool young =
        recent_.empty() || anchor_.first - recent_.front().first < Mature_Line_Refreshes;
    const double from_moment_us = static_cast<double>(due_us - anchor_.second) - offset_us_;
    double margin_us = std::max(Refresh_Margin_Us, earliest_below_us_ + Earliest_Margin_Us) +
                       (young ? Young_Line_Margin_Us : 0);
    // How far after the moment a refresh's earliest must lie.
    double beyond_earliest_us = Earliest_Margin_Us;
    if (steady_ && recent_.size() >= Steady_Line_Reports) {
        // Steady reports place the refreshes as surely as their earliest are known: to about
        // their step, and to the slope's error over the refreshes from the reports' middle.
        const double ahead = std::max(0.0, from_moment_us) / period_us_ +
                             static_cast<double>(anchor_.first - recent_.front().first) / 2;
        const double known_us = std::max(Steady_Margin_Us, earliest_step_us_) +
                                Steady_Slope_Errors * slope_error_us_ * ahead;
        margin_us = std::min(margin_us, earliest_below_us_ + known_us);
        beyond_earliest_us = std::min(beyond_earliest_us, known_us);
    }
    auto steps = static_cast<std::int64_t>(std::ceil((from_moment_us + margin_us) / period_us_));
    // On the newest reports' own line each refresh comes the trend sooner than on this one:
    // the frame goes to a refresh whose earliest there lies after its moment too.
    for (const std::optional<Newest_Line>& newest : {trend_, below_}) {
        if (!newest || newest->trend_us >= period_us_) continue;
        const double after_us = from_moment_us - newest->at_newest_us + beyond_earliest_us;
        steps = std::max(steps, static_cast<std::int64_t>(
                                    std::ceil(after_us / (period_us_ - newest->trend_us))));
    }
    const std::uint64_t msc =
        anchor_.first + static_cast<std::uint64_t>(std::max<std::int64_t>(steps, 1));
    return {msc, At(msc)};
}

}  // namespace kolt
