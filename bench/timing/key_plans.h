// Which keys the bench sends when: each trial's answer, a wrong key first in some, and with
// --stray-keys, --late-keys, --hold-reports, --shift-left, --iconify, --desktops and --restack
// the keys held, the Shifts, the late answers, the answers inside a held report, the keys that
// type nothing before an answer and the window manager's requests near onsets. The bench plans
// them as it runs the blocks: Bench::Plan and the planning members beside it (key_plans.cpp).
#pragma once

#include <optional>

namespace kolt::timing_bench {

// What the bench plans for one trial: when its keys go.
struct Trial_Plan {
    double Latency_Ms = 0;               // the key that ends the trial, from the onset
    std::optional<double> Wrong_Key_Ms;  // a wrong key first, from the onset
};

// With --stray-keys: when a Shift goes in a trial, and how long an answer is held.
inline constexpr double Shift_At_Ms = 400;
inline constexpr double Hold_Ms = 1500;
// With --shift-left: when Shift and then Left go before the answer, as shares of the time from
// the onset to it (each key is held 60 ms, as every key the bench taps).
inline constexpr double Shift_Before_Share = 0.4;
inline constexpr double Left_Before_Share = 0.65;
// With --late-keys: when the answers come, from the onset, by the key's server time (a key
// reaches the server a fraction of a millisecond after the bench sends it), and how far before
// the too-slow message's moment a key that still brought it counts as a fault.
inline constexpr double Late_From_Ms = 440;
inline constexpr double Late_To_Ms = 499;
inline constexpr double Late_Early_Ms = 3;
// With --hold-reports: when the answers come, from the screen's showing, inside the hold of the
// onset's report; and how long after the hold the bench waits for the trial to end before it
// sends the right key again.
inline constexpr double Held_From_Ms = 100;
inline constexpr double Held_To_Ms = 230;
inline constexpr double Held_End_Wait_Ms = 250;
// The reports held are those of frames shown at a refresh from this much before the moment of
// the onset a key sets (the interval after it) to this much after it.
inline constexpr double Hold_From_Before_Ms = 2;
inline constexpr double Hold_To_After_Ms = 90;
// How long after a trial left the screen the bench may see it gone.
inline constexpr double Seen_Gone_Margin_Ms = 60;
// With --iconify and --desktops: how many requests, and when each goes against the onset it
// is timed near; how long the bench leaves a desktop request to be undone before it undoes it
// itself.
inline constexpr int Iconify_Requests = 23;
inline constexpr int Desktop_Requests = 24;
inline constexpr int Restack_Requests = 24;
inline constexpr double Iconify_From_Onset_Ms = -20;
inline constexpr double Iconify_To_Onset_Ms = 5;
inline constexpr double Desktop_Undone_Within_Ms = 1000;

}  // namespace kolt::timing_bench
