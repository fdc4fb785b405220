// What the timing bench reads back and works out: the trial rows of the program's data file,
// the program's frame log, the display's refreshes, and the figures of a run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kolt::timing_bench {

// One trial row of a block's data section, as the program wrote it.
struct Trial_Row {
    int Trial_Number = 0;
    std::string Sample;
    std::string Target;
    int Latency_Ms = 0;
    bool Correct = false;
};

// The trial rows of each block in the order the blocks were written: a block begins where
// the trial numbers start again at 1.
std::vector<std::vector<Trial_Row>> Read_Trial_Rows(const std::string& data_file_text);

struct Summary {
    int N = 0;
    double Mean = 0;
    double SD = 0;  // the sample SD (n - 1); 0 for fewer than two values
    double Median = 0;
    double Min = 0;
    double Max = 0;
    // The value farthest from 0, with its sign.
    double Worst() const { return -Min > Max ? Min : Max; }
};

// Nothing for an empty set.
std::optional<Summary> Summarise(std::vector<double> values);

// The share (0 to 1) of values from `low` to `high`, both included; 0 for an empty set.
double Share_Within(const std::vector<double>& values, double low, double high);

// A frame the program says it presented (a line of its frame log): when it was due, the onset
// it stamped, and the refresh it came at (0 where it presented without the display's report).
struct Logged_Frame {
    std::int64_t Due_Us = 0;
    std::int64_t Onset_Us = 0;
    std::uint64_t Msc = 0;
    bool At_Refresh = false;  // "present"; "fallback" when false
    // How the server completed it: "copy", "flip", "skip" (never shown), "none" (the
    // fallback); empty in a log that does not say.
    std::string Mode;
    // A frame timed from an onset: due the onset's refresh and this many refreshes on.
    std::optional<std::pair<std::uint64_t, std::int64_t>> Counted;
    // The screen as a key left it, put in the place of a frame the key made wrong: no timed
    // frame, and it may come before the replaced frame's moment.
    bool Replacing = false;
    // The screen as it stands presented once more, over a replaced frame the server showed
    // after its replacement: no timed frame either.
    bool Again = false;
    // A frame the program failed and painted (a fallback line before it) that the server showed
    // after all, at the refresh logged: no timed frame.
    bool Late = false;
    // Words after those the bench knows, in their order: a mark of a newer program, kept so
    // that its line still counts.
    std::vector<std::string> Other_Marks = {};
};

// Lines "due_us onset_us msc path [mode [after onset_msc refreshes] [replacing] [again] [late]
// [word...]]"; a line that does not read so is left out.
std::vector<Logged_Frame> Read_Frame_Log(const std::string& text);

// A code the program wrote to its marker port: a line "marker code written_us" of its frame log.
struct Logged_Marker {
    unsigned Code = 0;
    std::int64_t Written_Us = 0;
};
std::vector<Logged_Marker> Read_Marker_Log(const std::string& text);

// A frame the display server reported shown: the refresh's count and time (microseconds on
// the monotonic clock).
struct Refresh_Report {
    std::uint64_t Msc = 0;
    std::int64_t Ust_Us = 0;
};

// The display's refreshes as a line along the reported ones: refresh m at Phase + m * Period,
// the period the median slope, the phase the lowest reports' (a refresh comes no earlier than the
// server can report it: Xvfb's millisecond timer fires up to 2 ms before the time its count names,
// most reports a millisecond or more after the earliest). Reports late (a server held up) lie
// above it and do not move it.
struct Refresh_Grid {
    double Period_Us = 0;
    double Phase_Us = 0;
    double At(std::uint64_t msc) const { return Phase_Us + static_cast<double>(msc) * Period_Us; }
};

// Nothing from fewer than two refreshes.
std::optional<Refresh_Grid> Fit_Refresh_Grid(const std::vector<Refresh_Report>& reports);

// How the program's frames came, set against what the server reported for each.
struct Frame_Check {
    int Logged = 0;
    std::map<std::string, int> Modes;  // frames by their completion mode
    int Without_Refresh = 0;           // presented without the display's report (the fallback)
    int Matched = 0;                   // paired with a refresh the server reported on its window
    int Stamp_Equal = 0;               // of those, the stamp within 0.1 ms of the reported refresh
    double Worst_Stamp_Ms = 0;         // the largest stamp minus refresh, with its sign
    // On the screen (or stamped, without a refresh) before due; for a frame timed from an
    // onset, at fewer refreshes from it than it counted.
    int Before_Due = 0;
    int Missed = 0;            // came at a later refresh than the first at or after due
    int Missed_Refreshes = 0;  // the refreshes those frames came late by, added up
    int Replacing = 0;         // the screen as a key left it, in a replaced frame's place
    int Again = 0;             // the screen presented again over a replaced frame shown late
    int Late = 0;              // frames failed and painted that the server showed after all
};

// The lowest report that this many others lie within this much above is a refresh's.
inline constexpr std::size_t Edge_Company = 2;
inline constexpr double Edge_Company_Us = 500;
// The edge drawn from a few hundred reports lies within about this much of the earliest a refresh
// comes: a frame counts as missed only where the refresh before the one it came at lay at least
// this much after its due moment on the edge.
inline constexpr double Grid_Tolerance_Us = 100;

// Frames are paired with reports by their refresh count. Without a grid no frame counts as
// missed.
Frame_Check Check_Frames(const std::vector<Logged_Frame>& frames,
                         const std::vector<Refresh_Report>& reports,
                         const std::optional<Refresh_Grid>& grid);

// One trial as the bench ran it, in milliseconds on the monotonic clock.
struct Trial_Run {
    double Onset_Ms = 0;                 // when the trial came on the screen (see below)
    std::optional<double> Refresh_Ms;    // the refresh the server reported for its frame
    std::optional<std::uint64_t> Msc;    // and that refresh's count
    std::optional<double> Damage_Ms;     // the first report of its drawing in the stimulus area
    double Response_Ms = 0;              // the key that ended it, as handed to the server
    std::optional<double> Key_Stamp_Ms;  // and the time the server gave that key (whole ms)
    std::optional<double> Too_Slow_Ms;   // when the too-slow message came on the screen
    bool Wrong_First = false;            // a wrong key came first (planned or not)
    bool Unplanned_Wrong = false;        // the bench took the trial for another
    double First_Key_Ms = 0;             // the first key that answered it, right or wrong
    std::optional<double> Shift_Ms;      // a Shift pressed and released in it, from the onset
    std::optional<double> Left_Ms;       // and after it Left (--shift-left)
    bool Held_Key_Repeating = false;     // a key held since the trial before repeated in it
    bool Answer_After_Stop = false;      // its answer waited for the X server to run again
    // A right key sent again, the first not having ended the trial (--hold-reports).
    std::optional<double> Second_Key_Ms;
    std::optional<double> First_Key_Stamp_Ms;  // the server's time of the first key (whole ms)
};

// The moment a trial's screen was first shown, as the bench saw it: the refresh the server
// reported for its frame, or the first drawing of its stimulus, whichever came first. A program
// that put the frame on the window itself, its refresh not reported, drew it before any report.
double First_Shown_Ms(const Trial_Run& run);

// Each recorded latency against the key's server time (the middle of its millisecond) minus the
// screen's first showing: a latency short of it by more than `tolerance_ms` was counted from a
// later moment, an onset stamped after the screen was shown.
struct Latencies_From_First_Showing {
    int Trials = 0;         // those with the key's server time
    int Counted_Later = 0;  // of them, short by more than the tolerance
    double Worst_Ms = 0;    // the most any was short by (negative where every one was longer)
    int Drawn_Before_Refresh = 0;  // screens first shown by a drawing before their refresh
};
Latencies_From_First_Showing Figure_Latencies_From_First_Showing(
    const std::vector<std::vector<Trial_Run>>& runs,
    const std::vector<std::vector<Trial_Row>>& rows, double tolerance_ms);

struct Run_Figures {
    int Trials = 0;
    std::optional<Summary> Error;  // recorded minus true latency
    double Error_Within_3_Ms = 0;  // share of trials
    // The time the server gave the key (the middle of the millisecond it names) minus when it
    // was handed over: the part of the error that arises before the program sees the key.
    std::optional<Summary> Key_Stamp_Delay;
    // Recorded latency minus (that time minus the onset): the program's own part.
    std::optional<Summary> Error_Against_Stamp;
    double Error_Against_Stamp_Within_1_Ms = 0;
    std::optional<Summary> Key_To_Onset;  // the key that ended a trial to the next onset
    double Key_To_Onset_In_Window = 0;    // share from 399 ms to 401 ms plus one refresh
    int Onsets_Before_Interval = 0;       // next onsets less than the interval after the key
    std::optional<Summary> Too_Slow;      // onset to the too-slow message
    // Too-slow messages that came sooner than the delay's whole refreshes (the first refresh at
    // or after it, or a whole number within 1 % of a refresh).
    int Too_Slow_Before_Delay = 0;
    std::optional<Summary> Damage_Minus_Refresh;
    int Latency_Zero = 0;  // rows of the data file with a latency of 0
    int Planned_Wrong = 0;
    int Unplanned_Wrong = 0;
    int Disagreements = 0;  // rows whose accuracy is not what the bench pressed
};

// Pairs each block's trials with its rows (in order; the shorter decides) and works out the
// figures. The true latency runs from Onset_Ms to Response_Ms.
Run_Figures Figure_Run(const std::vector<std::vector<Trial_Run>>& runs,
                       const std::vector<std::vector<Trial_Row>>& rows, double interval_ms,
                       double too_slow_ms, double refresh_ms);

// For each trial, its trial-type code (any code but 0, 88 and 99) written nearest its onset,
// within 100 ms, minus the onset, in ms: how far from the stimulus recording equipment learns
// of it. Trials without such a code are left out.
std::optional<Summary> Onset_Marker_Offsets(const std::vector<Logged_Marker>& markers,
                                            const std::vector<std::vector<Trial_Run>>& runs);

// A block's feedback as the bench saw it: the block's last key (the key's server time, or when
// the bench sent it), and the feedback's first showing (the refresh of a frame that showed it,
// or its first drawing), none where the bench did not see it.
struct Feedback_Seen {
    double Last_Key_Ms = 0;
    std::optional<double> Shown_Ms;
};
// The feedbacks against their blocks' last keys, each with its marker code 0: the first 0
// written after the last key's 88 or 99.
struct Feedback_Figures {
    std::optional<Summary> Shown_After_Key;  // the showing - the last key
    int Shown_Sooner = 0;                    // of them, sooner than the interval
    std::optional<Summary> Zero_After_Key;   // the 0 - the last key
    int Zero_Sooner = 0;                     // of them, sooner than the interval
    int Zero_Before_Shown = 0;               // written before the showing
    int Without_Zero = 0;
};
Feedback_Figures Figure_Feedbacks(const std::vector<Feedback_Seen>& feedbacks,
                                  const std::vector<Logged_Marker>& markers, double interval_ms);

// The marker codes 0 that no key or click the bench sent explains: written more than
// `within_ms` after the latest press sent before them. A 0 that opens a trial's onset codes
// (a trial-type code follows it at once) is left out, and so is the 0 a block writes as its
// feedback is shown: within 50 ms after the moment its next trial would come (`block_ends_ms`,
// its last key and the interval), as the display reports the refresh that showed it, or up to
// 50 ms before it (a program that wrote it as the feedback's timer fired ahead of its frame). A
// repeat of a held key that the program took as a press writes such a 0.
struct Unexplained_Zero {
    std::int64_t Written_Us = 0;
    std::optional<double> After_Press_Ms;  // how long after the latest press sent before it
};
std::vector<Unexplained_Zero> Zeros_Without_A_Press(const std::vector<Logged_Marker>& markers,
                                                    const std::vector<double>& presses_ms,
                                                    const std::vector<double>& block_ends_ms,
                                                    double within_ms);

// Frames due within a trial, before the key that ended it, but shown only after that key: the
// trial's screen still showing once it was answered. Up to a refresh after the key is the
// wait for the refresh; more is a frame held up.
struct Frames_After_Key {
    int Count = 0;
    double Latest_Ms = 0;  // the most a frame came after the key
};
Frames_After_Key Shown_After_Key(const std::vector<Logged_Frame>& frames,
                                 const std::vector<std::vector<Trial_Run>>& runs);

// Answers that come close before the too-slow message's moment (--late-keys): a key that the
// program has in time must keep the message off the screen.
struct Late_Answer {
    double Onset_Ms = 0;
    std::optional<double> Key_Server_Ms;  // the answer's time from the server, whole ms
};
struct Late_Key_Figures {
    int Trials = 0;          // answered from `from_ms` to `to_ms` after the onset, by server time
    int Too_Slow_Shown = 0;  // of them, with the too-slow message shown all the same
    // Of those, the key came `early_ms` or more before the message's moment (counted from the
    // end of the key's millisecond), and the most it came before.
    int Shown_Early = 0;
    double Worst_Early_Ms = 0;
    // Of those shown, the key came `early_ms` or more before the message's completion (a
    // message the server showed late included), and the most it came before.
    int Shown_Before_Completion = 0;
    double Worst_Before_Completion_Ms = 0;
};
// A trial's too-slow message is the logged frame due its delay after the trial's onset (to a
// millisecond), shown unless the server skipped it; its moment is its due moment.
Late_Key_Figures Figure_Late_Keys(const std::vector<Late_Answer>& answers,
                                  const std::vector<Logged_Frame>& frames, double too_slow_ms,
                                  double from_ms, double to_ms, double early_ms);

// A key the program judges and its marker code 0: the first 0 that opens no onset (no
// trial-type code follows it), written at or after the key's server time, before the next
// key's and within a second. `Before_Frame`: a frame the program logged was due within
// `before_frame_ms` after the key (the keys just before a timed frame, which the frame's
// presenting may hold up).
struct Key_Marker {
    double Key_Server_Ms = 0;
    std::optional<double> Delay_Ms;  // the 0 written minus the key's server time
    bool Before_Frame = false;
};
// The keys' server times in order.
std::vector<Key_Marker> Key_Markers(const std::vector<double>& key_server_ms,
                                    const std::vector<Logged_Marker>& markers,
                                    const std::vector<Logged_Frame>& frames,
                                    double before_frame_ms);

// A request sent to the window manager for the program's window (--iconify, --desktops): when
// it was sent, and when the bench saw the window unmapped and mapped again. Where the program
// left the window hidden, the bench undoes the request itself after a while: a map from then
// on is the bench's doing.
struct Iconify_Episode {
    double Requested_Ms = 0;
    std::optional<double> Hidden_Ms;
    std::optional<double> Viewable_Again_Ms;
    std::optional<double> Undone_By_Bench_Ms = {};
};
struct Iconify_Figures {
    int Requests = 0;
    int Hidden = 0;                        // requests that hid the window
    int Back = 0;                          // of those, the window viewable again by the program
    int Undone_By_Bench = 0;               // of those hidden, left so until the bench undid it
    std::optional<Summary> Hidden_For_Ms;  // from the request to viewable again (Back only)
    int Fallback_Frames = 0;  // frames presented without the display's report, in the run
    // Frames the program stamped with an onset while the window was hidden (from its unmap to
    // its map, or to the end where it never came back).
    int Onsets_While_Hidden = 0;
};
Iconify_Figures Figure_Iconify(const std::vector<Iconify_Episode>& episodes,
                               const std::vector<Logged_Frame>& frames);

// The window unmapped, or mapped again, as the bench saw it.
struct Map_Seen {
    bool Mapped = false;
    double Received_Ms = 0;
};
// What a request did to its window: the first unmapping within `acts_within_ms` after it was
// sent (a window manager acts on a request at once; a window unmapped later was replaced by the
// program's next screen), and the next mapping, both before the next request was sent
// (`next_sent_ms`). A request that hid nothing (a switch of desktops, the window on every desktop)
// is not paired with what a later one did.
Iconify_Episode Episode_Of(double sent_ms, std::optional<double> undone_by_bench_ms,
                           const std::vector<Map_Seen>& changes_on_window, double next_sent_ms,
                           double acts_within_ms);

// A frame a key replaced that the server showed all the same, at a later refresh than the screen
// put in its place (which it then covers, the too-slow message over a cleared screen): paired by
// their due moment, the replacement's own.
struct Replaced_Shown_Late {
    int Replacements = 0;  // shown at a refresh
    int Shown_Later = 0;   // of them, with their replaced frame at a later refresh
    int Most_Refreshes_Later = 0;
};
Replaced_Shown_Late Find_Replaced_Shown_Late(const std::vector<Logged_Frame>& frames);

// How far each trial's onset (the refresh the server reported) came after its moment (the due
// moment the program logged for the frame at that refresh).
struct Onset_Lateness {
    int Trials = 0;          // trials whose frame the log names
    int Over_A_Refresh = 0;  // more than one refresh after the moment
    // At a later refresh than the first at or after the moment, on the grid (with its
    // tolerance): a trial that came refreshes late. A server that times its refreshes by a timer
    // (Xvfb) reports some a millisecond or more after the grid's moment, so a trial at its own
    // refresh can be more than a refresh after its moment by its report and not be late.
    int Later_Refresh = 0;
    double Worst_Ms = 0;  // the latest, after the moment
};
Onset_Lateness Figure_Onset_Lateness(const std::vector<std::vector<Trial_Run>>& runs,
                                     const std::vector<Logged_Frame>& frames, double refresh_ms,
                                     const std::optional<Refresh_Grid>& grid = std::nullopt);

// The instructions of each block: the frame due last before the space bar that ended them, and
// whether it was stamped without the display's refresh (the fallback).
struct Instruction_Frames {
    int Blocks = 0;  // blocks whose instructions' frame the log names
    int Without_Refresh = 0;
    std::vector<double> After_Moment_Ms;  // each block's onset after its moment, in turn
    // At a later refresh than the first at or after their moment, on the grid (with its
    // tolerance), as Onset_Lateness counts trials.
    int Later_Refresh = 0;
};
Instruction_Frames Figure_Instruction_Frames(const std::vector<double>& space_pressed_ms,
                                             const std::vector<Logged_Frame>& frames,
                                             const std::optional<Refresh_Grid>& grid = {});

// The trial onsets that requests to the window manager were timed near (--restack): for each
// request, the first trial onset from `before_ms` before it to `after_ms` after it.
std::vector<std::vector<Trial_Run>> Onsets_Near(const std::vector<double>& sent_ms,
                                                const std::vector<std::vector<Trial_Run>>& runs,
                                                double before_ms, double after_ms);

// A report of a frame's refresh that the proxy held back (--hold-reports): a line "held msc
// ust_us received_ms released_ms" of its log.
struct Held_Report {
    std::uint64_t Msc = 0;
    std::int64_t Ust_Us = 0;
    double Received_Ms = 0;
    double Released_Ms = 0;
};
std::vector<Held_Report> Read_Held_Reports(const std::string& text);

// What a run with held reports shows: whether the program ended each trial on its first right
// key, and took the trial's row from it.
struct Held_Report_Figures {
    int Trials = 0;
    int Second_Key = 0;  // trials that the first right key did not end
    // Rows whose accuracy is not the first key's (right, unless the bench found it wrong).
    int Accuracy_Not_First_Key = 0;
    // The recorded latency against the first key's server time (the middle of its millisecond)
    // minus the screen's first showing: trials with that time, those within the tolerance,
    // and the difference farthest from 0, with its sign (recorded minus that).
    int Timed = 0;
    int Within = 0;
    double Worst_Ms = 0;
    int Onsets_Held = 0;      // trials whose onset's report was held
    int Held_Not_Onsets = 0;  // held reports of no trial's onset
};
Held_Report_Figures Figure_Held_Reports(const std::vector<std::vector<Trial_Run>>& runs,
                                        const std::vector<std::vector<Trial_Row>>& rows,
                                        const std::vector<Held_Report>& held, double within_ms);

// The too-slow messages shown (the frame due the delay after a trial's onset, to a millisecond,
// neither skipped nor a replacement), by the refreshes from the trial's onset to theirs; a
// block's first trials apart as well.
struct Too_Slow_Refreshes {
    std::map<std::int64_t, int> All;
    std::map<std::int64_t, int> First_Trials;
};
Too_Slow_Refreshes Count_Too_Slow_Refreshes(const std::vector<std::vector<Trial_Run>>& runs,
                                            const std::vector<Logged_Frame>& frames,
                                            double too_slow_ms);

// The text of a run's figures, and the files it reads them from.
// A file's whole content; empty where it cannot be read.
std::string Read_File(const std::string& path);
// A figure to `decimals` places, with its sign always (Signed) or only when negative (Plain).
std::string Signed(double v, int decimals = 2);
std::string Plain(double v, int decimals = 2);
// A share (0 to 1) as a percentage to one place.
std::string Percent(double share);
// A summary's median, SD, least, most and number; "none" for nothing.
std::string Summary_Text(const std::optional<Summary>& s, int decimals = 2);

}  // namespace kolt::timing_bench
