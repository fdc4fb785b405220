/*
 * Turns a finished benchmark run into its printed report, a trials.csv file and a closing one-line
 * note. Report adds the server's key times to a copy of the bench's trials, checks them against
 * the data file's rows, then passes both with the program's logs to figure functions and prints
 * what they return. Sections for special runs are printed only if their option was set, and those
 * on frames depend on a frame log being there. Most sections also leave a short text for the note,
 * which is put together last. The result is 0 or 1 by the rows' accuracy alone.
 */
#include "run_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "key_plans.h"
#include "platform/display.h"

namespace kolt::timing_bench {
namespace {

namespace fs = std::filesystem;

// A key this long or less before a frame's due moment is a key just before a timed frame.
constexpr double Key_Before_Frame_Ms = 50;

// Writes every trial's times into trials.csv in the working folder.
void Write_Trials(const std::string& path, const std::vector<std::vector<Trial_Run>>& runs,
                  const std::vector<std::vector<Trial_Row>>& rows) {
    // Indexes rows by the blocks and trials of runs, so the two must have the same shape; Report
    // checks the trial counts before it calls this.
    std::ofstream file(path);
    // The names stand in the order of the values streamed below, so a new column needs its place
    // in both.
    file << "block,trial,onset_ms,refresh_ms,msc,damage_ms,response_ms,key_server_ms,recorded_ms,"
            "true_ms,too_slow_ms,wrong_first,shift_ms,held_key_repeating,first_shown_ms,"
            "answer_after_stop,first_key_server_ms,second_key_ms\n";
    // A time that was not seen leaves its cell empty, which keeps it apart from a real 0.
    const auto optional = [](const std::optional<double>& v) { return v ? Plain(*v, 3) : ""; };
    for (std::size_t b = 0; b < runs.size(); ++b)
        for (std::size_t t = 0; t < runs[b].size(); ++t) {
            const Trial_Run& run = runs[b][t];
            // Blocks and trials count from 1 in the file. Onset and response are clock times, but
            // true_ms and too_slow_ms count from the onset: with an onset at 1000, an answer at
            // 1432.5 and a message at 3000 they are 432.500 and 2000.000. latency_ms is the
            // program's own figure, taken from its row.
            file << b + 1 << ',' << t + 1 << ',' << Plain(run.Onset_Ms, 3) << ','
                 << optional(run.Refresh_Ms) << ',' << (run.Msc ? std::to_string(*run.Msc) : "")
                 << ',' << optional(run.Damage_Ms) << ',' << Plain(run.Response_Ms, 3) << ','
                 << optional(run.Key_Stamp_Ms) << ',' << rows[b][t].Latency_Ms << ','
                 << Plain(run.Response_Ms - run.Onset_Ms, 3) << ','
                 << (run.Too_Slow_Ms ? Plain(*run.Too_Slow_Ms - run.Onset_Ms, 3) : "") << ','
                 << run.Wrong_First << ',' << optional(run.Shift_Ms) << ','
                 << run.Held_Key_Repeating << ',' << Plain(First_Shown_Ms(run), 3) << ','
                 << run.Answer_After_Stop << ',' << optional(run.First_Key_Stamp_Ms) << ','
                 << optional(run.Second_Key_Ms) << '\n';
        }
}

// What the program says on its standard error for a frame stamped without the display's
// refresh.
const char* const Stamped_Without_Refresh = "a frame was stamped without the display's refresh";

// What the program says on its standard error where a record was taken from an onset it
// could stamp only after the screen was shown.
const char* const Onset_Stamped_Late = "could only be stamped late";
// A recorded latency this much shorter than the key's server time minus the screen's first
// showing was counted from a later moment: the data file's whole milliseconds and the key's
// millisecond leave it a millisecond either way.
constexpr double First_Showing_Tolerance_Ms = 1.5;
// With --hold-reports: a recorded latency this close to the first key's server time minus the
// screen's first showing was taken from that key and that showing.
constexpr double Held_Latency_Within_Ms = 2;
// With --restack: the ConfigureNotify events a request brought come this soon after it; the
// onset it was timed near (20 ms before its moment to 5 ms after) comes from this much before
// it to this much after.
constexpr double Configure_Within_Ms = 100;
// Both limits go to Onsets_Near with the times of the requests. A request sent at 5000 ms is thus
// matched with onsets from about 4990 to 5060 ms.
constexpr double Onset_Before_Request_Ms = 10;
constexpr double Onset_After_Request_Ms = 60;

// Counts lines, not occurrences: a line that has the phrase twice adds 1. The phrase is matched as
// it stands, with no patterns and with case.
int Lines_Containing(const std::string& text, const std::string& phrase) {
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.find(phrase) != std::string::npos;
    return n;
}

}  // namespace

// Expects a finished run. rows must have an entry for each block that was run; a block whose
// number of rows differs from its trials throws Bench_Failure before anything is written or
// printed. Returns 1 if the accuracy in some row disagrees with the keys, otherwise 0; late frames
// or poor latencies show in the text but do not change the result.
int Report(const Options& o, const Bench& bench, const std::vector<std::vector<Trial_Row>>& rows,
           const std::string& work, double load_at_start, double load_at_end) {
    // A copy, because the server's key times are filled in below and the bench is const. Later
    // sections use this copy rather than bench.Blocks(), which lacks what is added here.
    std::vector<std::vector<Trial_Run>> runs = bench.Blocks();
    for (auto& block : runs)
        for (Trial_Run& run : block) {
            // Left empty where the server's time of the key is not known; the figures and the
            // table treat it as not seen. The first key and the answering key are looked up apart,
            // since a trial may need more than one key.
            run.Key_Stamp_Ms = bench.X().Server_Time_Of(run.Response_Ms);
            run.First_Key_Stamp_Ms = bench.X().Server_Time_Of(run.First_Key_Ms);
        }
    // From here on rows[b][t] is read with the indices of runs, so a missing row would pair trials
    // with the wrong answers or reach past the end.
    for (std::size_t b = 0; b < runs.size(); ++b)
        if (rows[b].size() != runs[b].size())
            throw Bench_Failure("block " + std::to_string(b + 1) + " has " +
                                std::to_string(rows[b].size()) + " trial rows in the data file, " +
                                std::to_string(runs[b].size()) + " were run");
    Write_Trials(work + "/trials.csv", runs, rows);

    const std::vector<Refresh_Report>& presented = bench.X().Presented();
    // A spacing takes at least two refreshes, so with fewer reported frames the bench's own probe
    // stands in. The fit may still find nothing, and the grid is then empty.
    const auto grid =
        Fit_Refresh_Grid(presented.size() >= 2 ? presented : bench.Probed_Refreshes());
    // Period_Us is in microseconds: 16683 gives 16.683 ms. Without a grid 60 Hz is taken, 16.667
    // ms, and the refreshes line below says so. Each later figure counted in refreshes rests on
    // this value.
    const double refresh_ms = grid ? grid->Period_Us / 1000.0 : 1000.0 / 60.0;
    const Run_Figures f = Figure_Run(runs, rows, Interval_Ms, o.Too_Slow_Ms, refresh_ms);
    // True as soon as one block took its onsets from reported refreshes. A mixed run therefore
    // prints the first of the two texts, with the number of such blocks in it.
    const bool by_refresh = bench.Blocks_By_Refresh() > 0;

    std::printf("KOLT timing benchmark: %s, N = %d, %zu blocks, %d trials, seed %u\n",
                o.Program.c_str(), o.N, runs.size(), f.Trials, o.Seed);
    const std::string load = std::string(o.Weston ? "weston's Xwayland, " : "Xvfb, ") +
                             (o.Load ? "loaded (" + bench.Load_Described() + ")" : "quiet");
    const std::string screen = std::to_string(o.Width) + "x" + std::to_string(o.Height) + ", " +
                               (o.Pictures ? "pictures" : "words");
    std::printf("run: %s, %s; load average (1 min) %s at the start, %s at the end\n", load.c_str(),
                screen.c_str(), Plain(load_at_start).c_str(), Plain(load_at_end).c_str());
    if (by_refresh)
        std::printf(
            "onsets: the refresh the server reported for each trial's frame (Present), "
            "in %d of %zu blocks\n",
            bench.Blocks_By_Refresh(), runs.size());
    else
        std::printf(
            "onsets: the server's damage report of the stimulus area (the program "
            "presented no frame through Present)\n");
    // The texts made here are temporaries, but they live until the printf has returned, so their
    // c_str() may be passed. The choice must follow the one made for the grid: reported frames
    // from two on, otherwise the probe.
    std::printf("refreshes: %s ms apart (%s)\n", Plain(refresh_ms, 3).c_str(),
                !grid ? "none reported: 60 Hz assumed"
                : presented.size() >= 2
                    ? ("from the " + std::to_string(presented.size()) + " frames reported").c_str()
                    : "from the bench's own probe");
    // Empty when no error could be worked out, and the line is then left out. The sign of the mean
    // is dropped in the first figure and kept in brackets: a mean of -0.80 reads as |mean| 0.80
    // and mean -0.80.
    if (f.Error)
        std::printf(
            "recorded - true latency (ms): |mean| %s  SD %s  worst %s  within 3 ms %s  "
            "(mean %s, min %s, max %s, n %d)\n",
            Plain(std::abs(f.Error->Mean)).c_str(), Plain(f.Error->SD).c_str(),
            Signed(f.Error->Worst()).c_str(), Percent(f.Error_Within_3_Ms).c_str(),
            Signed(f.Error->Mean).c_str(), Signed(f.Error->Min).c_str(),
            Signed(f.Error->Max).c_str(), f.Error->N);
    // Both figures need the server's time of the keys and share one line, so if either is missing
    // the line says that the times were not seen.
    if (f.Key_Stamp_Delay && f.Error_Against_Stamp)
        std::printf(
            "the server's time of each key (the middle of its millisecond) - when the bench sent "
            "it (ms): %s\nrecorded latency - (the key's server time - onset) (ms): %s;  within "
            "1 ms %s\n",
            Summary_Text(f.Key_Stamp_Delay).c_str(), Summary_Text(f.Error_Against_Stamp).c_str(),
            Percent(f.Error_Against_Stamp_Within_1_Ms).c_str());
    else
        std::printf("the server's time of the keys: not seen\n");
    // Compares each recorded latency with the span from the screen's first showing to the key. A
    // latency recorded as 480 where that span is 500 is 20 ms short, beyond the tolerance of 1.5
    // ms, and counts as taken from a later moment.
    const Latencies_From_First_Showing first =
        Figure_Latencies_From_First_Showing(runs, rows, First_Showing_Tolerance_Ms);
    // The program's own admissions from its log. They do not depend on the tolerance above, so the
    // two counts need not agree.
    const int stamped_late_lines =
        Lines_Containing(Read_File(work + "/kolt.log"), Onset_Stamped_Late);
    std::printf(
        "latencies counted from a later moment than the screen's first showing: %d of %d "
        "(worst %s ms)  [recorded latency against the key's server time - the first showing, "
        "the frame's refresh or the program's own drawing of it, whichever came first; more than "
        "%.1f ms short];  screens first shown by a drawing before their refresh: %d;  the "
        "program's lines \"%s\": %d\n",
        first.Counted_Later, first.Trials, Signed(first.Worst_Ms).c_str(),
        First_Showing_Tolerance_Ms, first.Drawn_Before_Refresh, Onset_Stamped_Late,
        stamped_late_lines);
    std::string stops_note;
    if (o.Stop_Server) {
        // The lists and counts below cover only stops that have both moments.
        const auto stops = bench.Stops();
        std::vector<double> late, lasted;
        int made = 0, keys_in = 0;
        for (const Server_Stops::Stop& stop : stops) {
            // A stop lacking its start or its end is left out of the figures but remains in
            // stops.size(), so the line can read 38 of 40 planned made.
            if (!stop.Stopped_Ms || !stop.Continued_Ms) continue;
            ++made;
            // A stop planned for 5000 ms, made at 5001.5 and ended at 5041.5 was 1.5 ms late and
            // lasted 40 ms.
            late.push_back(*stop.Stopped_Ms - stop.Planned_From_Ms);
            lasted.push_back(*stop.Continued_Ms - *stop.Stopped_Ms);
            // The start counts as inside and the end does not: a key sent at the very moment the
            // server ran again did not meet a stopped server.
            for (const double sent : bench.X().Presses_Sent())
                keys_in += *stop.Stopped_Ms <= sent && sent < *stop.Continued_Ms;
        }
        int held = 0;
        for (const auto& block : runs)
            for (const Trial_Run& run : block) held += run.Answer_After_Stop;
        std::printf(
            "X server stops (SIGSTOP, %d ms from %d ms after each key that ends a trial with a "
            "trial after it): %d of %zu planned made;  stopped after its moment (ms): %s;  "
            "stopped for (ms): %s;  answers due while it was stopped, sent once it ran: %d;  "
            "presses and clicks sent while it was stopped: %d\n",
            o.Stop_Ms, o.Stop_After_Key_Ms, made, stops.size(),
            Summary_Text(Summarise(late), 3).c_str(), Summary_Text(Summarise(lasted), 3).c_str(),
            held, keys_in);
        stops_note = " | server stops " + std::to_string(made) + "/" +
                     std::to_string(stops.size()) + ", answers after a stop " +
                     std::to_string(held);
    }
    // A frame can appear only at a refresh, so an onset may come up to one refresh after the set
    // interval, and 1 ms is allowed on either side. With refreshes 16.667 ms apart the window ends
    // 17.667 ms after Interval_Ms. The same window is written out in the note.
    if (f.Key_To_Onset)
        std::printf(
            "key to next onset (ms, set %.0f): within %.0f to %s (one refresh more) %s;  "
            "%s;  in refreshes %s to %s;  sooner than %.0f ms: %d\n",
            Interval_Ms, Interval_Ms - 1, Plain(Interval_Ms + 1 + refresh_ms).c_str(),
            Percent(f.Key_To_Onset_In_Window).c_str(), Summary_Text(f.Key_To_Onset).c_str(),
            Plain(f.Key_To_Onset->Min / refresh_ms).c_str(),
            Plain(f.Key_To_Onset->Max / refresh_ms).c_str(), Interval_Ms, f.Onsets_Before_Interval);
    // Refreshes_After_Onset is given both its arguments in microseconds here, the set delay and
    // the refresh alike. The message can come only at a refresh, which is why it is judged by
    // whole refreshes as well as by ms.
    if (f.Too_Slow)
        std::printf(
            "onset to too-slow message (ms, set %d): %s;  in refreshes %s to %s;  sooner "
            "than its %lld whole refreshes: %d\n",
            o.Too_Slow_Ms, Summary_Text(f.Too_Slow).c_str(),
            Plain(f.Too_Slow->Min / refresh_ms).c_str(),
            Plain(f.Too_Slow->Max / refresh_ms).c_str(),
            static_cast<long long>(
                Refreshes_After_Onset(o.Too_Slow_Ms * 1000LL, refresh_ms * 1000)),
            f.Too_Slow_Before_Delay);
    else
        std::printf("onset to too-slow message: no too-slow message was seen\n");
    // Compares two reports of the same onset, so it makes sense only where refreshes were
    // reported.
    if (by_refresh)
        std::printf("damage - refresh of the trials' onsets (ms): %s\n",
                    Summary_Text(f.Damage_Minus_Refresh).c_str());

    const std::string log_path = work + "/frames.log";
    // A run may have no frame log. The readers then get an empty text and the calls below still go
    // ahead, so each printed line that depends on the log must ask for logged itself; otherwise
    // its zeros would look like a result.
    const bool logged = fs::exists(log_path);
    const std::string log = logged ? Read_File(log_path) : "";
    const Frame_Check frames = Check_Frames(Read_Frame_Log(log), presented, grid);
    // Skipped frames were never shown: no refresh of theirs is reported.
    const auto skipped = frames.Modes.find("skip");
    // The frames that should have a refresh reported with their stamp, which is what the equal
    // stamps are measured against. With 500 logged, 3 without a refresh, 2 replacing, 1 presented
    // again, none late and 4 skipped, 490 remain. Leaving a kind out here would make good stamps
    // look like missing ones.
    const int at_refresh = frames.Logged - frames.Without_Refresh - frames.Replacing -
                           frames.Again - frames.Late -
                           (skipped == frames.Modes.end() ? 0 : skipped->second);
    // These frames were due before the key yet came after it, so they are looked for by the
    // trials' keys and not by the refresh grid.
    const Frames_After_Key late = Shown_After_Key(Read_Frame_Log(log), runs);
    const auto marker_offsets = Onset_Marker_Offsets(Read_Marker_Log(log), runs);
    if (logged)
        std::printf(
            "frames (frame log): %d logged, %d of them without a refresh; onset stamp = "
            "reported refresh to 0.1 ms: %d of %d (worst %s ms), %d not reported on the "
            "program's windows; before their due moment: %d; missed refreshes: %d frames "
            "(%d refreshes); skipped by the server: %d; the screen as a key left it, in a "
            "replaced frame's place: %d; presented again over a replaced frame shown after its "
            "replacement: %d; shown by the server after the program had failed and painted "
            "them: %d\n",
            frames.Logged, frames.Without_Refresh, frames.Stamp_Equal, at_refresh,
            Signed(frames.Worst_Stamp_Ms, 3).c_str(), at_refresh - frames.Matched,
            frames.Before_Due, frames.Missed, frames.Missed_Refreshes, bench.X().Skipped(),
            frames.Replacing, frames.Again, frames.Late);
    // Built outside the check for a log because the closing note uses it too.
    std::string modes;
    for (const auto& [mode, count] : frames.Modes)
        modes += (modes.empty() ? "" : ", ") + mode + " " + std::to_string(count);
    if (logged)
        std::printf(
            "completion modes (frame log; a server that flips shows the pixmap itself, \"none\" "
            "is the fallback): %s\n",
            modes.c_str());
    if (logged)
        std::printf(
            "frames due before a trial's key, shown after it: %d (at most %s ms after "
            "the key)\n",
            late.Count, Plain(late.Latest_Ms).c_str());
    else
        std::printf(
            "frames: the program wrote no frame log; stamps against refreshes, due "
            "moments and missed refreshes not checked\n");
    if (logged)
        std::printf("each trial's trial-type marker code - its onset (ms): %s\n",
                    Summary_Text(marker_offsets).c_str());
    // Each answer's marker code 0 against the key's server time; the keys of late answers and
    // of an iconify run, kept for their own lines.
    std::vector<double> key_server_ms;
    std::vector<Late_Answer> late_answers;
    for (const auto& block : runs)
        for (const Trial_Run& run : block) {
            // In most designs of a trial the first key may also be the answering one; comparing
            // the two moments keeps that single press from entering the list twice.
            if (run.First_Key_Ms != run.Response_Ms)
                if (const auto t = bench.X().Server_Time_Of(run.First_Key_Ms))
                    key_server_ms.push_back(*t);
            if (run.Key_Stamp_Ms) key_server_ms.push_back(*run.Key_Stamp_Ms);
            // Trials with Wrong_First set stay out of the late-key figures, though their keys
            // count for the markers. An answer without a server time is still handed on, with its
            // time empty.
            if (!run.Wrong_First) late_answers.push_back({run.Onset_Ms, run.Key_Stamp_Ms});
        }
    // The loop adds keys trial by trial; Key_Markers gets them in order of time.
    std::sort(key_server_ms.begin(), key_server_ms.end());
    // Parsed once and shared by the sections below, so that they all judge the same frames.
    const std::vector<Logged_Frame> logged_frames = Read_Frame_Log(log);
    std::string key_marker_note;
    if (logged) {
        // before_frame is a part of delays, not a second group: a key shortly before a frame's due
        // moment is in both.
        std::vector<double> delays, before_frame;
        int without = 0;
        for (const Key_Marker& k :
             Key_Markers(key_server_ms, Read_Marker_Log(log), logged_frames, Key_Before_Frame_Ms)) {
            // A key with no marker found has no delay to average. It is counted apart, and the
            // total printed beside it is that of all keys, so missing markers cannot improve the
            // figures unseen.
            if (!k.Delay_Ms) {
                ++without;
                continue;
            }
            delays.push_back(*k.Delay_Ms);
            if (k.Before_Frame) before_frame.push_back(*k.Delay_Ms);
        }
        std::printf(
            "each answer's marker code 0 - the key's server time (whole ms) (ms): %s;  within "
            "5 ms %s;  no 0 found for %d of %zu keys\n  the keys %.0f ms or less before a "
            "frame's due moment: %s;  within 5 ms %s\n",
            Summary_Text(Summarise(delays)).c_str(), Percent(Share_Within(delays, 0, 5)).c_str(),
            without, key_server_ms.size(), Key_Before_Frame_Ms,
            Summary_Text(Summarise(before_frame)).c_str(),
            Percent(Share_Within(before_frame, 0, 5)).c_str());
        // With no delays there is no summary, and the note then says nothing of the markers rather
        // than giving zeros.
        if (const auto d = Summarise(delays))
            key_marker_note = " | key's 0 - its time: median " + Plain(d->Median) + " max " +
                              Plain(d->Max) + ", " + Percent(Share_Within(delays, 0, 5)) +
                              " within 5 ms";
    }
    // Every trial's onset against its moment, each too-slow message's refresh from its trial's,
    // replaced frames shown after their replacement, and the instructions without the refresh.
    std::string frames_note;
    // Everything in this block is read from the frame log. Without one, frames_note stays empty
    // and the closing note simply lacks these figures.
    if (logged) {
        // Lateness is judged in two ways: by more than one refresh after the due moment, and by
        // the grid, which asks whether an earlier refresh could have been used. An onset 10 ms
        // after its moment is within one refresh of 16.7 ms, yet may still have missed a refresh 2
        // ms after that moment.
        const Onset_Lateness onsets = Figure_Onset_Lateness(runs, logged_frames, refresh_ms, grid);
        std::printf(
            "trial onsets more than one refresh after their moment (the frame log's due moment): "
            "%d of %d;  the latest %s ms after its moment;  at a later refresh than the first at "
            "or after their moment (the refresh grid): %d\n",
            onsets.Over_A_Refresh, onsets.Trials, Signed(onsets.Worst_Ms).c_str(),
            onsets.Later_Refresh);
        const Too_Slow_Refreshes counts =
            Count_Too_Slow_Refreshes(runs, logged_frames, o.Too_Slow_Ms);
        // The map goes from a number of refreshes to how many messages took that many. With 2 at
        // 119 and 38 at 120 the text is "119 refreshes: 2, 120 refreshes: 38 (of 40)"; an empty
        // map gives "none (of 0)".
        const auto counted = [](const std::map<std::int64_t, int>& by_count) {
            std::string text;
            int all = 0;
            for (const auto& [refreshes, n] : by_count) {
                text += (text.empty() ? "" : ", ") + std::to_string(refreshes) +
                        " refreshes: " + std::to_string(n);
                all += n;
            }
            return (text.empty() ? std::string("none") : text) + " (of " + std::to_string(all) +
                   ")";
        };
        // The same call as in the too-slow line further up, so both places judge the messages by
        // one number.
        const std::int64_t expected =
            Refreshes_After_Onset(o.Too_Slow_Ms * 1000LL, refresh_ms * 1000);
        // The short form for the note, the messages at the expected refresh over all of them:
        // 38/40 in the case above, and 0/0 if no message was shown.
        const auto at_expected = [&](const std::map<std::int64_t, int>& by_count) {
            const auto n = by_count.find(expected);
            int all = 0;
            for (const auto& entry : by_count) all += entry.second;
            return std::to_string(n == by_count.end() ? 0 : n->second) + "/" + std::to_string(all);
        };
        std::printf(
            "too-slow messages shown, by the refreshes from their trial's onset to theirs (set "
            "%d ms: %lld): %s;  of them in a block's first trial: %s\n",
            o.Too_Slow_Ms, static_cast<long long>(expected), counted(counts.All).c_str(),
            counted(counts.First_Trials).c_str());
        // Looks for an older frame that reached the screen after the one meant to take its place,
        // and so would have covered newer content.
        const Replaced_Shown_Late replaced = Find_Replaced_Shown_Late(logged_frames);
        std::printf(
            "replaced frames shown at a later refresh than their replacement: %d of %d "
            "replacements shown (at most %d refreshes later)\n",
            replaced.Shown_Later, replaced.Replacements, replaced.Most_Refreshes_Later);
        std::map<std::string, int> marks;
        // Only the first unknown word of a frame is counted, so the counts add up to the number of
        // such frames and not to the number of words.
        for (const Logged_Frame& l : logged_frames)
            if (!l.Other_Marks.empty()) ++marks[l.Other_Marks.front()];
        // Printed only if there are such words. A line here means that the frame log has marks the
        // figures above took no account of.
        if (!marks.empty()) {
            std::string text;
            for (const auto& [word, n] : marks)
                text += (text.empty() ? "" : ", ") + word + " " + std::to_string(n);
            std::printf("frames the log marks with words the bench does not know: %s\n",
                        text.c_str());
        }
        // The blocks' instructions have no trial of their own, so they are found by the moments at
        // which the bench saw them end.
        const Instruction_Frames instructions =
            Figure_Instruction_Frames(bench.Instructions_Ended(), logged_frames, grid);
        std::string instruction_onsets;
        for (const double ms : instructions.After_Moment_Ms)
            instruction_onsets += (instruction_onsets.empty() ? "" : ", ") + Signed(ms);
        std::printf(
            "blocks' instructions stamped without the display's refresh: %d of %d;  the "
            "program's lines \"%s\": %d;  their onsets after their moment (ms): %s;  at a later "
            "refresh than the first at or after their moment (the refresh grid): %d\n",
            instructions.Without_Refresh, instructions.Blocks, Stamped_Without_Refresh,
            Lines_Containing(Read_File(work + "/kolt.log"), Stamped_Without_Refresh),
            instruction_onsets.c_str(), instructions.Later_Refresh);
        // Repeats the main counts of this block in short. The numbers come from the same variables
        // as the printed lines, so the two cannot differ.
        frames_note =
            " | onsets over a refresh late " + std::to_string(onsets.Over_A_Refresh) + "/" +
            std::to_string(onsets.Trials) + " (latest " + Signed(onsets.Worst_Ms) +
            " ms), at a later refresh " + std::to_string(onsets.Later_Refresh) + " | too-slow at " +
            std::to_string(expected) + " refreshes " + at_expected(counts.All) + ", first trials " +
            at_expected(counts.First_Trials) + " | replaced shown later " +
            std::to_string(replaced.Shown_Later) + "/" + std::to_string(replaced.Replacements) +
            " | instructions without refresh " + std::to_string(instructions.Without_Refresh) +
            "/" + std::to_string(instructions.Blocks) + ", at a later refresh " +
            std::to_string(instructions.Later_Refresh);
    }
    std::string late_note;
    // Judges answers given close to the too-slow moment by the key's server time. Whether a
    // message was shown is read from the frame log, so without a log the counts say nothing about
    // the program, and the printed line says so.
    if (o.Late_Keys) {
        const Late_Key_Figures answers = Figure_Late_Keys(
            late_answers, logged_frames, o.Too_Slow_Ms, Late_From_Ms, Late_To_Ms, Late_Early_Ms);
        std::printf(
            "late keys: %d trials answered %.0f to %.0f ms after the onset (the key's server "
            "time); the too-slow message (set %d ms) shown in %d of them, %d of those for a key "
            "%.0f ms or more before its moment (at most %s ms before), %d for a key %.0f ms or "
            "more before the message came (at most %s ms before)%s\n",
            answers.Trials, Late_From_Ms, Late_To_Ms, o.Too_Slow_Ms, answers.Too_Slow_Shown,
            answers.Shown_Early, Late_Early_Ms, Plain(answers.Worst_Early_Ms).c_str(),
            answers.Shown_Before_Completion, Late_Early_Ms,
            Plain(answers.Worst_Before_Completion_Ms).c_str(),
            logged ? "" : " (no frame log: no message seen)");
        // Gives the shown messages over the trials answered in the late range, then the two ways
        // of being early: before the message's own moment and before it reached the screen.
        late_note = " | late keys: too-slow shown " + std::to_string(answers.Too_Slow_Shown) + "/" +
                    std::to_string(answers.Trials) + ", " + std::to_string(answers.Shown_Early) +
                    " for keys >= 3 ms early (worst " + Plain(answers.Worst_Early_Ms) + " ms), " +
                    std::to_string(answers.Shown_Before_Completion) +
                    " >= 3 ms before it came (worst " + Plain(answers.Worst_Before_Completion_Ms) +
                    " ms)";
    }
    if (o.Shift_Left) {
        // Counts trials with a Left press; has_value() gives 0 or 1 to add.
        int with = 0;
        for (const auto& block : runs)
            for (const Trial_Run& run : block) with += run.Left_Ms.has_value();
        std::printf(
            "Shift and Left before the answer: in %d trials (pressed %.0f %% and %.0f %% of the "
            "way from the onset to the answer)\n",
            with, 100 * Shift_Before_Share, 100 * Left_Before_Share);
    }
    std::string requests_note;
    // Prints the figures for one kind of window request and adds its part to requests_note, which
    // it reaches by reference. The calls below therefore also set the order in the note. A kind
    // that was never sent still gets its line, with zeros.
    const auto report_requests = [&](Bench::Request_Kind kind, const char* what,
                                     const char* short_name) {
        std::vector<Iconify_Episode> episodes;
        std::string each;
        const auto& requests = bench.Window_Requests_Sent();
        // Walks through requests of all kinds by index and skips the others inside the loop,
        // because the request that ends an episode may be of another kind.
        for (std::size_t k = 0; k < requests.size(); ++k) {
            const Bench::Window_Request& request = requests[k];
            if (request.Kind != kind) continue;
            // Requests go out in their order: the next one, of either kind, ends this one's.
            const double next_sent_ms = k + 1 < requests.size()
                                            ? requests[k + 1].Sent_Ms
                                            : std::numeric_limits<double>::infinity();
            // Only changes of the window this request was made on; another window's mapping would
            // look like a return.
            std::vector<Map_Seen> on_window;
            for (const X_Driver::Map_Change& change : bench.X().Map_Changes())
                if (change.On == request.On)
                    on_window.push_back({change.Mapped, change.Received_Ms});
            const Iconify_Episode e = Episode_Of(request.Sent_Ms, request.Undone_By_Bench_Ms,
                                                 on_window, next_sent_ms, Desktop_Undone_Within_Ms);
            // True if the bench had to undo the request and the window was not viewable before
            // that. For a request at 1000 that the bench undid at 4000, a window back at 1200 was
            // the program's doing, but one back at 4010, or never, was not.
            const bool by_bench =
                e.Undone_By_Bench_Ms &&
                (!e.Viewable_Again_Ms || *e.Viewable_Again_Ms >= *e.Undone_By_Bench_Ms);
            // The order of the cases matters. A window that was never hidden has nothing to come
            // back from, and one the bench brought back must not show a time as if the program had
            // done it. Otherwise the text is the time from request to viewable: 200.0 in the case
            // above.
            each += (each.empty() ? "" : ", ") +
                    (!e.Hidden_Ms          ? std::string("not hidden")
                     : by_bench            ? std::string("not undone")
                     : e.Viewable_Again_Ms ? Plain(*e.Viewable_Again_Ms - e.Requested_Ms, 1)
                                           : std::string("never back"));
            episodes.push_back(e);
        }
        // Takes the episodes together with the frames, to find frames stamped without a report and
        // onsets that fell while the window could not be seen.
        const Iconify_Figures icons = Figure_Iconify(episodes, logged_frames);
        std::printf(
            "%s (openbox): %d sent, %d hid the window, %d of those viewable again by the "
            "program, %d not undone until the bench undid them after %.0f ms; request to "
            "viewable again (ms): %s\n  each (ms): %s\n  frames without the display's report: "
            "%d;  onsets stamped while the window was hidden: %d\n",
            what, icons.Requests, icons.Hidden, icons.Back, icons.Undone_By_Bench,
            Desktop_Undone_Within_Ms, Summary_Text(icons.Hidden_For_Ms).c_str(), each.c_str(),
            icons.Fallback_Frames, icons.Onsets_While_Hidden);
        // The longest hiding and the count of requests not undone appear only when there are any,
        // so a good run keeps its note short.
        requests_note +=
            std::string(" | ") + short_name + ": " + std::to_string(icons.Hidden) + "/" +
            std::to_string(icons.Requests) + " hid, " + std::to_string(icons.Back) + " back" +
            (icons.Hidden_For_Ms ? ", at most " + Plain(icons.Hidden_For_Ms->Max, 0) + " ms"
                                 : std::string()) +
            (icons.Undone_By_Bench > 0
                 ? ", " + std::to_string(icons.Undone_By_Bench) + " not undone"
                 : std::string()) +
            ", fallback frames " + std::to_string(icons.Fallback_Frames) +
            ", onsets while hidden " + std::to_string(icons.Onsets_While_Hidden);
    };
    if (o.Iconify) report_requests(Bench::Request_Kind::Iconify, "iconify requests", "iconify");
    // Both kinds are reported separately, since leaving a desktop and being moved off it are
    // different requests.
    if (o.Desktops) {
        report_requests(Bench::Request_Kind::Switch_Desktop, "desktop switches",
                        "desktop switches");
        report_requests(Bench::Request_Kind::Move_To_Desktop, "moves to another desktop",
                        "moves to another desktop");
    }
    std::string restack_note;
    if (o.Restack) {
        struct Kind_Name {
            Bench::Request_Kind Kind;
            const char* Name;
        };
        // Each kind of request gets a line of its own, so that an onset made late by one kind is
        // not hidden among the others.
        for (const Kind_Name k :
             {Kind_Name{Bench::Request_Kind::Raise, "raises"},
              {Bench::Request_Kind::Move_Resize, "moves and sizes in place"},
              {Bench::Request_Kind::Configure_Notify, "synthetic ConfigureNotify"},
              {Bench::Request_Kind::Cover_Corner, "corner covered or bared"}}) {
            std::vector<double> sent;
            // ConfigureNotify events are sorted into three exclusive groups: synthetic ones, those
            // on the window the request was made on, and the rest.
            int frame = 0, window = 0, synthetic = 0;
            for (const Bench::Window_Request& request : bench.Window_Requests_Sent()) {
                if (request.Kind != k.Kind) continue;
                sent.push_back(request.Sent_Ms);
                // Each request looks through all events from its sending up to, but not including,
                // 100 ms later. For one sent at 5000, an event at 5099.9 counts and one at 5100
                // does not. Two requests of a kind less than 100 ms apart may both count the same
                // event.
                for (const X_Driver::Configure_Seen& c : bench.X().Configures()) {
                    if (c.Received_Ms < request.Sent_Ms ||
                        c.Received_Ms >= request.Sent_Ms + Configure_Within_Ms)
                        continue;
                    // Asked first, so a synthetic event goes into its own count whichever window
                    // it names.
                    if (c.Synthetic)
                        ++synthetic;
                    else
                        ++(c.On == request.On ? frame : window);
                }
            }
            // Uses the same lateness figures as for the whole run, but on the onsets near these
            // requests only. Comparing the two shows whether the requests cost refreshes.
            const Onset_Lateness near = Figure_Onset_Lateness(
                Onsets_Near(sent, runs, Onset_Before_Request_Ms, Onset_After_Request_Ms),
                logged_frames, refresh_ms, grid);
            std::printf(
                "restack, %s (openbox): %zu sent;  ConfigureNotify within %.0f ms: %d of the "
                "frame, %d of the window, %d synthetic;  the onsets they were near: %d, at a "
                "later refresh than the first at or after their moment %d, more than a refresh "
                "after it %d, the latest %s ms after it\n",
                k.Name, sent.size(), Configure_Within_Ms, frame, window, synthetic, near.Trials,
                near.Later_Refresh, near.Over_A_Refresh, Signed(near.Worst_Ms).c_str());
            restack_note += std::string(" | ") + k.Name + " " + std::to_string(sent.size()) +
                            ": onsets at a later refresh " + std::to_string(near.Later_Refresh) +
                            "/" + std::to_string(near.Trials);
        }
    }
    std::string held_note;
    if (o.Hold_Reports_Ms > 0) {
        const std::vector<Held_Report> held =
            Read_Held_Reports(Read_File(work + "/held_reports.log"));
        // Matches the held reports with the trials, so that reports held for frames other than
        // onsets are counted apart, and checks the recorded latencies against each trial's first
        // key.
        const Held_Report_Figures h = Figure_Held_Reports(runs, rows, held, Held_Latency_Within_Ms);
        std::vector<double> held_for;
        // The time from the event's arrival at the proxy to its release. It can exceed the set
        // hold: an event due after 150 ms still waits for the proxy's next round and for the end
        // of a message under way, giving perhaps 150.2.
        for (const Held_Report& r : held) held_for.push_back(r.Released_Ms - r.Received_Ms);
        // Unlike late_answers above, this list takes every trial and goes by its first key, since
        // a key pressed while the report is held may not be the one that ends the trial.
        std::vector<Late_Answer> first_keys;
        for (const auto& block : runs)
            for (const Trial_Run& run : block)
                first_keys.push_back({run.Onset_Ms, run.First_Key_Stamp_Ms});
        // The range runs from 0 to the too-slow delay itself, so it covers first keys that came
        // before the message was due; a message shown for one of them came although a key was in
        // time.
        const Late_Key_Figures slow = Figure_Late_Keys(first_keys, logged_frames, o.Too_Slow_Ms, 0,
                                                       o.Too_Slow_Ms, Late_Early_Ms);
        std::printf(
            "held reports (the program on the proxy's display %s, each trial onset's "
            "CompleteNotify held %d ms): %zu held, %d of them trials' onsets (of %d trials), %d "
            "of no trial's;  held for (ms): %s\n",
            bench.Program_Display().c_str(), o.Hold_Reports_Ms, held.size(), h.Onsets_Held,
            h.Trials, h.Held_Not_Onsets, Summary_Text(Summarise(held_for)).c_str());
        // The trials ended on their first right key are those left after taking away the ones that
        // needed a second, so these two always add up to the trials.
        std::printf(
            "answers inside the hold (%.0f to %.0f ms after the screen's showing): %d of %d "
            "trials ended on their first right key, %d needed it again;  rows whose accuracy is "
            "not the first key's: %d;  recorded latency - (the first key's server time - the "
            "screen's first showing): within %.0f ms %d of %d, worst %s ms;  too-slow messages "
            "shown for a first key before their moment: %d of %d, %d of them for a key %.0f ms "
            "or more before it%s\n",
            Held_From_Ms, Held_To_Ms, h.Trials - h.Second_Key, h.Trials, h.Second_Key,
            h.Accuracy_Not_First_Key, Held_Latency_Within_Ms, h.Within, h.Timed,
            Signed(h.Worst_Ms).c_str(), slow.Too_Slow_Shown, slow.Trials, slow.Shown_Early,
            Late_Early_Ms, logged ? "" : " (no frame log: no message seen)");
        held_note = " | held " + std::to_string(o.Hold_Reports_Ms) + " ms: onsets held " +
                    std::to_string(h.Onsets_Held) + "/" + std::to_string(h.Trials) +
                    ", second keys " + std::to_string(h.Second_Key) +
                    ", accuracy not the first key's " + std::to_string(h.Accuracy_Not_First_Key) +
                    ", latency by the first key within " + Plain(Held_Latency_Within_Ms, 0) +
                    " ms " + std::to_string(h.Within) + "/" + std::to_string(h.Timed) + " (worst " +
                    Signed(h.Worst_Ms) + " ms), too-slow shown " +
                    std::to_string(slow.Too_Slow_Shown);
    }
    // Each block's feedback from its last key, by the key's server time where the bench saw it
    // delivered.
    std::vector<Feedback_Seen> feedbacks = bench.Feedbacks();
    for (Feedback_Seen& seen : feedbacks)
        seen.Last_Key_Ms = bench.X().Server_Time_Of(seen.Last_Key_Ms).value_or(seen.Last_Key_Ms);
    const Feedback_Figures fb = Figure_Feedbacks(feedbacks, Read_Marker_Log(log), Interval_Ms);
    std::printf(
        "the feedback's first showing - the block's last key (ms): %s;  sooner than %.0f ms: %d "
        "of %zu;  its marker code 0 - the last key (ms): %s;  sooner than %.0f ms: %d, before the "
        "showing: %d, none found: %d%s\n",
        Summary_Text(fb.Shown_After_Key).c_str(), Interval_Ms, fb.Shown_Sooner, feedbacks.size(),
        Summary_Text(fb.Zero_After_Key).c_str(), Interval_Ms, fb.Zero_Sooner, fb.Zero_Before_Shown,
        fb.Without_Zero, logged ? "" : " (no frame log: no codes read)");
    std::string feedback_note;
    // The marker's part continues the text begun here. Blocks whose feedback was not seen shape
    // neither range, and with none seen at all the part is left out.
    if (fb.Shown_After_Key)
        feedback_note = " | feedback - last key " + Plain(fb.Shown_After_Key->Min) + " to " +
                        Plain(fb.Shown_After_Key->Max);
    if (fb.Zero_After_Key)
        feedback_note += ", its 0 " + Plain(fb.Zero_After_Key->Min) + " to " +
                         Plain(fb.Zero_After_Key->Max) + " (before the showing " +
                         std::to_string(fb.Zero_Before_Shown) + ")";
    // A latency of 0 is counted on its own, as one such row would hardly show in a mean over many
    // trials.
    std::printf("latency 0 in the data file: %d of %d rows\n", f.Latency_Zero, f.Trials);
    std::printf("wrong first keys: %d planned, %d not planned; rows whose accuracy disagrees: %d\n",
                f.Planned_Wrong, f.Unplanned_Wrong, f.Disagreements);
    std::printf("the bench's own X round trip: median %s ms\n",
                Plain(bench.Round_Trip(), 3).c_str());

    // Stray keys: the too-slow message in every trial that no key answered before it could
    // come (its moment and two refreshes), and the codes 0 that no key sent explains.
    std::string stray_note;
    if (o.Stray_Keys) {
        std::vector<double> every, with_shift, with_repeats;
        int due = 0, unseen = 0, shifts = 0;
        for (const auto& block : runs)
            for (const Trial_Run& run : block) {
                // A Shift followed by Left belongs to the Shift-and-Left trials, so only a Shift
                // by itself counts as a stray key here.
                shifts += run.Shift_Ms && !run.Left_Ms;
                // Leaves out trials whose first key came before the message was sure to have had
                // its chance. At 2000 ms and 16.667 ms a refresh the limit is 2033.3 ms after the
                // onset: a key at 2010 may or may not have forestalled the message, so its trial
                // proves nothing.
                if (run.First_Key_Ms - run.Onset_Ms <= o.Too_Slow_Ms + 2 * refresh_ms) continue;
                ++due;
                // The message was due and no key was in its way, so its absence is a finding: it
                // counts as unseen and adds no time to the lists.
                if (!run.Too_Slow_Ms) {
                    ++unseen;
                    continue;
                }
                const double t = *run.Too_Slow_Ms - run.Onset_Ms;
                every.push_back(t);
                // This list and the next are parts of every, and a trial with both a Shift and a
                // repeating key is in each of them.
                if (run.Shift_Ms && !run.Left_Ms) with_shift.push_back(t);
                if (run.Held_Key_Repeating) with_repeats.push_back(t);
            }
        // One moment per block, the last answer plus the interval, when the feedback is due. The
        // feedback has a marker code 0 of its own, which no key press explains. Empty blocks have
        // no last trial to take it from.
        std::vector<double> block_ends;
        for (const auto& block : runs)
            if (!block.empty()) block_ends.push_back(block.back().Response_Ms + Interval_Ms);
        const auto zeros =
            Zeros_Without_A_Press(Read_Marker_Log(log), bench.X().Presses_Sent(), block_ends, 5);
        std::printf(
            "stray keys: key repeat %s; Shift 400 ms into %d trials, the answer 'd' held %.0f ms "
            "in %d; key repeats the server sent to the program's windows: %d\n",
            bench.Key_Repeat().c_str(), shifts, Hold_Ms, bench.Holds(), bench.X().Repeats_Seen());
        std::printf(
            "too-slow message (ms from the onset, set %d) in the %d trials no key answered "
            "first: %s;  not seen in %d\n  of them with a Shift: %s\n  of them while a held key "
            "repeated: %s\n",
            o.Too_Slow_Ms, due, Summary_Text(Summarise(every), 3).c_str(), unseen,
            Summary_Text(Summarise(with_shift), 3).c_str(),
            Summary_Text(Summarise(with_repeats), 3).c_str());
        // A repeat of a held key comes 660 ms after its press, then every 40 ms: a 0 written
        // that far from any key sent is one taken as a press; one a few ms late is a key
        // handled late.
        const auto far = std::count_if(zeros.begin(), zeros.end(), [](const Unexplained_Zero& z) {
            // A zero with no press before it has no distance to compare. It stays in the total but
            // is not among those more than 30 ms after a press.
            return z.After_Press_Ms && *z.After_Press_Ms > 30;
        });
        std::printf(
            "marker codes 0 with no key or click sent within 5 ms before them: %zu, of them "
            "more than 30 ms after one: %ld",
            zeros.size(), static_cast<long>(far));
        // The opening bracket comes with the first entry and the closing one only if there were
        // entries, so an empty list leaves just the end of the line.
        for (std::size_t i = 0; i < zeros.size(); ++i)
            std::printf(
                "%s%s", i == 0 ? " (ms after the last press sent: " : ", ",
                zeros[i].After_Press_Ms ? Plain(*zeros[i].After_Press_Ms).c_str() : "none before");
        std::printf("%s\n", zeros.empty() ? "" : ")");
        // The smallest and largest time exist only if some message was seen; min_element on an
        // empty list would give nothing to read. The share is of the trials in which the message
        // was due.
        stray_note =
            " | stray keys: too-slow " +
            (every.empty() ? std::string("none")
                           : Plain(*std::min_element(every.begin(), every.end())) + " to " +
                                 Plain(*std::max_element(every.begin(), every.end()))) +
            " ms in " + std::to_string(every.size()) + "/" + std::to_string(due) +
            ", zeros not within 5 ms of a press " + std::to_string(zeros.size()) +
            " (over 30 ms: " + std::to_string(far) + ")";
    }

    // One line with the figures a run is judged by.
    std::string note = screen + ", " + (o.Weston ? "weston, " : "") +
                       (o.Load ? "loaded" : "quiet") + ", load " + Plain(load_at_start, 1) +
                       " to " + Plain(load_at_end, 1) + ", " + (by_refresh ? "Present" : "damage") +
                       " | latency error";
    if (f.Error)
        note += " |mean| " + Plain(std::abs(f.Error->Mean)) + " SD " + Plain(f.Error->SD) +
                " worst " + Signed(f.Error->Worst()) + ", " + Percent(f.Error_Within_3_Ms) +
                " within 3 ms";
    note += " | key to onset " + Percent(f.Key_To_Onset_In_Window) + " within " +
            Plain(Interval_Ms - 1, 0) + " to " + Plain(Interval_Ms + 1 + refresh_ms, 1) + " ms";
    // Without a frame log the stamps cannot be checked, so the note gives the sooner-than-due
    // counts from the trials' own times instead, onsets and too-slow messages together.
    if (logged)
        note += " | stamp = refresh " + std::to_string(frames.Stamp_Equal) + "/" +
                std::to_string(at_refresh) + " | before due " + std::to_string(frames.Before_Due) +
                " | missed " + std::to_string(frames.Missed) + " | modes " + modes;
    else
        note += " | no frame log, onsets sooner than due " +
                std::to_string(f.Onsets_Before_Interval + f.Too_Slow_Before_Delay);
    if (marker_offsets)
        note += " | marker - onset " + Signed(marker_offsets->Min) + " to " +
                Signed(marker_offsets->Max) + " ms";
    if (f.Key_Stamp_Delay)
        note += " | key's server time - sent: max " + Signed(f.Key_Stamp_Delay->Max) + " ms";
    if (f.Error_Against_Stamp)
        note += ", recorded - latency by it: SD " + Plain(f.Error_Against_Stamp->SD) + ", " +
                Percent(f.Error_Against_Stamp_Within_1_Ms) + " within 1 ms";
    // These counts stand in every note, so that a run without such latencies shows its 0;
    // stops_note is empty unless the server was stopped.
    note += " | later than first showing " + std::to_string(first.Counted_Later) + "/" +
            std::to_string(first.Trials) + " (worst " + Signed(first.Worst_Ms) +
            " ms) | stamped-late lines " + std::to_string(stamped_late_lines) + stops_note;
    // The parts of sections that did not run are empty texts and add nothing. Each brings its own
    // leading separator, so they can be joined as they are.
    note += " | latency 0: " + std::to_string(f.Latency_Zero) + key_marker_note + stray_note +
            frames_note + late_note + requests_note + restack_note + held_note + feedback_note;
    std::printf("note: %s\n", note.c_str());
    // Becomes nonzero only through rows whose accuracy does not match the keys. The timing figures
    // are left to whoever reads the report, as no limit is applied to them here.
    return f.Disagreements == 0 ? 0 : 1;
}

}  // namespace kolt::timing_bench
