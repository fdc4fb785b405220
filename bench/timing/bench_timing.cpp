// The timing benchmark: runs the release program under its own virtual X server, takes the
// part of the researcher and of a participant through XTest at known monotonic times, and
// watches what reaches the screen: the refresh at which the server showed each frame the
// program presented through Present, and, for a program that presents no frames so, the
// server's damage reports of the stimulus area. It compares the latencies the program wrote
// into its data file with the true ones (the key's time minus the moment the trial came on the
// screen), the onsets the program stamped with the refreshes the server reported, and reports
// the inter-trial interval and the too-slow delay as delivered on screen. With --load it runs
// a load of its own beside the program.
//
// A measurement, not a test: it prints figures and judges none of them.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "block/block_screen_parameters.h"
#include "experiment_settings.h"
#include "machine_load.h"
#include "options.h"
#include "program_run.h"
#ifdef KOLT_BENCH_PICTURES
#include "picture_stimuli.h"
#endif
#include "platform/display.h"
#include "processes.h"
#include "report.h"
#include "screen_places.h"
#include "x_driver.h"

namespace kolt::timing_bench {
namespace {

namespace fs = std::filesystem;

const char* const Usage =
    "usage: bench_timing [--display :N] [--program PATH] [--work DIR] [--keep] [--trace]\n"
    "                    [--load] [--n 6|8|10|12] [--test-blocks 2|4|6] [--too-slow-ms MS]\n"
    "                    [--seed S] [--time-limit-s S] [--stray-keys] [--late-keys] [--iconify]\n"
    "                    [--desktops] [--weston] [--size WxH] [--pictures]\n"
    "Starts PATH (default build/release/kolt) under its own Xvfb on display N (default :99) at\n"
    "WxH (--size, default 1024x768), runs a practice pair and the test blocks with keys sent\n"
    "through XTest, and prints the recorded-minus-true latency, the onsets stamped against the\n"
    "refreshes the server reported (the program's frame log, KOLT_FRAME_LOG), the delivered\n"
    "inter-trial interval and too-slow delay. --load runs a busy loop on every core and a\n"
    "writer filling the disk cache beside the program for the whole run.\n"
    "--stray-keys turns the server's key repeat on and, besides the answers, presses and\n"
    "releases Shift 400 ms into every other trial and holds the answer 'd' for 1.5 s in two\n"
    "trials of each block; it reports the too-slow message's time in every trial that no key\n"
    "answered first, and every marker code 0 that no key sent explains (a repeat taken as a\n"
    "press).\n"
    "--late-keys answers every trial that begins with the right key 440 to 499 ms after its\n"
    "onset, just before the too-slow message's moment (500 ms unless --too-slow-ms says other),\n"
    "and reports whether the message was shown for a key that came 3 ms or more before it.\n"
    "--iconify runs the openbox window manager and sends it 23 iconify requests for the\n"
    "program's window (a WM_CHANGE_STATE client message to the root window, as a taskbar\n"
    "does), each within 20 ms before to 5 ms after a trial's onset; it reports how long until\n"
    "the window was viewable again, the frames without the display's report, and the onsets\n"
    "stamped while it was hidden.\n"
    "--desktops runs openbox and sends it 24 requests near onsets, in turn a switch of the\n"
    "current desktop (_NET_CURRENT_DESKTOP to the root window) and a move of the program's window\n"
    "to another desktop (_NET_WM_DESKTOP), as a pager does; it reports how long until the window\n"
    "was viewable on the current desktop again. A request still not undone after 1 s the bench\n"
    "undoes itself (and says so), so that the run goes on.\n"
    "--late-keys, --iconify and --desktops turn the server's key repeat on, as --stray-keys does.\n"
    "--pictures runs the experiment with picture stimuli: 1600x1200 photo-like JPEGs written into\n"
    "the working folder, each set in a colour of its own, which is how the bench knows them.\n"
    "Every run reports each answer's marker code 0 against the key's server time; every trial's\n"
    "onset against its moment; each too-slow message's refresh counted from its trial's onset;\n"
    "replaced frames shown after their replacement; the blocks' instructions stamped without the\n"
    "display's refresh, and the program's own lines saying a frame was.\n"
    "The working folder (the program's data files, its log and frame log, each trial's times in\n"
    "trials.csv, a screenshot on failure) is removed after a successful run unless --keep is\n"
    "given; --trace also writes every key, drawn area and presented frame with its time into\n"
    "trace.txt there. --weston runs the program under Xwayland in a headless weston (a second\n"
    "Present server, on the display weston chooses) in place of Xvfb.\n";

Options Read_Options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Bench_Failure(option + " needs a value\n" + Usage);
            return argv[++i];
        };
        const auto number = [&](int low, int high) {
            const std::string text = value();
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (*end != '\0' || n < low || n > high)
                throw Bench_Failure(option + " takes a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
            return static_cast<int>(n);
        };
        if (option == "--display")
            o.Display = value();
        else if (option == "--program")
            o.Program = value();
        else if (option == "--work")
            o.Work_Folder = value();
        else if (option == "--keep")
            o.Keep = true;
        else if (option == "--trace")
            o.Trace = o.Keep = true;
        else if (option == "--load")
            o.Load = true;
        else if (option == "--stray-keys")
            o.Stray_Keys = true;
        else if (option == "--late-keys")
            o.Late_Keys = true;
        else if (option == "--iconify")
            o.Iconify = true;
        else if (option == "--desktops")
            o.Desktops = true;
        else if (option == "--weston")
            o.Weston = true;
        else if (option == "--pictures")
            o.Pictures = true;
        else if (option == "--size") {
            const std::string size = value();
            int width = 0, height = 0;
            char x = 0, rest = 0;
            if (std::sscanf(size.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 ||
                x != 'x' || width < 640 || width > 7680 || height < 480 || height > 4320)
                throw Bench_Failure(
                    "--size takes a width and height such as 1920x1080, from "
                    "640x480 to 7680x4320");
            o.Width = width;
            o.Height = height;
        } else if (option == "--n")
            o.N = number(6, 12);
        else if (option == "--test-blocks")
            o.Test_Blocks = number(2, 6);
        else if (option == "--too-slow-ms")
            o.Too_Slow_Ms = number(1, 100000);
        else if (option == "--seed")
            o.Seed = static_cast<unsigned>(number(0, 1 << 30));
        else if (option == "--time-limit-s")
            o.Time_Limit_S = number(10, 86400);
        else if (option == "--help" || option == "-h")
            throw Bench_Failure(Usage);
        else
            throw Bench_Failure("unknown option " + option + "\n" + Usage);
    }
    if (o.N % 2 != 0) throw Bench_Failure("--n takes 6, 8, 10 or 12");
    if (o.Test_Blocks % 2 != 0) throw Bench_Failure("--test-blocks takes 2, 4 or 6");
    if (o.Display.size() < 2 || o.Display[0] != ':')
        throw Bench_Failure("--display takes a local display such as :99");
#ifndef KOLT_BENCH_PICTURES
    if (o.Pictures) throw Bench_Failure("--pictures needs a bench built with Qt (KOLT_BUILD_UI)");
#endif
    return o;
}

// The 1-minute load average of the machine; negative where it cannot be read.
double Load_Average() {
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// A key this long or less before a frame's due moment is a key just before a timed frame.
constexpr double Key_Before_Frame_Ms = 50;

// Writes every trial's times into trials.csv in the working folder.
void Write_Trials(const std::string& path, const std::vector<std::vector<Trial_Run>>& runs,
                  const std::vector<std::vector<Trial_Row>>& rows) {
    std::ofstream file(path);
    file << "block,trial,onset_ms,refresh_ms,msc,damage_ms,response_ms,key_server_ms,recorded_ms,"
            "true_ms,too_slow_ms,wrong_first,shift_ms,held_key_repeating\n";
    const auto optional = [](const std::optional<double>& v) { return v ? Plain(*v, 3) : ""; };
    for (std::size_t b = 0; b < runs.size(); ++b)
        for (std::size_t t = 0; t < runs[b].size(); ++t) {
            const Trial_Run& run = runs[b][t];
            file << b + 1 << ',' << t + 1 << ',' << Plain(run.Onset_Ms, 3) << ','
                 << optional(run.Refresh_Ms) << ',' << (run.Msc ? std::to_string(*run.Msc) : "")
                 << ',' << optional(run.Damage_Ms) << ',' << Plain(run.Response_Ms, 3) << ','
                 << optional(run.Key_Stamp_Ms) << ',' << rows[b][t].Latency_Ms << ','
                 << Plain(run.Response_Ms - run.Onset_Ms, 3) << ','
                 << (run.Too_Slow_Ms ? Plain(*run.Too_Slow_Ms - run.Onset_Ms, 3) : "") << ','
                 << run.Wrong_First << ',' << optional(run.Shift_Ms) << ','
                 << run.Held_Key_Repeating << '\n';
        }
}

// What the program says on its standard error for a frame stamped without the display's
// refresh.
const char* const Stamped_Without_Refresh = "a frame was stamped without the display's refresh";

int Lines_Containing(const std::string& text, const std::string& phrase) {
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.find(phrase) != std::string::npos;
    return n;
}

// Prints the figures.
int Report(const Options& o, const Bench& bench, const std::vector<std::vector<Trial_Row>>& rows,
           const std::string& work, double load_at_start, double load_at_end) {
    std::vector<std::vector<Trial_Run>> runs = bench.Blocks();
    for (auto& block : runs)
        for (Trial_Run& run : block) run.Key_Stamp_Ms = bench.X().Server_Time_Of(run.Response_Ms);
    for (std::size_t b = 0; b < runs.size(); ++b)
        if (rows[b].size() != runs[b].size())
            throw Bench_Failure("block " + std::to_string(b + 1) + " has " +
                                std::to_string(rows[b].size()) + " trial rows in the data file, " +
                                std::to_string(runs[b].size()) + " were run");
    Write_Trials(work + "/trials.csv", runs, rows);

    const std::vector<Refresh_Report>& presented = bench.X().Presented();
    const auto grid =
        Fit_Refresh_Grid(presented.size() >= 2 ? presented : bench.Probed_Refreshes());
    const double refresh_ms = grid ? grid->Period_Us / 1000.0 : 1000.0 / 60.0;
    const Run_Figures f = Figure_Run(runs, rows, Interval_Ms, o.Too_Slow_Ms, refresh_ms);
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
    std::printf("refreshes: %s ms apart (%s)\n", Plain(refresh_ms, 3).c_str(),
                !grid ? "none reported: 60 Hz assumed"
                : presented.size() >= 2
                    ? ("from the " + std::to_string(presented.size()) + " frames reported").c_str()
                    : "from the bench's own probe");
    if (f.Error)
        std::printf(
            "recorded - true latency (ms): |mean| %s  SD %s  worst %s  within 3 ms %s  "
            "(mean %s, min %s, max %s, n %d)\n",
            Plain(std::abs(f.Error->Mean)).c_str(), Plain(f.Error->SD).c_str(),
            Signed(f.Error->Worst()).c_str(), Percent(f.Error_Within_3_Ms).c_str(),
            Signed(f.Error->Mean).c_str(), Signed(f.Error->Min).c_str(),
            Signed(f.Error->Max).c_str(), f.Error->N);
    if (f.Key_Stamp_Delay && f.Error_Against_Stamp)
        std::printf(
            "the server's time of each key (the middle of its millisecond) - when the bench sent "
            "it (ms): %s\nrecorded latency - (the key's server time - onset) (ms): %s;  within "
            "1 ms %s\n",
            Summary_Text(f.Key_Stamp_Delay).c_str(), Summary_Text(f.Error_Against_Stamp).c_str(),
            Percent(f.Error_Against_Stamp_Within_1_Ms).c_str());
    else
        std::printf("the server's time of the keys: not seen\n");
    if (f.Key_To_Onset)
        std::printf(
            "key to next onset (ms, set %.0f): within %.0f to %s (one refresh more) %s;  "
            "%s;  in refreshes %s to %s;  sooner than %.0f ms: %d\n",
            Interval_Ms, Interval_Ms - 1, Plain(Interval_Ms + 1 + refresh_ms).c_str(),
            Percent(f.Key_To_Onset_In_Window).c_str(), Summary_Text(f.Key_To_Onset).c_str(),
            Plain(f.Key_To_Onset->Min / refresh_ms).c_str(),
            Plain(f.Key_To_Onset->Max / refresh_ms).c_str(), Interval_Ms, f.Onsets_Before_Interval);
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
    if (by_refresh)
        std::printf("damage - refresh of the trials' onsets (ms): %s\n",
                    Summary_Text(f.Damage_Minus_Refresh).c_str());

    const std::string log_path = work + "/frames.log";
    const bool logged = fs::exists(log_path);
    const std::string log = logged ? Read_File(log_path) : "";
    const Frame_Check frames = Check_Frames(Read_Frame_Log(log), presented, grid);
    // Skipped frames were never shown: no refresh of theirs is reported.
    const auto skipped = frames.Modes.find("skip");
    const int at_refresh = frames.Logged - frames.Without_Refresh - frames.Replacing -
                           frames.Again - (skipped == frames.Modes.end() ? 0 : skipped->second);
    const Frames_After_Key late = Shown_After_Key(Read_Frame_Log(log), runs);
    const auto marker_offsets = Onset_Marker_Offsets(Read_Marker_Log(log), runs);
    if (logged)
        std::printf(
            "frames (frame log): %d logged, %d of them without a refresh; onset stamp = "
            "reported refresh to 0.1 ms: %d of %d (worst %s ms), %d not reported on the "
            "program's windows; before their due moment: %d; missed refreshes: %d frames "
            "(%d refreshes); skipped by the server: %d; the screen as a key left it, in a "
            "replaced frame's place: %d; presented again over a replaced frame shown after its "
            "replacement: %d\n",
            frames.Logged, frames.Without_Refresh, frames.Stamp_Equal, at_refresh,
            Signed(frames.Worst_Stamp_Ms, 3).c_str(), at_refresh - frames.Matched,
            frames.Before_Due, frames.Missed, frames.Missed_Refreshes, bench.X().Skipped(),
            frames.Replacing, frames.Again);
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
            if (run.First_Key_Ms != run.Response_Ms)
                if (const auto t = bench.X().Server_Time_Of(run.First_Key_Ms))
                    key_server_ms.push_back(*t);
            if (run.Key_Stamp_Ms) key_server_ms.push_back(*run.Key_Stamp_Ms);
            if (!run.Wrong_First) late_answers.push_back({run.Onset_Ms, run.Key_Stamp_Ms});
        }
    std::sort(key_server_ms.begin(), key_server_ms.end());
    const std::vector<Logged_Frame> logged_frames = Read_Frame_Log(log);
    std::string key_marker_note;
    if (logged) {
        std::vector<double> delays, before_frame;
        int without = 0;
        for (const Key_Marker& k :
             Key_Markers(key_server_ms, Read_Marker_Log(log), logged_frames, Key_Before_Frame_Ms)) {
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
        if (const auto d = Summarise(delays))
            key_marker_note = " | key's 0 - its time: median " + Plain(d->Median) + " max " +
                              Plain(d->Max) + ", " + Percent(Share_Within(delays, 0, 5)) +
                              " within 5 ms";
    }
    // Every trial's onset against its moment, each too-slow message's refresh from its trial's,
    // replaced frames shown after their replacement, and the instructions without the refresh.
    std::string frames_note;
    if (logged) {
        const Onset_Lateness onsets = Figure_Onset_Lateness(runs, logged_frames, refresh_ms);
        std::printf(
            "trial onsets more than one refresh after their moment (the frame log's due moment): "
            "%d of %d;  the latest %s ms after its moment\n",
            onsets.Over_A_Refresh, onsets.Trials, Signed(onsets.Worst_Ms).c_str());
        const Too_Slow_Refreshes counts =
            Count_Too_Slow_Refreshes(runs, logged_frames, o.Too_Slow_Ms);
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
        const std::int64_t expected =
            Refreshes_After_Onset(o.Too_Slow_Ms * 1000LL, refresh_ms * 1000);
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
        const Replaced_Shown_Late replaced = Find_Replaced_Shown_Late(logged_frames);
        std::printf(
            "replaced frames shown at a later refresh than their replacement: %d of %d "
            "replacements shown (at most %d refreshes later)\n",
            replaced.Shown_Later, replaced.Replacements, replaced.Most_Refreshes_Later);
        std::map<std::string, int> marks;
        for (const Logged_Frame& l : logged_frames)
            if (!l.Other_Marks.empty()) ++marks[l.Other_Marks.front()];
        if (!marks.empty()) {
            std::string text;
            for (const auto& [word, n] : marks)
                text += (text.empty() ? "" : ", ") + word + " " + std::to_string(n);
            std::printf("frames the log marks with words the bench does not know: %s\n",
                        text.c_str());
        }
        const Instruction_Frames instructions =
            Figure_Instruction_Frames(bench.Instructions_Ended(), logged_frames);
        std::printf(
            "blocks' instructions stamped without the display's refresh: %d of %d;  the "
            "program's lines \"%s\": %d\n",
            instructions.Without_Refresh, instructions.Blocks, Stamped_Without_Refresh,
            Lines_Containing(Read_File(work + "/kolt.log"), Stamped_Without_Refresh));
        frames_note = " | onsets over a refresh late " + std::to_string(onsets.Over_A_Refresh) +
                      "/" + std::to_string(onsets.Trials) + " (latest " + Signed(onsets.Worst_Ms) +
                      " ms) | too-slow at " + std::to_string(expected) + " refreshes " +
                      at_expected(counts.All) + ", first trials " +
                      at_expected(counts.First_Trials) + " | replaced shown later " +
                      std::to_string(replaced.Shown_Later) + "/" +
                      std::to_string(replaced.Replacements) + " | instructions without refresh " +
                      std::to_string(instructions.Without_Refresh) + "/" +
                      std::to_string(instructions.Blocks);
    }
    std::string late_note;
    if (o.Late_Keys) {
        const Late_Key_Figures answers = Figure_Late_Keys(
            late_answers, logged_frames, o.Too_Slow_Ms, Late_From_Ms, Late_To_Ms, Late_Early_Ms);
        std::printf(
            "late keys: %d trials answered %.0f to %.0f ms after the onset (the key's server "
            "time); the too-slow message (set %d ms) shown in %d of them, %d of those for a key "
            "%.0f ms or more before its moment (at most %s ms before)%s\n",
            answers.Trials, Late_From_Ms, Late_To_Ms, o.Too_Slow_Ms, answers.Too_Slow_Shown,
            answers.Shown_Early, Late_Early_Ms, Plain(answers.Worst_Early_Ms).c_str(),
            logged ? "" : " (no frame log: no message seen)");
        late_note = " | late keys: too-slow shown " + std::to_string(answers.Too_Slow_Shown) + "/" +
                    std::to_string(answers.Trials) + ", " + std::to_string(answers.Shown_Early) +
                    " for keys >= 3 ms early (worst " + Plain(answers.Worst_Early_Ms) + " ms)";
    }
    std::string requests_note;
    const auto report_requests = [&](Bench::Request_Kind kind, const char* what,
                                     const char* short_name) {
        std::vector<Iconify_Episode> episodes;
        std::string each;
        for (const Bench::Window_Request& request : bench.Window_Requests_Sent()) {
            if (request.Kind != kind) continue;
            Iconify_Episode e{request.Sent_Ms, std::nullopt, std::nullopt,
                              request.Undone_By_Bench_Ms};
            for (const X_Driver::Map_Change& change : bench.X().Map_Changes()) {
                if (change.On != request.On || change.Received_Ms < request.Sent_Ms) continue;
                if (!e.Hidden_Ms && !change.Mapped) {
                    e.Hidden_Ms = change.Received_Ms;
                } else if (e.Hidden_Ms && change.Mapped) {
                    e.Viewable_Again_Ms = change.Received_Ms;
                    break;
                }
            }
            const bool by_bench =
                e.Undone_By_Bench_Ms &&
                (!e.Viewable_Again_Ms || *e.Viewable_Again_Ms >= *e.Undone_By_Bench_Ms);
            each += (each.empty() ? "" : ", ") +
                    (!e.Hidden_Ms          ? std::string("not hidden")
                     : by_bench            ? std::string("not undone")
                     : e.Viewable_Again_Ms ? Plain(*e.Viewable_Again_Ms - e.Requested_Ms, 1)
                                           : std::string("never back"));
            episodes.push_back(e);
        }
        const Iconify_Figures icons = Figure_Iconify(episodes, logged_frames);
        std::printf(
            "%s (openbox): %d sent, %d hid the window, %d of those viewable again by the "
            "program, %d not undone until the bench undid them after %.0f ms; request to "
            "viewable again (ms): %s\n  each (ms): %s\n  frames without the display's report: "
            "%d;  onsets stamped while the window was hidden: %d\n",
            what, icons.Requests, icons.Hidden, icons.Back, icons.Undone_By_Bench,
            Desktop_Undone_Within_Ms, Summary_Text(icons.Hidden_For_Ms).c_str(), each.c_str(),
            icons.Fallback_Frames, icons.Onsets_While_Hidden);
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
    if (o.Desktops) {
        report_requests(Bench::Request_Kind::Switch_Desktop, "desktop switches",
                        "desktop switches");
        report_requests(Bench::Request_Kind::Move_To_Desktop, "moves to another desktop",
                        "moves to another desktop");
    }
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
                shifts += run.Shift_Ms.has_value();
                if (run.First_Key_Ms - run.Onset_Ms <= o.Too_Slow_Ms + 2 * refresh_ms) continue;
                ++due;
                if (!run.Too_Slow_Ms) {
                    ++unseen;
                    continue;
                }
                const double t = *run.Too_Slow_Ms - run.Onset_Ms;
                every.push_back(t);
                if (run.Shift_Ms) with_shift.push_back(t);
                if (run.Held_Key_Repeating) with_repeats.push_back(t);
            }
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
            return z.After_Press_Ms && *z.After_Press_Ms > 30;
        });
        std::printf(
            "marker codes 0 with no key or click sent within 5 ms before them: %zu, of them "
            "more than 30 ms after one: %ld",
            zeros.size(), static_cast<long>(far));
        for (std::size_t i = 0; i < zeros.size(); ++i)
            std::printf(
                "%s%s", i == 0 ? " (ms after the last press sent: " : ", ",
                zeros[i].After_Press_Ms ? Plain(*zeros[i].After_Press_Ms).c_str() : "none before");
        std::printf("%s\n", zeros.empty() ? "" : ")");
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
    note += " | latency 0: " + std::to_string(f.Latency_Zero) + key_marker_note + stray_note +
            frames_note + late_note + requests_note;
    std::printf("note: %s\n", note.c_str());
    return f.Disagreements == 0 ? 0 : 1;
}

void On_Signal(int) {
    Stop_All_Children();
    _exit(130);
}

int Main(int argc, char** argv) {
    const Options options = Read_Options(argc, argv);
    std::string work = options.Work_Folder;
    if (work.empty()) {
        char folder[] = "/tmp/kolt-bench-timing-XXXXXX";
        if (!mkdtemp(folder)) throw Bench_Failure("cannot make a working folder in /tmp");
        work = folder;
    } else {
        fs::create_directories(work);
        if (fs::exists(work + "/KOLT Data.csv"))
            throw Bench_Failure(work + " already holds a KOLT Data.csv: give an empty folder");
    }
    work = fs::absolute(work).string();
    signal(SIGINT, On_Signal);
    signal(SIGTERM, On_Signal);
    signal(SIGHUP, On_Signal);

    const double load_at_start = Load_Average();
    Bench bench(options, work);
    try {
        bench.Run();
        const auto rows =
            Read_Data_File(work, bench.Blocks().size(), static_cast<std::size_t>(4 * options.N));
        const double load_at_end = Load_Average();
        bench.Stop_Program();
        bench.Stop_Load();
        const int result = Report(options, bench, rows, work, load_at_start, load_at_end);
        if (options.Keep || result != 0)
            std::printf("working folder kept: %s\n", work.c_str());
        else
            fs::remove_all(work);
        return result;
    } catch (const Bench_Failure& failure) {
        std::fprintf(stderr, "bench_timing: %s\nworking folder kept: %s\n", failure.what(),
                     work.c_str());
        return 1;
    }
}

}  // namespace
}  // namespace kolt::timing_bench

int main(int argc, char** argv) {
    try {
        return kolt::timing_bench::Main(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_timing: %s\n", failure.what());
        return 1;
    }
}
