// Which refresh of the display comes when, learnt from the X server's reports of its refreshes.
// Plain C++: no X calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace kolt {

// A refresh's predicted time lies on a line through the recent reports, moved to their middle:
// at the period of the line below the lowest of them where some lie off it (a busy server's late
// spells tilt the least-squares line), else of the least-squares line; a frame goes to the first
// refresh that lies a margin after its moment, so that it is not seen before the moment it was
// chosen for. A report far off the line (a server that reports once a second while the screen is
// blanked or the window is off it), reports that drift off it together past where a busy server's
// late ones turn back (a rate a few percent off), the first report of a rate stepped to twice it or
// more (half a period early, its count one on), or a count that went back (another output), starts
// the line anew: it is not known again until a few reports have come, and no frame is placed by a
// line that such a report tilted.
class Refresh_Timeline {
  public:
    // The server reported refresh `msc` at `ust_us`. True when the report started the line
    // anew.
    bool Add(std::uint64_t msc, std::int64_t ust_us);
    bool Known() const;
    // Whether the server's answer to a question for its current count, `msc` at `ust_us` asked
    // for at `now_us`, lies on the known line: within 0.75 of a period of it, and the refresh the
    // line had reached by then (or the one before).
    bool Agrees(std::uint64_t msc, std::int64_t ust_us, std::int64_t now_us) const;
    // Starts the line anew from this report, keeping the period while the new one is young (not
    // over a count that went back: another output's; nor once reports close together kept
    // starting lines anew, away from the line the period was kept from: a slower rate's).
    void Start_Anew(std::uint64_t msc, std::int64_t ust_us);
    // The newest report; none before the first.
    std::optional<std::pair<std::uint64_t, std::int64_t>> Newest() const;
    // The period the line was last drawn with, once a line through enough reports drew it (over
    // a new start, the one from before while the new reports span little and those near its
    // line, or a line through enough of them, agree with it within 1 %); 0 before. Two reports of a
    // server that rounds its count to the nearest refresh can lie a tenth of a period apart: no
    // period is taken from a few.
    double Period_Us() const { return Period_Drawn() ? period_us_ : 0; }
    // How far the period may be off: three standard errors of the line's slope, and never less
    // than a share of the period that a few reports' drift leaves (0.3 %).
    double Period_Error_Us() const;
    // The first refresh whose predicted time lies the margin after `due_us`, and that time: 0.6
    // ms, or as far as the earliest reports lie below the line, and 0.1 ms more, where that is
    // further (a server whose timer counts whole milliseconds, or a busy one whose late reports
    // lift the line's middle), or less where the reports are steady; 1 ms more while the reports
    // span less than 120 refreshes (2 s at 60 Hz, 0.5 s at 240 Hz); and where the newest reports
    // lie below where the earliest before them do, or their earliest go earlier refresh by refresh
    // (a rate speeding up or stepping to a faster one), one whose time on their own line lies after
    // the moment too. Only while Known().
    std::pair<std::uint64_t, std::int64_t> First_At_Or_After(std::int64_t due_us) const;
    // The predicted time of refresh `msc`. Only while Known().
    std::int64_t At(std::uint64_t msc) const;

  private:
    bool Period_Drawn() const;
    double Line_At(std::uint64_t msc) const;
    // Whether a report `off_us` from the line, its count one on from the newest, is the first of
    // a rate stepped faster.
    bool Steps_Faster(std::uint64_t msc, double off_us) const;
    // How far off the line a report starts it anew.
    double Farthest_Off_Us() const;
    // Draws the line through the reports in recent_: its period, its middle, where its earliest
    // reports lie, and the newest reports' own lines.
    void Fit();
    // A report's refreshes from the newest the line is fit to, and its time from that one's.
    std::pair<double, double> From_Anchor(
        const std::pair<std::uint64_t, std::int64_t>& report) const;
    // The offset from the line of the reports' `share` earliest: the middle at 0.5; looked for
    // near the report `near_msc`'s (see `Offset_Of_Rank`).
    double Middle_Offset(double share, std::uint64_t& near_msc);
    // The middle, and the earliest quarter's, looked for near `near_msc_[near]` and the next.
    std::pair<double, double> Middle_And_Quarter(std::size_t near);
    // The offset of this rank among `offsets_`, looked for first near the offset of the report
    // `near_msc`, which becomes the report found.
    double Offset_Of_Rank(std::size_t rank, std::uint64_t& near_msc);
    // A least-squares slope, its standard error, and how many reports it was drawn through.
    struct Drawn_Slope {
        double slope_us;
        double error_us;
        std::size_t through;
    };
    // The slope through the reports within `farthest_us` of the line; the period where they
    // span nothing.
    Drawn_Slope Slope_Within(double farthest_us) const;
    // The slope through the reports near a first line of this period moved to their `share`
    // earliest, which it leaves drawn; none where fewer than a line's fewest lie near it.
    std::optional<Drawn_Slope> Near_Line(double first_period_us, double share);
    // Whether the reports show a period other than the kept one.
    bool Other_Period(double through_all_us);
    // Draws the period, kept or the reports' own; the earliest quarter's offset where the middle
    // was drawn at it already.
    std::optional<double> Draw_Period(std::optional<double> drawn_before_us);
    // How far below the line its earliest reports lie, whether they are steady, and whether the
    // newest lie below where the earliest before them did; `quarter_us` the earliest quarter's
    // offset.
    void Fit_Earliest(double quarter_us);
    // Where a report lies: refreshes from the newest the line was fit to, and how far off it.
    std::pair<double, double> Off_Line(const std::pair<std::uint64_t, std::int64_t>& report) const;
    // The period of the line below the reports that they lie nearest above, through two of them
    // at least a few refreshes apart, within 1 % of the line's; none where no such line is. The
    // reports below `floor_us` off the line are left out.
    std::optional<double> Lowest_Reports_Period(double floor_us) const;
    // Whether the newest reports go earlier on the fitted line refresh by refresh, and how.
    void Fit_Trend();
    // Whether the newest reports lie below `earliest_us`, where the earliest before them lay.
    void Fit_Below_Earliest(double earliest_us);
    // How many of the newest reports, this one with them, drift off the line together; none
    // where they do not.
    std::size_t Drifts_Off(std::uint64_t msc, std::int64_t ust_us) const;
    // Starts the line anew from the newest reports that drifted off it, at a period of their own.
    void Start_From_Drift(std::uint64_t msc, std::int64_t ust_us, std::size_t reports);
    // Counts a report that came while the line keeps the period from before.
    void Count_Kept_Report(std::int64_t ust_us);
    // Where the line the kept period came from puts refresh `msc`.
    double Kept_Line_At(std::uint64_t msc) const;
    // Takes back the kept line where this report lies on it, leaving out the new line's reports
    // late on it (owed by a stopped server); false where it does not lie on it.
    bool Take_Back_Kept_Line(std::uint64_t msc, std::int64_t ust_us);

    std::deque<std::pair<std::uint64_t, std::int64_t>> recent_;
    // The lower hull's corners, kept to be drawn again without taking memory each time.
    mutable std::vector<std::pair<double, double>> hull_;
    mutable std::vector<std::pair<double, double>> offs_;  // and the reports, off the line
    std::vector<double> offsets_;  // the reports' offsets from the line, to find their middle
    // The reports whose offsets were the middle and the earliest quarter's when last found, in
    // pairs by where the line is drawn (near a first line, at the period drawn, at the period
    // taken); and the offsets near one, with where their reports lie in `recent_`.
    std::array<std::uint64_t, 6> near_msc_{};
    std::vector<std::pair<double, std::size_t>> near_offsets_;
    std::pair<std::uint64_t, std::int64_t> anchor_{};  // the newest report the line was fit to
    double offset_us_ = 0;                             // the line's distance above it
    double period_us_ = 0;
    std::size_t period_reports_ = 0;  // how many reports the period was drawn through
    double kept_period_us_ = 0;       // the period from before a new start, while it is young
    std::size_t kept_reports_ = 0;    // the reports that came in a row while it was kept
    // The line it was kept from: its newest report, and its distance above it.
    std::pair<std::uint64_t, std::int64_t> kept_anchor_{};
    double kept_offset_us_ = 0;
    // The known line's reports, kept while a line started anew from a report far late on it (the
    // first a stopped server owed) may turn out to be it: the reports after the owed ones come
    // back onto it.
    std::deque<std::pair<std::uint64_t, std::int64_t>> kept_line_reports_;
    double slope_error_us_ = 0;     // the standard error of the slope the period was measured by
    double earliest_below_us_ = 0;  // how far below the line its earliest reports lie
    double earliest_step_us_ = 0;   // and how far apart they lie
    bool steady_ = false;           // no report lies beyond the slope's bound off the line
    // A line of the newest reports' own that lies earlier than this one: how much earlier each
    // refresh comes on it than on this one, and where it lies at the newest report, from this.
    struct Newest_Line {
        double trend_us;
        double at_newest_us;
    };
    // Where the newest reports come earlier on the line refresh by refresh (a rate speeding up).
    std::optional<Newest_Line> trend_;
    // Where the newest reports lie below the line's earliest.
    std::optional<Newest_Line> below_;
    bool fitted_ = false;  // the line runs through the reports in recent_
};

}  // namespace kolt
