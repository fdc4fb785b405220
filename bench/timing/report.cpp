/*
 * Reads the texts a run leaves (data file, frame log, marker log, held reports) into records, and
 * joins them with the trials the bench ran to work out figures. The readers drop a line they
 * cannot make out instead of failing, so a damaged log shows as fewer records. Trials meet their
 * data rows by position, block by block; frames meet server reports by refresh count, and markers
 * meet keys and onsets by time. Nothing is kept between calls, but the refresh grid has to be
 * fitted before the figures that take one can tell late refreshes. Names ending in _Us hold
 * microseconds and those in _Ms milliseconds, hence the many divisions by 1000.
 */
#include "report.h"

#include "platform/display.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>

namespace kolt::timing_bench {
namespace {

// The items of one record: texts in double quotes (never escaped) and bare numbers,
// separated by commas. The quotes are dropped.
std::vector<std::string> Items_Of(const std::string& line) {
    std::vector<std::string> items;
    std::size_t i = 0;
    // The bound includes the line's end, so that a comma at the end still yields a last, empty
    // item: "a," gives two items and an empty line gives one.
    while (i <= line.size()) {
        std::string item;
        if (i < line.size() && line[i] == '"') {
            // A quote that never closes makes the whole record empty rather than short; an empty
            // record cannot pass the caller's item count.
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) return {};
            item = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // Without a further comma find gives npos, which min turns into the end of the line.
            const std::size_t comma = std::min(line.find(',', i), line.size());
            item = line.substr(i, comma - i);
            i = comma;
        }
        items.push_back(std::move(item));
        if (i >= line.size()) break;
        // After a closing quote only a comma or the line's end may follow; anything else rejects
        // the record.
        if (line[i] != ',') return {};
        ++i;
    }
    return items;
}

// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The number has to fill the whole text apart from spaces around it: " 12 " gives 12, while "12a",
// "+12", an empty text and a value too large for an int give nothing.
std::optional<int> Whole_Number(const std::string& text) {
    const std::string digits = Trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

}  // namespace

// Goes through the text line by line and tells trial rows by their shape alone, so headings and
// summaries between them need no handling. The blocks come back in the order of the file.
std::vector<std::vector<Trial_Row>> Read_Trial_Rows(const std::string& data_file_text) {
    std::vector<std::vector<Trial_Row>> blocks;
    std::size_t start = 0;
    while (start < data_file_text.size()) {
        std::size_t end = data_file_text.find('\n', start);
        if (end == std::string::npos) end = data_file_text.size();
        std::string line = data_file_text.substr(start, end - start);
        // For a last line without a newline this goes one past the text's size, which ends the
        // loop.
        start = end + 1;
        // The text may hold CR LF line ends; a CR left on would become part of the last item.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A trial row: an indent, the trial number, sample, target, layout, latency, accuracy
        // and an empty text. Other rows that begin with the indent hold fewer items.
        const std::vector<std::string> items = Items_Of(line);
        if (items.size() != 8 || items[0] != "   ") continue;
        if (items[6] != "Correct" && items[6] != "Wrong") continue;
        const auto number = Whole_Number(items[1]);
        const auto latency = Whole_Number(items[5]);
        if (!number || !latency) continue;
        // Blocks are not marked in the rows: trial number 1 opens a new one, so numbers 1, 2, 3,
        // 1, 2 give blocks of three and two. Rows that begin at another number still get a first
        // block to go into.
        if (*number == 1 || blocks.empty()) blocks.emplace_back();
        blocks.back().push_back(
            {*number, Trimmed(items[2]), Trimmed(items[3]), *latency, items[6] == "Correct"});
    }
    return blocks;
}

// Works on its own copy, which it sorts for the median and the extremes. No values give no
// summary, so callers need not guard against a division by zero.
std::optional<Summary> Summarise(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    Summary s;
    s.N = static_cast<int>(values.size());
    s.Mean = std::accumulate(values.begin(), values.end(), 0.0) / s.N;
    double squares = 0;
    for (const double v : values) squares += (v - s.Mean) * (v - s.Mean);
    // The sample's SD, divided by N - 1; a single value gets 0. For 1, 2, 3 and 6 the mean is 3,
    // the squares add up to 14 and the SD is about 2.16.
    s.SD = s.N > 1 ? std::sqrt(squares / (s.N - 1)) : 0.0;
    const std::size_t middle = values.size() / 2;
    // An even count takes the mean of the two middle values: 1, 2, 3, 6 gives 2.5.
    s.Median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    s.Min = values.front();
    s.Max = values.back();
    return s;
}

// Both bounds count as inside. With no values the share is 0, which cannot be told from none of
// them lying inside; the count in the matching summary tells the two apart.
double Share_Within(const std::vector<double>& values, double low, double high) {
    if (values.empty()) return 0;
    const auto inside = std::count_if(values.begin(), values.end(),
                                      [&](double v) { return v >= low && v <= high; });
    return static_cast<double>(inside) / static_cast<double>(values.size());
}

// A line holds the due time, onset, refresh count and path, then optionally a mode and marks, as
// in "1000 1500 7 present flip after 5 2". Lines that do not fit are left out one by one, so the
// frames around them still count.
std::vector<Logged_Frame> Read_Frame_Log(const std::string& text) {
    std::vector<Logged_Frame> frames;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream items(line);
        Logged_Frame f;
        std::string path, after;
        if (!(items >> f.Due_Us >> f.Onset_Us >> f.Msc >> path)) continue;
        if (path != "present" && path != "fallback") continue;
        f.At_Refresh = path == "present";
        // A line that ends after the path is still a frame: the read fails, the mode stays empty,
        // and the failed stream also keeps the loop over the marks below from starting. A mode
        // that is there but unknown drops the line.
        if (items >> f.Mode && f.Mode != "copy" && f.Mode != "flip" && f.Mode != "skip" &&
            f.Mode != "none")
            continue;
        // Turns false where a known mark comes twice or where "after" is not followed by its two
        // numbers; the whole line is then dropped, not just the mark.
        bool read = true;
        while (read && items >> after) {
            std::pair<std::uint64_t, std::int64_t> counted;
            // Once a word the bench does not know comes, the rest is the newer program's.
            if (!f.Other_Marks.empty() ||
                (after != "after" && after != "replacing" && after != "again" && after != "late"))
                f.Other_Marks.push_back(after);
            else if (after == "replacing" && !f.Replacing)
                f.Replacing = true;
            else if (after == "again" && !f.Again)
                f.Again = true;
            else if (after == "late" && !f.Late)
                f.Late = true;
            else if (after == "after" && !f.Counted && items >> counted.first >> counted.second)
                f.Counted = counted;
            else
                read = false;
        }
        if (!read) continue;
        frames.push_back(f);
    }
    return frames;
}

// Takes lines of exactly three items, such as "marker 12 3456789"; a fourth item or a number that
// cannot be read leaves the line out.
std::vector<Logged_Marker> Read_Marker_Log(const std::string& text) {
    std::vector<Logged_Marker> markers;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream items(line);
        std::string word, rest;
        Logged_Marker m;
        if ((items >> word >> m.Code >> m.Written_Us) && word == "marker" && !(items >> rest))
            markers.push_back(m);
    }
    return markers;
}

// Estimates the refresh period as the median slope between reports far apart, then the phase from
// the reports' lower edge. Gives nothing where no two reports have different counts, or where the
// period is not above zero.
std::optional<Refresh_Grid> Fit_Refresh_Grid(const std::vector<Refresh_Report>& reports) {
    std::vector<Refresh_Report> sorted = reports;
    std::sort(sorted.begin(), sorted.end(),
              [](const Refresh_Report& a, const Refresh_Report& b) { return a.Msc < b.Msc; });
    // Slopes across half the reports each: a refresh's own jitter (a server that reports
    // refreshes on a millisecond timer) is spread over many refreshes.
    std::vector<double> periods;
    // Rounded up: five reports give a half of 3 and so the pairs 0-3 and 1-4. A single report
    // gives no pair at all. Pairs with the same count are passed over below, as they would divide
    // by zero.
    const std::size_t half = (sorted.size() + 1) / 2;
    for (std::size_t i = 0; i + half < sorted.size(); ++i)
        if (sorted[i + half].Msc > sorted[i].Msc)
            periods.push_back(static_cast<double>(sorted[i + half].Ust_Us - sorted[i].Ust_Us) /
                              static_cast<double>(sorted[i + half].Msc - sorted[i].Msc));
    const auto period = Summarise(periods);
    if (!period || period->Median <= 0) return std::nullopt;
    // Each phase is the time refresh 0 would have had by that report. With a period of 16667 us, a
    // report of refresh 3 at 50101 us gives 50101 - 50001 = 100 us.
    std::vector<double> phases;
    for (const Refresh_Report& r : sorted)
        phases.push_back(static_cast<double>(r.Ust_Us) -
                         static_cast<double>(r.Msc) * period->Median);
    std::sort(phases.begin(), phases.end());
    // A report is its refresh plus a delay that is never below zero, so the refreshes lie along
    // the lowest reports. A report far below the others stands alone (a count a server rounded
    // to the next refresh) and is no refresh: the edge is the lowest that two others lie close
    // above.
    for (std::size_t i = 0; i + Edge_Company < phases.size(); ++i)
        if (phases[i + Edge_Company] - phases[i] <= Edge_Company_Us)
            return Refresh_Grid{period->Median, phases[i]};
    // Where no report has such company, as with very few of them, the lowest one has to do.
    return Refresh_Grid{period->Median, phases.front()};
}

// Sorts each logged frame into one path: skipped, marked, without a refresh, or matched with a
// server report. Only matched frames have their stamps compared, and only they can count as
// missed.
Frame_Check Check_Frames(const std::vector<Logged_Frame>& frames,
                         const std::vector<Refresh_Report>& reports,
                         const std::optional<Refresh_Grid>& grid) {
    // A multimap, because several reports may carry the same refresh count; a map would keep just
    // one of them.
    std::multimap<std::uint64_t, std::int64_t> refreshes;
    for (const Refresh_Report& r : reports) refreshes.emplace(r.Msc, r.Ust_Us);
    Frame_Check check;
    for (const Logged_Frame& f : frames) {
        ++check.Logged;
        // Counted ahead of the branches below, so the modes add up to all logged frames, skipped
        // ones included.
        ++check.Modes[f.Mode.empty() ? "not named" : f.Mode];
        // Skipped for a later frame at its refresh: never on the screen. A replacement is the
        // screen as a key left it, timed by no moment.
        if (f.Mode == "skip") continue;
        // A frame with more than one of these marks is counted once: Late goes before Again, and
        // Again before Replacing.
        if (f.Replacing || f.Again || f.Late) {
            ++(f.Late ? check.Late : f.Again ? check.Again : check.Replacing);
            continue;
        }
        // With no refresh to compare, only the program's own onset can be held against the due
        // time.
        if (!f.At_Refresh) {
            ++check.Without_Refresh;
            check.Before_Due += f.Onset_Us < f.Due_Us;
            continue;
        }
        // A frame the bench saw no report for stays in Logged but is judged no further, so Matched
        // below Logged need not mean a fault in timing.
        const auto report = refreshes.find(f.Msc);
        if (report == refreshes.end()) continue;
        const std::int64_t ust = report->second;
        // Each report answers for one frame: a second frame logged at the same refresh needs a
        // second report.
        refreshes.erase(report);
        ++check.Matched;
        const double stamp_ms = static_cast<double>(f.Onset_Us - ust) / 1000.0;
        check.Stamp_Equal += std::abs(stamp_ms) <= 0.1;
        // Compared by size but kept with its sign, so the figure still tells whether the program's
        // stamp was after (positive) or before the server's.
        if (std::abs(stamp_ms) > std::abs(check.Worst_Stamp_Ms)) check.Worst_Stamp_Ms = stamp_ms;
        if (f.Counted) {
            // Counted from an onset: its refresh is the count, not the first after a moment.
            const std::uint64_t due_msc =
                f.Counted->first + static_cast<std::uint64_t>(f.Counted->second);
            check.Before_Due += f.Msc < due_msc;
            // Counted from refresh 100 by 3, a frame is due at 103: at 105 it is 2 late, at 102 it
            // is before its due refresh. The test comes first because the counts are unsigned and
            // would wrap.
            const int late_by = f.Msc > due_msc ? static_cast<int>(f.Msc - due_msc) : 0;
            check.Missed += late_by > 0;
            check.Missed_Refreshes += late_by;
            continue;
        }
        check.Before_Due += ust < f.Due_Us;
        if (!grid) continue;
        // The refreshes before the one it came at that were still at or after its due moment.
        int late_by = 0;
        // Steps back one refresh at a time. Due at 40 ms with refreshes at 33, 50, 67 and 83 ms, a
        // frame shown at 83 passed over those at 67 and 50, so it is 2 late. The tolerance keeps a
        // refresh that all but coincides with the due time from counting, and the limit of 1000
        // ends the walk for a due time far in the past.
        for (std::uint64_t m = f.Msc;
             m > 0 && grid->At(m - 1) >= static_cast<double>(f.Due_Us) + Grid_Tolerance_Us &&
             late_by < 1000;
             --m)
            ++late_by;
        check.Missed += late_by > 0;
        check.Missed_Refreshes += late_by;
    }
    return check;
}

// Compares what the program wrote with what the bench saw, trial by trial. Pairs go by position,
// so a row absent from the middle of a block would set every later row of it against the wrong
// trial; blocks or trials on one side only are left out.
Run_Figures Figure_Run(const std::vector<std::vector<Trial_Run>>& runs,
                       const std::vector<std::vector<Trial_Row>>& rows, double interval_ms,
                       double too_slow_ms, double refresh_ms) {
    Run_Figures f;
    std::vector<double> errors, intervals, too_slow, damage, stamp_delays, stamp_errors;
    for (std::size_t b = 0; b < runs.size() && b < rows.size(); ++b) {
        const std::size_t trials = std::min(runs[b].size(), rows[b].size());
        for (std::size_t t = 0; t < trials; ++t) {
            const Trial_Run& run = runs[b][t];
            const Trial_Row& row = rows[b][t];
            ++f.Trials;
            // Positive where the program logged a longer latency than the bench measured: onset at
            // 1000, key at 1300 and a logged 302 give +2.
            errors.push_back(row.Latency_Ms - (run.Response_Ms - run.Onset_Ms));
            // The server names the millisecond the key came in: it is placed at its middle.
            if (run.Key_Stamp_Ms) {
                const double stamped = *run.Key_Stamp_Ms + 0.5;
                stamp_delays.push_back(stamped - run.Response_Ms);
                stamp_errors.push_back(row.Latency_Ms - (stamped - run.Onset_Ms));
            }
            // A block's first onset follows the instructions, not a trial's key, so it has no such
            // interval.
            if (t > 0) intervals.push_back(run.Onset_Ms - runs[b][t - 1].Response_Ms);
            if (run.Too_Slow_Ms) too_slow.push_back(*run.Too_Slow_Ms - run.Onset_Ms);
            // Needs both times; how long after the refresh report (or, if negative, before it) the
            // drawing was reported.
            if (run.Damage_Ms && run.Refresh_Ms) damage.push_back(*run.Damage_Ms - *run.Refresh_Ms);
            f.Latency_Zero += row.Latency_Ms == 0;
            f.Planned_Wrong += run.Wrong_First && !run.Unplanned_Wrong;
            f.Unplanned_Wrong += run.Unplanned_Wrong;
            // A row should be correct exactly when the first key was not wrong, so equal values
            // mean that the program and the bench disagree.
            f.Disagreements += row.Correct == run.Wrong_First;
        }
    }
    f.Error = Summarise(errors);
    std::vector<double> sizes;
    // The share within 3 ms goes by the error's size, whereas the summary above keeps the sign and
    // so shows a bias.
    for (const double e : errors) sizes.push_back(std::abs(e));
    f.Error_Within_3_Ms = Share_Within(sizes, 0, 3);
    f.Key_Stamp_Delay = Summarise(stamp_delays);
    f.Error_Against_Stamp = Summarise(stamp_errors);
    f.Error_Against_Stamp_Within_1_Ms = Share_Within(stamp_errors, -1, 1);
    f.Key_To_Onset = Summarise(intervals);
    // An onset can only fall on a refresh, so it may come up to one refresh after the interval,
    // with 1 ms allowed on either side: for 400 ms and a refresh of 16.7 ms, from 399 to 417.7.
    f.Key_To_Onset_In_Window =
        Share_Within(intervals, interval_ms - 1, interval_ms + 1 + refresh_ms);
    f.Onsets_Before_Interval = static_cast<int>(std::count_if(
        intervals.begin(), intervals.end(), [&](double v) { return v < interval_ms; }));
    f.Too_Slow = Summarise(too_slow);
    // Half a refresh short of the count: a refresh fewer.
    const double counted_ms =
        static_cast<double>(Refreshes_After_Onset(static_cast<std::int64_t>(too_slow_ms * 1000),
                                                  refresh_ms * 1000)) *
        refresh_ms;
    // With 60 refreshes of 16.667 ms counted, the message belongs at 1000 ms and the limit is
    // 991.7: one at 983.3, a refresh early, counts, while a little jitter does not.
    f.Too_Slow_Before_Delay =
        static_cast<int>(std::count_if(too_slow.begin(), too_slow.end(),
                                       [&](double v) { return v < counted_ms - refresh_ms / 2; }));
    f.Damage_Minus_Refresh = Summarise(damage);
    return f;
}

// Drawing can be reported ahead of the refresh the onset is taken from; the earlier of the two is
// when the stimulus may first have been visible.
double First_Shown_Ms(const Trial_Run& run) {
    return run.Damage_Ms ? std::min(run.Onset_Ms, *run.Damage_Ms) : run.Onset_Ms;
}

Latencies_From_First_Showing Figure_Latencies_From_First_Showing(
    const std::vector<std::vector<Trial_Run>>& runs,
    const std::vector<std::vector<Trial_Row>>& rows, double tolerance_ms) {
    Latencies_From_First_Showing f;
    for (std::size_t b = 0; b < runs.size() && b < rows.size(); ++b)
        for (std::size_t t = 0; t < runs[b].size() && t < rows[b].size(); ++t) {
            const Trial_Run& run = runs[b][t];
            if (!run.Key_Stamp_Ms) continue;
            const double shown_ms = First_Shown_Ms(run);
            // How much of the time since the first showing the logged latency lacks. First shown
            // at 1000, a key stamped 1350 and a latency of 340 give 350.5 - 340 = 10.5 ms.
            const double short_ms = (*run.Key_Stamp_Ms + 0.5 - shown_ms) - rows[b][t].Latency_Ms;
            // The first trial sets the worst value outright; starting from 0 would hide that every
            // trial was below zero.
            f.Worst_Ms = f.Trials == 0 ? short_ms : std::max(f.Worst_Ms, short_ms);
            ++f.Trials;
            f.Counted_Later += short_ms > tolerance_ms;
            f.Drawn_Before_Refresh += run.Refresh_Ms && shown_ms < *run.Refresh_Ms;
        }
    return f;
}

// Pairs each trial's onset with the closest marker in time. A trial with none within 100 ms adds
// nothing, so the summary's count falls short of the trials where codes were not written.
std::optional<Summary> Onset_Marker_Offsets(const std::vector<Logged_Marker>& markers,
                                            const std::vector<std::vector<Trial_Run>>& runs) {
    std::vector<double> offsets;
    for (const auto& block : runs)
        for (const Trial_Run& run : block) {
            std::optional<double> nearest;
            for (const Logged_Marker& m : markers) {
                // 0, 88 and 99 are written at keys and block ends too, or stand for an answer;
                // only the other codes name an onset.
                if (m.Code == 0 || m.Code == 88 || m.Code == 99) continue;
                const double offset = static_cast<double>(m.Written_Us) / 1000.0 - run.Onset_Ms;
                if (std::abs(offset) <= 100 && (!nearest || std::abs(offset) < std::abs(*nearest)))
                    nearest = offset;
            }
            if (nearest) offsets.push_back(*nearest);
        }
    return Summarise(offsets);
}

// Measures from each block's last key to the feedback on the screen and to the 0 that follows the
// answer's code. The markers have to be in the order they were written, as both searches run
// forward.
Feedback_Figures Figure_Feedbacks(const std::vector<Feedback_Seen>& feedbacks,
                                  const std::vector<Logged_Marker>& markers, double interval_ms) {
    Feedback_Figures f;
    std::vector<double> shown, zeros;
    for (const Feedback_Seen& seen : feedbacks) {
        if (seen.Shown_Ms) {
            shown.push_back(*seen.Shown_Ms - seen.Last_Key_Ms);
            f.Shown_Sooner += shown.back() < interval_ms;
        }
        const auto written_ms = [](const Logged_Marker& m) {
            return static_cast<double>(m.Written_Us) / 1000.0;
        };
        // Starts from the answer's code at or after the last key and takes the first 0 behind it,
        // so a 0 from earlier in the block cannot be mistaken for this one.
        const auto answer = std::find_if(markers.begin(), markers.end(), [&](const auto& m) {
            return (m.Code == 88 || m.Code == 99) && written_ms(m) >= seen.Last_Key_Ms;
        });
        const auto zero = answer == markers.end()
                              ? markers.end()
                              : std::find_if(answer + 1, markers.end(),
                                             [](const Logged_Marker& m) { return m.Code == 0; });
        if (zero == markers.end()) {
            ++f.Without_Zero;
            continue;
        }
        zeros.push_back(written_ms(*zero) - seen.Last_Key_Ms);
        f.Zero_Sooner += zeros.back() < interval_ms;
        // Feedback that was never seen cannot be preceded, so it does not count here, though its 0
        // is still timed.
        f.Zero_Before_Shown += seen.Shown_Ms && written_ms(*zero) < *seen.Shown_Ms;
    }
    f.Shown_After_Key = Summarise(shown);
    f.Zero_After_Key = Summarise(zeros);
    return f;
}

// Returns the zeros that neither an onset, a block's end nor a recent key press accounts for, each
// with the time since the last press where there was one.
std::vector<Unexplained_Zero> Zeros_Without_A_Press(const std::vector<Logged_Marker>& markers,
                                                    const std::vector<double>& presses_ms,
                                                    const std::vector<double>& block_ends_ms,
                                                    double within_ms) {
    // An onset's codes are written one after the other, within this much.
    constexpr std::int64_t Onset_Codes_Us = 1'000;
    std::vector<double> presses = presses_ms;
    std::sort(presses.begin(), presses.end());
    std::vector<Unexplained_Zero> unexplained;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const Logged_Marker& m = markers[i];
        if (m.Code != 0) continue;
        // The 0 that opens an onset has a trial's code right behind it; the last marker has no
        // follower and so cannot be one.
        if (i + 1 < markers.size()) {
            const Logged_Marker& next = markers[i + 1];
            if (next.Code != 0 && next.Code != 88 && next.Code != 99 &&
                next.Written_Us - m.Written_Us <= Onset_Codes_Us)
                continue;
        }
        const double at = static_cast<double>(m.Written_Us) / 1000.0;
        if (std::any_of(block_ends_ms.begin(), block_ends_ms.end(),
                        [&](double end) { return end - 50 <= at && at <= end + 50; }))
            continue;
        // The element before this one is the last press at or before the 0. With presses at 100
        // and 200, a 0 at 230 came 30 ms after its press and is unexplained if `within_ms` is 20.
        // With no earlier press there is no time to give.
        const auto after = std::upper_bound(presses.begin(), presses.end(), at);
        if (after == presses.begin())
            unexplained.push_back({m.Written_Us, std::nullopt});
        else if (at - *(after - 1) > within_ms)
            unexplained.push_back({m.Written_Us, at - *(after - 1)});
    }
    return unexplained;
}

// Finds frames due while a trial's stimulus was up that reached the screen only after the key had
// ended it. Onset 1000, key 1500, due 1499 and shown 1510 counts as one, 10 ms late.
Frames_After_Key Shown_After_Key(const std::vector<Logged_Frame>& frames,
                                 const std::vector<std::vector<Trial_Run>>& runs) {
    Frames_After_Key late;
    for (const Logged_Frame& f : frames) {
        const double due = static_cast<double>(f.Due_Us) / 1000.0;
        const double shown = static_cast<double>(f.Onset_Us) / 1000.0;
        for (const auto& block : runs)
            for (const Trial_Run& run : block)
                if (run.Onset_Ms <= due && due < run.Response_Ms && run.Response_Ms < shown) {
                    ++late.Count;
                    late.Latest_Ms = std::max(late.Latest_Ms, shown - run.Response_Ms);
                }
    }
    return late;
}

namespace {

// The first frame logged as due at `due_ms` (to a millisecond) that the server showed in its own
// right: neither skipped nor put in another's place. A frame shown again later is logged after
// it.
const Logged_Frame* First_Shown_Due_At(const std::vector<Logged_Frame>& frames, double due_ms) {
    const auto f = std::find_if(frames.begin(), frames.end(), [&](const Logged_Frame& l) {
        return std::abs(static_cast<double>(l.Due_Us) / 1000.0 - due_ms) < 1.0 &&
               l.Mode != "skip" && !l.Replacing && !l.Again && !l.Late;
    });
    // Points into the caller's vector, so it holds only while that is neither changed nor
    // destroyed.
    return f == frames.end() ? nullptr : &*f;
}

}  // namespace

// For keys that came close to the too-slow moment, asks whether the message was shown although the
// key was already in. `from_ms` and `to_ms` are measured from the onset, both included; trials
// without a server time for the key are left out.
Late_Key_Figures Figure_Late_Keys(const std::vector<Late_Answer>& answers,
                                  const std::vector<Logged_Frame>& frames, double too_slow_ms,
                                  double from_ms, double to_ms, double early_ms) {
    Late_Key_Figures f;
    for (const Late_Answer& answer : answers) {
        if (!answer.Key_Server_Ms) continue;
        // The key came within its millisecond: its middle counts for the range.
        const double after_onset = *answer.Key_Server_Ms + 0.5 - answer.Onset_Ms;
        if (after_onset < from_ms || after_onset > to_ms) continue;
        ++f.Trials;
        const Logged_Frame* message = First_Shown_Due_At(frames, answer.Onset_Ms + too_slow_ms);
        if (!message) continue;
        ++f.Too_Slow_Shown;
        // The end of the key's millisecond, the latest it can have come, so that the lead of the
        // key over the message is never overstated.
        const double key_end_ms = *answer.Key_Server_Ms + 1.0;
        const double before_completion =
            static_cast<double>(message->Onset_Us) / 1000.0 - key_end_ms;
        if (before_completion >= early_ms) {
            ++f.Shown_Before_Completion;
            f.Worst_Before_Completion_Ms =
                std::max(f.Worst_Before_Completion_Ms, before_completion);
        }
        // The stricter measure, from the due time rather than the completion. A key stamped 1990
        // ends at 1991; a message due at 2000 and shown at 2010 leads by 19 ms to completion but
        // by 9 to its due time, so with `early_ms` at 10 only the first figure counts it.
        const double before = static_cast<double>(message->Due_Us) / 1000.0 - key_end_ms;
        if (before < early_ms) continue;
        ++f.Shown_Early;
        f.Worst_Early_Ms = std::max(f.Worst_Early_Ms, before);
    }
    return f;
}

// Finds for each key the 0 written for it and whether a frame was due soon after it. The keys and
// the markers both have to be in time order: the search for the 0 is a binary one, and the next
// key limits the search for this one.
std::vector<Key_Marker> Key_Markers(const std::vector<double>& key_server_ms,
                                    const std::vector<Logged_Marker>& markers,
                                    const std::vector<Logged_Frame>& frames,
                                    double before_frame_ms) {
    // A 0 that a trial-type code follows at once opens an onset; any other is a key's (or a
    // block's end).
    std::vector<double> zeros_ms;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const bool opens_onset = i + 1 < markers.size() && markers[i + 1].Code != 0 &&
                                 markers[i + 1].Code != 88 && markers[i + 1].Code != 99;
        if (markers[i].Code == 0 && !opens_onset)
            zeros_ms.push_back(static_cast<double>(markers[i].Written_Us) / 1000.0);
    }
    std::vector<Key_Marker> keys;
    for (std::size_t k = 0; k < key_server_ms.size(); ++k) {
        Key_Marker key;
        key.Key_Server_Ms = key_server_ms[k];
        // The key's own 0 comes before the next key's time: a 0 missing does not shift every
        // later key onto the 0 of the key before it.
        const double until_ms =
            std::min(key.Key_Server_Ms + 1000, k + 1 < key_server_ms.size()
                                                   ? key_server_ms[k + 1]
                                                   : std::numeric_limits<double>::infinity());
        // With keys at 100 and 150 and a single 0 at 152, the first key gets no delay, because its
        // search ends at 150, and the second gets 2 ms.
        const auto zero = std::lower_bound(zeros_ms.begin(), zeros_ms.end(), key.Key_Server_Ms);
        if (zero != zeros_ms.end() && *zero < until_ms) key.Delay_Ms = *zero - key.Key_Server_Ms;
        key.Before_Frame = std::any_of(frames.begin(), frames.end(), [&](const Logged_Frame& f) {
            const double due_ms = static_cast<double>(f.Due_Us) / 1000.0;
            return due_ms > key.Key_Server_Ms && due_ms <= key.Key_Server_Ms + before_frame_ms;
        });
        keys.push_back(key);
    }
    return keys;
}

// Follows one request through the window's map changes: the first unmapping hides it and the first
// mapping after that brings it back. The changes have to be in time order, as the loop stops at
// the first one too late to belong here.
Iconify_Episode Episode_Of(double sent_ms, std::optional<double> undone_by_bench_ms,
                           const std::vector<Map_Seen>& changes_on_window, double next_sent_ms,
                           double acts_within_ms) {
    Iconify_Episode e{sent_ms, std::nullopt, std::nullopt, undone_by_bench_ms};
    for (const Map_Seen& change : changes_on_window) {
        if (change.Received_Ms < sent_ms) continue;
        if (change.Received_Ms >= next_sent_ms) break;
        // A mapping before the window was hidden and a further unmapping after it match neither
        // branch and are passed over.
        if (!e.Hidden_Ms && !change.Mapped) {
            // A window hidden this long after the request was not hidden by it, so the episode
            // stays without a hiding.
            if (change.Received_Ms > sent_ms + acts_within_ms) break;
            e.Hidden_Ms = change.Received_Ms;
        } else if (e.Hidden_Ms && change.Mapped) {
            e.Viewable_Again_Ms = change.Received_Ms;
            break;
        }
    }
    return e;
}

Iconify_Figures Figure_Iconify(const std::vector<Iconify_Episode>& episodes,
                               const std::vector<Logged_Frame>& frames) {
    Iconify_Figures f;
    f.Requests = static_cast<int>(episodes.size());
    f.Fallback_Frames = static_cast<int>(std::count_if(
        frames.begin(), frames.end(), [](const Logged_Frame& l) { return !l.At_Refresh; }));
    std::vector<double> hidden_for;
    for (const Iconify_Episode& e : episodes) {
        // A request that hid nothing counts under Requests alone.
        if (!e.Hidden_Ms) continue;
        ++f.Hidden;
        if (e.Viewable_Again_Ms &&
            (!e.Undone_By_Bench_Ms || *e.Viewable_Again_Ms < *e.Undone_By_Bench_Ms)) {
            // The program gets the credit only if the window was back before the bench stepped in:
            // undone at 5000 and viewable at 5010 is the bench's doing. A window that neither
            // brought back falls in neither count.
            ++f.Back;
            hidden_for.push_back(*e.Viewable_Again_Ms - e.Requested_Ms);
        } else if (e.Undone_By_Bench_Ms) {
            ++f.Undone_By_Bench;
        }
        // A window not seen back counts as hidden to the end, so every later onset is held against
        // it.
        const double until_ms =
            e.Viewable_Again_Ms.value_or(std::numeric_limits<double>::infinity());
        f.Onsets_While_Hidden += static_cast<int>(
            std::count_if(frames.begin(), frames.end(), [&](const Logged_Frame& l) {
                const double onset_ms = static_cast<double>(l.Onset_Us) / 1000.0;
                return l.Mode != "skip" && onset_ms >= *e.Hidden_Ms && onset_ms < until_ms;
            }));
    }
    f.Hidden_For_Ms = Summarise(hidden_for);
    return f;
}

// Looks for frames that a replacement was put in place of and that the server nonetheless showed
// after it.
Replaced_Shown_Late Find_Replaced_Shown_Late(const std::vector<Logged_Frame>& frames) {
    Replaced_Shown_Late late;
    for (const Logged_Frame& r : frames) {
        if (!r.Replacing || !r.At_Refresh || r.Mode == "skip") continue;
        ++late.Replacements;
        const Logged_Frame* replaced =
            First_Shown_Due_At(frames, static_cast<double>(r.Due_Us) / 1000.0);
        // The lookup matches to a millisecond, so the exact due time is checked again to be sure
        // it is the same frame. Requiring a higher refresh count also keeps the unsigned
        // difference below from wrapping: 202 against 200 gives 2.
        if (!replaced || replaced->Due_Us != r.Due_Us || !replaced->At_Refresh ||
            replaced->Msc <= r.Msc)
            continue;
        ++late.Shown_Later;
        late.Most_Refreshes_Later =
            std::max(late.Most_Refreshes_Later, static_cast<int>(replaced->Msc - r.Msc));
    }
    return late;
}

// Finds the frame behind each trial's onset by its refresh count and measures how long after its
// due time the onset came. Trials with no refresh count, or whose frame is not in the log, are
// left out of Trials too.
Onset_Lateness Figure_Onset_Lateness(const std::vector<std::vector<Trial_Run>>& runs,
                                     const std::vector<Logged_Frame>& frames, double refresh_ms,
                                     const std::optional<Refresh_Grid>& grid) {
    Onset_Lateness late;
    for (const auto& block : runs)
        for (const Trial_Run& run : block) {
            if (!run.Msc) continue;
            const auto f = std::find_if(frames.begin(), frames.end(), [&](const Logged_Frame& l) {
                return l.At_Refresh && l.Msc == *run.Msc && l.Mode != "skip" && !l.Replacing;
            });
            if (f == frames.end()) continue;
            const double after_ms = run.Onset_Ms - static_cast<double>(f->Due_Us) / 1000.0;
            late.Worst_Ms = late.Trials == 0 ? after_ms : std::max(late.Worst_Ms, after_ms);
            ++late.Trials;
            late.Over_A_Refresh += after_ms > refresh_ms;
            // One step back is enough to tell whether an earlier refresh would have done; how many
            // were passed over is not counted here.
            late.Later_Refresh +=
                grid && f->Msc > 0 &&
                grid->At(f->Msc - 1) >= static_cast<double>(f->Due_Us) + Grid_Tolerance_Us;
        }
    return late;
}

// Takes, for each press of the space bar, the frame with the latest due time before it, which was
// the last the instructions had. The whole log is searched, so the order of its lines does not
// matter.
Instruction_Frames Figure_Instruction_Frames(const std::vector<double>& space_pressed_ms,
                                             const std::vector<Logged_Frame>& frames,
                                             const std::optional<Refresh_Grid>& grid) {
    Instruction_Frames f;
    for (const double space_ms : space_pressed_ms) {
        const Logged_Frame* last = nullptr;
        for (const Logged_Frame& l : frames)
            if (static_cast<double>(l.Due_Us) / 1000.0 < space_ms &&
                (!last || l.Due_Us > last->Due_Us))
                last = &l;
        if (!last) continue;
        ++f.Blocks;
        f.Without_Refresh += !last->At_Refresh;
        // Taken from the program's own stamps, so frames without a refresh report have a value
        // here as well.
        f.After_Moment_Ms.push_back(static_cast<double>(last->Onset_Us - last->Due_Us) / 1000.0);
        f.Later_Refresh +=
            grid && last->At_Refresh && last->Msc > 0 &&
            grid->At(last->Msc - 1) >= static_cast<double>(last->Due_Us) + Grid_Tolerance_Us;
    }
    return f;
}

// Picks for each moment the earliest onset within the window around it. An onset near two moments
// is returned twice.
std::vector<std::vector<Trial_Run>> Onsets_Near(const std::vector<double>& sent_ms,
                                                const std::vector<std::vector<Trial_Run>>& runs,
                                                double before_ms, double after_ms) {
    std::vector<Trial_Run> near;
    for (const double sent : sent_ms) {
        const Trial_Run* first = nullptr;
        for (const auto& block : runs)
            for (const Trial_Run& run : block)
                if (run.Onset_Ms >= sent - before_ms && run.Onset_Ms <= sent + after_ms &&
                    (!first || run.Onset_Ms < first->Onset_Ms))
                    first = &run;
        if (first) near.push_back(*first);
    }
    // All go into one block, in the shape the figures over runs take. Neighbours in it need not
    // have followed each other in the run, so figures between successive trials would mean
    // nothing.
    return {near};
}

// A line counts if it is "held" with exactly four numbers behind it: refresh count, time, and when
// the report was received and released.
std::vector<Held_Report> Read_Held_Reports(const std::string& text) {
    std::vector<Held_Report> held;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream items(line);
        std::string word, rest;
        Held_Report h;
        if ((items >> word >> h.Msc >> h.Ust_Us >> h.Received_Ms >> h.Released_Ms) &&
            word == "held" && !(items >> rest))
            held.push_back(h);
    }
    return held;
}

// Checks latency and accuracy against the first key pressed, even where a second was needed to end
// the trial, and sorts the held reports by whether they belonged to an onset.
Held_Report_Figures Figure_Held_Reports(const std::vector<std::vector<Trial_Run>>& runs,
                                        const std::vector<std::vector<Trial_Row>>& rows,
                                        const std::vector<Held_Report>& held, double within_ms) {
    Held_Report_Figures f;
    std::vector<std::uint64_t> onsets;
    for (std::size_t b = 0; b < runs.size() && b < rows.size(); ++b)
        for (std::size_t t = 0; t < runs[b].size() && t < rows[b].size(); ++t) {
            const Trial_Run& run = runs[b][t];
            const Trial_Row& row = rows[b][t];
            ++f.Trials;
            f.Second_Key += run.Second_Key_Ms.has_value();
            f.Accuracy_Not_First_Key += row.Correct == run.Wrong_First;
            if (run.Msc) onsets.push_back(*run.Msc);
            if (!run.First_Key_Stamp_Ms) continue;
            const double by_first_key = *run.First_Key_Stamp_Ms + 0.5 - First_Shown_Ms(run);
            const double off = row.Latency_Ms - by_first_key;
            // Keeps the sign of the largest deviation; negative means that the logged latency is
            // shorter than the first key's.
            f.Worst_Ms = f.Timed == 0 || std::abs(off) > std::abs(f.Worst_Ms) ? off : f.Worst_Ms;
            ++f.Timed;
            f.Within += std::abs(off) <= within_ms;
        }
    for (const Held_Report& h : held) {
        // Only onsets of trials that have a data row are in the list, so a report held for a trial
        // without one counts as no onset.
        const bool onset = std::find(onsets.begin(), onsets.end(), h.Msc) != onsets.end();
        ++(onset ? f.Onsets_Held : f.Held_Not_Onsets);
    }
    return f;
}

// Tallies how many refreshes after the onset the too-slow message was shown: onset at 500 and
// message at 620 adds one under 120. Trials without a message, or with one that has no refresh,
// are left out.
Too_Slow_Refreshes Count_Too_Slow_Refreshes(const std::vector<std::vector<Trial_Run>>& runs,
                                            const std::vector<Logged_Frame>& frames,
                                            double too_slow_ms) {
    Too_Slow_Refreshes counts;
    for (const auto& block : runs)
        for (std::size_t t = 0; t < block.size(); ++t) {
            const Trial_Run& run = block[t];
            if (!run.Msc) continue;
            const Logged_Frame* message = First_Shown_Due_At(frames, run.Onset_Ms + too_slow_ms);
            if (!message || !message->At_Refresh) continue;
            // Subtracted as signed numbers, so a message at a lower count than the onset gives a
            // negative key instead of a huge one.
            const std::int64_t refreshes =
                static_cast<std::int64_t>(message->Msc) - static_cast<std::int64_t>(*run.Msc);
            ++counts.All[refreshes];
            // First trials of a block are counted here as well as under All, not instead.
            if (t == 0) ++counts.First_Trials[refreshes];
        }
    return counts;
}

// A file that cannot be opened gives an empty text, just like an empty file, and the readers above
// then return no records. Binary mode leaves line ends as they are.
std::string Read_File(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes the sign for positive values too, so that a difference reads as one. Text beyond 31
// characters would be cut off.
std::string Signed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", decimals, v);
    return text;
}
std::string Plain(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Takes a share from 0 to 1: 0.125 becomes "12.5 %".
std::string Percent(double share) {
    return Plain(100.0 * share, 1) + " %";
}

// Leaves out the mean and leads with the median, which a few outliers hardly move; the extremes
// beside it still show them.
std::string Summary_Text(const std::optional<Summary>& s, int decimals) {
    if (!s) return "none";
    return "median " + Plain(s->Median, decimals) + "  SD " + Plain(s->SD, decimals) + "  min " +
           Plain(s->Min, decimals) + "  max " + Plain(s->Max, decimals) + "  n " +
           std::to_string(s->N);
}

}  // namespace kolt::timing_bench
