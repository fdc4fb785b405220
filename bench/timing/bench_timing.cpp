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

// What the bench plans for one trial: when its keys go.
struct Trial_Plan {
    double Latency_Ms = 0;               // the key that ends the trial, from the onset
    std::optional<double> Wrong_Key_Ms;  // a wrong key first, from the onset
};

// The program waits this long after the key that ends a trial before the next onset, and the
// instructions stay this long after the space bar before that wait begins.
constexpr double Interval_Ms = 400;
constexpr double Instructions_Stay_Ms = 100;
// A frame shown sooner than this after the key that ended a trial is not the next onset: it
// belongs to the trial before (its too-slow message, its red X going, its screen cleared).
constexpr double Onset_Not_Before_Ms = 200;
// With --stray-keys: when a Shift goes in a trial, and how long an answer is held.
constexpr double Shift_At_Ms = 400;
constexpr double Hold_Ms = 1500;
// With --late-keys: when the answers come, from the onset, by the key's server time (a key
// reaches the server a fraction of a millisecond after the bench sends it), and how far before
// the too-slow message's moment a key that still brought it counts as a fault.
constexpr double Late_From_Ms = 440;
constexpr double Late_To_Ms = 499;
constexpr double Late_Early_Ms = 3;
// With --iconify and --desktops: how many requests, and when each goes against the onset it
// is timed near; how long the bench leaves a desktop request to be undone before it undoes it
// itself.
constexpr int Iconify_Requests = 23;
constexpr int Desktop_Requests = 24;
constexpr double Iconify_From_Onset_Ms = -20;
constexpr double Iconify_To_Onset_Ms = 5;
constexpr double Desktop_Undone_Within_Ms = 1000;
// A key this long or less before a frame's due moment is a key just before a timed frame.
constexpr double Key_Before_Frame_Ms = 50;

// A frame the server showed after the key that ended its trial was due before that key: it
// still shows the trial. An onset is due the interval after the key; this much less marks the
// frames due before it.
constexpr double Stale_Margin_Ms = 50;
// The program writes a frame's line once it has the server's report of it.
constexpr double Log_Wait_Ms = 2000;

// The program's frame log as it grows: when each frame it presented was due.
class Frame_Log_Tail {
  public:
    explicit Frame_Log_Tail(std::string path) : path_(std::move(path)) {}
    // Reads the lines written since the last call; false while there is no log.
    bool Read() {
        std::ifstream file(path_, std::ios::binary);
        if (!file) return false;
        file.seekg(read_);
        std::stringstream text;
        text << file.rdbuf();
        const std::string added = text.str();
        read_ += static_cast<std::streamoff>(added.size());
        partial_ += added;
        const std::size_t end = partial_.rfind('\n');
        if (end == std::string::npos) return true;
        for (const Logged_Frame& f : Read_Frame_Log(partial_.substr(0, end + 1))) {
            if (f.At_Refresh)
                by_refresh_[f.Msc] = f;
            else
                latest_fallback_due_us_ = std::max(latest_fallback_due_us_, f.Due_Us);
        }
        partial_.erase(0, end + 1);
        return true;
    }
    std::optional<Logged_Frame> At_Refresh(std::uint64_t msc) const {
        const auto f = by_refresh_.find(msc);
        if (f == by_refresh_.end()) return std::nullopt;
        return f->second;
    }
    // A frame due at or after `ms` was presented without a refresh report.
    bool Fallback_Due_From(double ms) const {
        return static_cast<double>(latest_fallback_due_us_) / 1000.0 >= ms;
    }

  private:
    std::string path_;
    std::streamoff read_ = 0;
    std::string partial_;
    std::map<std::uint64_t, Logged_Frame> by_refresh_;
    std::int64_t latest_fallback_due_us_ = 0;
};

class Bench {
  public:
    Bench(const Options& options, const std::string& work)
        : o_(options), work_(work), frame_log_(work + "/frames.log"), random_(options.Seed) {}

    void Run();
    const std::vector<std::vector<Trial_Run>>& Blocks() const { return blocks_; }
    double Round_Trip() const { return round_trip_ms_; }
    void Stop_Program() { program_.Stop(); }
    void Stop_Load() { load_.Stop(); }
    std::string Load_Described() const { return load_.Describe(); }
    const X_Driver& X() const { return x_; }
    const std::vector<Refresh_Report>& Probed_Refreshes() const { return probed_; }
    // Blocks whose frames the program presented through Present, of those run.
    int Blocks_By_Refresh() const { return blocks_by_refresh_; }
    // The server's key repeat, as --stray-keys set it.
    const std::string& Key_Repeat() const { return key_repeat_; }
    int Holds() const { return holds_; }
    // The window manager's requests sent (--iconify, --desktops), with the window they were
    // for, and when the bench undid one the program had not.
    enum class Request_Kind { Iconify, Switch_Desktop, Move_To_Desktop };
    struct Window_Request {
        Request_Kind Kind = Request_Kind::Iconify;
        double Sent_Ms = 0;
        Window On = 0;
        std::optional<double> Undone_By_Bench_Ms;
    };
    const std::vector<Window_Request>& Window_Requests_Sent() const { return requests_; }
    // The moments the space bar ended each block's instructions.
    const std::vector<double>& Instructions_Ended() const { return instructions_ended_; }

  private:
    void Start_Processes();
    // Starts the X server: Xvfb on the display asked for, or weston's Xwayland on the one it
    // chooses.
    void Start_X_Server();
    // Starts openbox on the X server, as a lab computer's desktop runs a window manager, and
    // waits until it names itself on the root window.
    void Start_Window_Manager();
    void Fail(const std::string& what);
    void Check_Running();
    double Deadline(double ms);
    // Receives what the server reports until `until_ms`, as X_Driver::Pump_Until does, and
    // releases a held key at its moment meanwhile.
    bool Pump_Until(double until_ms, const Report_Handler& on_report);
    void Wait_Quiet(const std::string& what);
    void Wait_For_Screen(int screens_before, const std::string& what, double timeout_ms);
    // Receives what the server reports until `seen` says so; fails after the time-out.
    void Wait_Until(const std::string& what, double timeout_ms, const Report_Handler& seen);
    void Wait_For_Ink(const Pixel_Rect& area, X_Driver::Ink ink, const std::string& what,
                      double timeout_ms);
    // Returns the time the key went down.
    double Press_Key(const char* key, const Report_Handler& meanwhile = {});
    void Click(const Pixel_Rect& control) { x_.Click(Centre_X(control), Centre_Y(control)); }
    bool Stimulus_Shown(const Block_Places& a);
    void Run_Block(Block_Key block, int index);
    Trial_Plan Plan(int trial);
    bool Window_Manager() const { return o_.Iconify || o_.Desktops; }
    // Sends the next window manager's request, and undoes a desktop request the program left
    // as it was.
    void Send_Window_Request();
    void Undo_Desktop_Request();
    // Keys go where the focus is: while a desktop request keeps the window away (until the
    // program, or after a while the bench, brings it back), a key would reach none of the
    // program's windows. Receives what the server reports meanwhile.
    void Wait_For_Window_Back(const Report_Handler& meanwhile);
    // Which set (1 or 2) the stimulus shown in an area belongs to.
    int Set_Shown(const Pixel_Rect& area);
    void Write_Pictures();

    const Options& o_;
    std::string work_;
    std::string display_;  // the X server's
    double end_ms_ = 0;
    Machine_Load load_;
    Child_Process server_;
    Child_Process window_manager_;
    Child_Process program_;
    X_Driver x_;
    std::unique_ptr<Screen_Places> places_;
    Frame_Log_Tail frame_log_;
    std::vector<Refresh_Report> probed_;
    std::mt19937 random_;
    std::vector<std::vector<Trial_Run>> blocks_;
    int blocks_by_refresh_ = 0;
    double round_trip_ms_ = 0;
    // A key held down (with --stray-keys), and when it is to be released.
    struct Held_Key {
        const char* Key;
        double Release_Ms;
    };
    std::optional<Held_Key> held_;
    int trials_run_ = 0;  // in every block so far
    int holds_ = 0;
    std::string key_repeat_;
    // The next window manager's request's moment, every how many trials one goes, the kinds
    // taken in turn and those sent; when the bench undoes a desktop request left as it was.
    std::optional<double> request_at_ms_;
    int requests_to_send_ = 0;
    int request_every_ = 1;
    int request_chances_ = 0;  // trials so far with an onset after them in their block
    std::vector<Request_Kind> kinds_;
    std::vector<Window_Request> requests_;
    std::optional<double> undo_at_ms_;
    bool desktop_request_open_ = false;  // sent, and the window not seen back since
    std::vector<double> instructions_ended_;
};

bool Bench::Pump_Until(double until_ms, const Report_Handler& on_report) {
    if (held_ && held_->Release_Ms < until_ms) {
        if (x_.Pump_Until(held_->Release_Ms, on_report)) return true;
        x_.Key(held_->Key, false);
        held_.reset();
    }
    if (request_at_ms_ && *request_at_ms_ < until_ms) {
        if (x_.Pump_Until(*request_at_ms_, on_report)) return true;
        Send_Window_Request();
        request_at_ms_.reset();
    }
    if (undo_at_ms_ && *undo_at_ms_ < until_ms) {
        if (x_.Pump_Until(*undo_at_ms_, on_report)) return true;
        Undo_Desktop_Request();
        undo_at_ms_.reset();
    }
    return x_.Pump_Until(until_ms, on_report);
}

void Bench::Send_Window_Request() {
    Window_Request request;
    request.Kind = kinds_[requests_.size() % kinds_.size()];
    request.On = x_.Watched();
    // Always to a desktop other than the current one, wherever the program's window went.
    const auto other = [&] { return (x_.Current_Desktop() + 1) % std::max(2L, x_.Desktops()); };
    switch (request.Kind) {
        case Request_Kind::Iconify:
            request.Sent_Ms = x_.Ask_To_Iconify();
            break;
        case Request_Kind::Switch_Desktop:
            request.Sent_Ms = x_.Ask_To_Switch_Desktop(other());
            break;
        case Request_Kind::Move_To_Desktop:
            request.Sent_Ms = x_.Ask_To_Move_To_Desktop(other());
            break;
    }
    if (request.Kind != Request_Kind::Iconify) {
        undo_at_ms_ = request.Sent_Ms + Desktop_Undone_Within_Ms;
        desktop_request_open_ = true;
    }
    requests_.push_back(request);
}

// The window back on the current desktop, as the participant would have to bring it, and
// given the keyboard again.
void Bench::Undo_Desktop_Request() {
    if (requests_.empty() || x_.Watched_Viewable_On_Current_Desktop()) return;
    requests_.back().Undone_By_Bench_Ms = Now_Ms();
    const long desktop = x_.Desktop_Of_Watched();
    if (requests_.back().Kind == Request_Kind::Switch_Desktop && desktop != X_Driver::All_Desktops)
        x_.Ask_To_Switch_Desktop(desktop);
    else
        x_.Ask_To_Move_To_Desktop(x_.Current_Desktop());
    x_.Ask_To_Activate();
}

void Bench::Wait_For_Window_Back(const Report_Handler& meanwhile) {
    if (!desktop_request_open_) return;
    const double deadline = Deadline(Desktop_Undone_Within_Ms + 5000);
    while (!x_.Watched_Viewable_On_Current_Desktop() || !x_.Focus_On_Watched()) {
        Check_Running();
        if (Now_Ms() > deadline) Fail("the program's window did not come back to the desktop");
        Pump_Until(std::min(Now_Ms() + 10, deadline), meanwhile);
    }
    desktop_request_open_ = false;
}

void Bench::Fail(const std::string& what) {
    x_.Save_Screenshot(work_ + "/failure.ppm");
    throw Bench_Failure(what);
}

void Bench::Check_Running() {
    std::string how;
    if (!server_.Running(&how)) Fail("the X server " + how);
    if (!program_.Running(&how)) Fail("the program " + how + " (see " + work_ + "/kolt.log)");
    if (x_.Alert_Open()) Fail("the program opened an \"Alert\" message box");
}

double Bench::Deadline(double ms) {
    const double now = Now_Ms();
    if (now > end_ms_)
        throw Bench_Failure("the run took longer than " + Plain(o_.Time_Limit_S, 0) + " s");
    return std::min(now + ms, end_ms_);
}

void Bench::Start_X_Server() {
    if (!o_.Weston) {
        display_ = o_.Display;
        const std::string number = display_.substr(1);
        // The lock file of a server that still runs holds its process id; Xvfb itself clears
        // one that a server left behind.
        const std::string lock = "/tmp/.X" + number + "-lock";
        pid_t holder = 0;
        if (std::ifstream(lock) >> holder && holder > 0 && (kill(holder, 0) == 0 || errno == EPERM))
            throw Bench_Failure("display " + display_ + " is in use (by process " +
                                std::to_string(holder) + "): choose another with --display");
        const std::string error =
            server_.Start({"Xvfb", display_, "-screen", "0",
                           std::to_string(o_.Width) + "x" + std::to_string(o_.Height) + "x24",
                           "-nolisten", "tcp", "-noreset"},
                          work_, {}, work_ + "/xvfb.log");
        if (!error.empty()) throw Bench_Failure("Xvfb: " + error);
        return;
    }
    // Weston serves its Wayland socket from a runtime folder of the run's own, and names the X
    // display its Xwayland listens on in its log.
    const std::string runtime = work_ + "/runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string log = work_ + "/weston.log";
    const std::string error =
        server_.Start({"weston", "--backend=headless-backend.so", "--xwayland",
                       "--socket=kolt-bench", "--width=" + std::to_string(o_.Width),
                       "--height=" + std::to_string(o_.Height), "--idle-time=0"},
                      work_, {{"XDG_RUNTIME_DIR", runtime}}, log);
    if (!error.empty()) throw Bench_Failure("weston: " + error);
    const std::string said = "xserver listening on display :";
    const double deadline = Now_Ms() + 10000;
    while (display_.empty()) {
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);)
            if (const auto at = line.find(said); at != std::string::npos)
                display_ = ":" + line.substr(at + said.size());
        if (!display_.empty()) break;
        std::string how;
        if (!server_.Running(&how)) throw Bench_Failure("weston " + how + " (see " + log + ")");
        if (Now_Ms() > deadline)
            throw Bench_Failure("weston named no X display within 10 s (see " + log + ")");
        usleep(50'000);
    }
}

void Bench::Start_Window_Manager() {
    // The system's configuration, without the desktop's name that openbox shows over the
    // screen for most of a second after a desktop switch: the bench reads the stimuli off the
    // screen, and it would cover them.
    const std::string config = work_ + "/openbox-rc.xml";
    std::string rc = Read_File("/etc/xdg/openbox/rc.xml");
    const std::string popup = "<popupTime>";
    if (const auto at = rc.find(popup); at != std::string::npos)
        rc.replace(at + popup.size(), rc.find('<', at + popup.size()) - at - popup.size(), "0");
    std::ofstream(config, std::ios::binary) << rc;
    const std::string error =
        window_manager_.Start({"openbox", "--sm-disable", "--config-file", config}, work_,
                              {{"DISPLAY", display_}}, work_ + "/openbox.log");
    if (!error.empty()) throw Bench_Failure("openbox: " + error);
    const double deadline = Now_Ms() + 10000;
    while (!x_.Window_Manager_Running()) {
        std::string how;
        if (!window_manager_.Running(&how))
            throw Bench_Failure("openbox " + how + " (see " + work_ + "/openbox.log)");
        if (Now_Ms() > deadline) throw Bench_Failure("openbox did not start within 10 s");
        x_.Pump_Until(Now_Ms() + 50, {});
    }
}

void Bench::Start_Processes() {
    std::error_code ignored;
    const fs::path program = fs::absolute(o_.Program, ignored);
    if (!fs::exists(program))
        throw Bench_Failure("no program at " + program.string() +
                            " (build it: make build-release)");

    // The load runs for the whole run, the program's start included.
    if (o_.Load) {
        const std::string loaded = load_.Start(work_);
        if (!loaded.empty()) throw Bench_Failure("the load: " + loaded);
    }
    Start_X_Server();
    const std::string connected =
        x_.Connect(display_, Now_Ms() + 10000, [&] { return server_.Running(); });
    if (!connected.empty())
        throw Bench_Failure("the X server on " + display_ + ": " + connected + " (see " + work_ +
                            (o_.Weston ? "/weston.log)" : "/xvfb.log)"));
    if (Window_Manager()) Start_Window_Manager();
    if (o_.Stray_Keys || o_.Late_Keys || Window_Manager()) key_repeat_ = x_.Key_Repeat_On();
    // The display's own refreshes, for a program that presents no frames at them.
    probed_ = x_.Probe_Refreshes(30, 2000);
    places_ = std::make_unique<Screen_Places>(x_.Screen_Width(), x_.Screen_Height(), o_.N,
                                              o_.Test_Blocks);

    fs::create_directories(work_ + "/config");
    // The program appends to its frame log: one left from another run would pair wrongly.
    fs::remove(work_ + "/frames.log", ignored);
    const std::string started = program_.Start({program.string()}, work_,
                                               {{"DISPLAY", display_},
                                                {"QT_QPA_PLATFORM", "xcb"},
                                                {"XDG_CONFIG_HOME", work_ + "/config"},
                                                {"KOLT_FRAME_LOG", work_ + "/frames.log"}},
                                               work_ + "/kolt.log");
    if (!started.empty()) throw Bench_Failure("the program: " + started);
}

// Until nothing has been drawn for a while: the screen has settled after a click.
void Bench::Wait_Quiet(const std::string& what) {
    const double deadline = Deadline(10000);
    double last_drawn = Now_Ms();
    while (Now_Ms() < last_drawn + 300) {
        if (Now_Ms() > deadline) Fail(what + " kept drawing for 10 s");
        Pump_Until(std::min(last_drawn + 300, deadline), [&](const X_Report& r) {
            last_drawn = r.Received_Ms;
            return false;
        });
        Check_Running();
    }
}

void Bench::Wait_For_Screen(int screens_before, const std::string& what, double timeout_ms) {
    const double deadline = Deadline(timeout_ms);
    // Under a window manager the keys go where it gives the focus, which it does as it
    // activates the new window.
    while (x_.Screens_Opened() <= screens_before || (Window_Manager() && !x_.Focus_On_Watched())) {
        Check_Running();
        if (Now_Ms() > deadline)
            Fail(what + " did not open within " + Plain(timeout_ms / 1000, 0) + " s");
        Pump_Until(std::min(Now_Ms() + 50, deadline), {});
    }
    Check_Running();
}

void Bench::Wait_Until(const std::string& what, double timeout_ms, const Report_Handler& seen) {
    const double deadline = Deadline(timeout_ms);
    for (;;) {
        Check_Running();
        if (Now_Ms() > deadline)
            Fail(what + " did not appear within " + Plain(timeout_ms / 1000, 0) + " s");
        if (Pump_Until(std::min(Now_Ms() + 100, deadline), seen)) return;
    }
}

// Only a frame drawn from now on counts: until the new screen has drawn there, the area may
// still show the screen before.
void Bench::Wait_For_Ink(const Pixel_Rect& area, X_Driver::Ink ink, const std::string& what,
                         double timeout_ms) {
    Wait_Until(what, timeout_ms, [&](const X_Report& r) {
        return r.What == X_Report::Kind::Drawn && r.Area.Meets(area) && x_.Ink_Width(area, ink) > 0;
    });
}

double Bench::Press_Key(const char* key, const Report_Handler& meanwhile) {
    const double pressed = x_.Key(key, true);
    Pump_Until(Now_Ms() + 60, [&](const X_Report& r) { return meanwhile && meanwhile(r); });
    x_.Key(key, false);
    return pressed;
}

// Every trial shows a word in both areas. The server reports a screen drawn or cleared in
// parts, and a bench held up reads it between them: one area still showing the trial before
// while the other is already blank is no onset.
bool Bench::Stimulus_Shown(const Block_Places& a) {
    return x_.Ink_Width(a.Sample) > 0 && x_.Ink_Width(a.Target) > 0;
}

int Bench::Set_Shown(const Pixel_Rect& area) {
    if (!o_.Pictures)
        return x_.Ink_Width(area) < Long_Stimulus_Width * Scale_From_1024x768(o_) ? 1 : 2;
    const X_Driver::Colour c = x_.Mean_Colour(area);
    return c.Blue > c.Green ? 1 : 2;
}

void Bench::Write_Pictures() {
#ifdef KOLT_BENCH_PICTURES
    struct List {
        const char* Name;
        int Set;
    };
    unsigned seed = o_.Seed;
    for (const List list : {List{"sample1", 1}, {"sample2", 2}, {"target1", 1}, {"target2", 2}})
        for (int k = 0; k < o_.N; ++k) {
            const std::string error =
                Write_Stimulus_Picture(work_ + "/" + Picture_Name(list.Name, k), list.Set, ++seed,
                                       Picture_Width, Picture_Height);
            if (!error.empty()) throw Bench_Failure("a stimulus picture: " + error);
        }
#endif
}

void Bench::Run() {
    end_ms_ = Now_Ms() + o_.Time_Limit_S * 1000;
    std::ofstream(work_ + "/" + Settings_Name, std::ios::binary) << Settings_Record(o_);
    if (o_.Pictures) Write_Pictures();
    Start_Processes();
    if (o_.Trace) x_.Trace_To(work_ + "/trace.txt");

    // The start screen, which animates as long as it is open, closes on a released key.
    Wait_For_Screen(0, "the start screen", 30000);
    Pump_Until(Deadline(1000), {});
    Press_Key("space");
    Wait_For_Screen(1, "the setup screen", 10000);
    Wait_Quiet("the setup screen");

    const Setup_Places setup = places_->Setup();
    Click(setup.File_Name);
    // A window manager may hold the click back while the keys go on ahead of it.
    Wait_Quiet("the setup screen after a click on the file name");
    x_.Key("Control_L", true);
    x_.Tap("a");
    x_.Key("Control_L", false);
    x_.Type(Settings_Name);
    Click(setup.Load_File);
    Wait_Quiet("the setup screen after Load File");
    Check_Running();
    Click(setup.Start_Experiment);
    Wait_For_Screen(2, "the instruction screen (after START)", 10000);
    Wait_Quiet("the instruction screen");
    const Instruction_Places instructions = places_->Instructions();
    for (const Pixel_Rect& button : {instructions.Set_Up_Sequences, instructions.Prepare_Screen}) {
        Click(button);
        Wait_Quiet("the instruction screen");
        Check_Running();
    }
    Click(instructions.Start_Task);

    // A practice pair that meets the criteria, then the test blocks.
    const std::vector<Block_Key>& order = places_->Block_Order();
    // The window manager's requests spread over the run's trials, none after a block's last.
    if (o_.Iconify) kinds_.push_back(Request_Kind::Iconify);
    if (o_.Desktops) {
        kinds_.push_back(Request_Kind::Switch_Desktop);
        kinds_.push_back(Request_Kind::Move_To_Desktop);
    }
    requests_to_send_ = (o_.Iconify ? Iconify_Requests : 0) + (o_.Desktops ? Desktop_Requests : 0);
    if (requests_to_send_ > 0)
        request_every_ =
            std::max(1, static_cast<int>(order.size()) * (4 * o_.N - 1) / requests_to_send_);
    for (std::size_t block = 0; block < order.size(); ++block) {
        const int index = static_cast<int>(block);
        Wait_For_Screen(2 + index, "block " + std::to_string(index + 1), 30000);
        Run_Block(order[block], index);
    }
    Wait_For_Screen(2 + static_cast<int>(order.size()), "the lock screen", 30000);
    round_trip_ms_ = x_.Round_Trip_Ms();
}

Trial_Plan Bench::Plan(int trial) {
    std::uniform_real_distribution<double> fast(300, 480), slow(560, 900), wrong(300, 450),
        correction(250, 400);
    std::bernoulli_distribution too_slow(0.25);
    Trial_Plan plan;
    // One trial in twelve begins with the wrong key, so that the practice pair meets its
    // criterion of 80 % correct.
    if (trial % 12 == 6) {
        plan.Wrong_Key_Ms = wrong(random_);
        plan.Latency_Ms = *plan.Wrong_Key_Ms + correction(random_);
    } else if (o_.Late_Keys) {
        // The key's server time a fraction of a millisecond after it is sent: kept within
        // the range.
        plan.Latency_Ms =
            std::uniform_real_distribution<double>(Late_From_Ms + 0.5, Late_To_Ms - 1.5)(random_);
    } else {
        // A block's first trial is answered after the too-slow message: its message is timed
        // from the first onset of a new screen.
        plan.Latency_Ms = trial == 0 || too_slow(random_) ? slow(random_) : fast(random_);
    }
    return plan;
}

void Bench::Run_Block(Block_Key block, int index) {
    const Block_Places a = places_->Block(block);
    const bool consistent = Parameters_Of(block).Rule == Block_Rule::Consistent;
    const std::string name = "block " + std::to_string(index + 1);
    Wait_For_Ink(a.Space_Prompt, X_Driver::Ink::Red, "the instructions of " + name, 5000);
    Pump_Until(Now_Ms() + 400, {});
    // A program that presents its timed frames through Present has presented the instructions
    // so, or a frame before them, or says so as it starts (its instructions may have been
    // stamped without the refresh): its onsets are then the refreshes the server reports, else
    // the server's damage.
    const bool by_refresh = !x_.Presented().empty() ||
                            Read_File(work_ + "/kolt.log").find("(X Present)") != std::string::npos;
    blocks_by_refresh_ += by_refresh;

    std::vector<Trial_Run>& runs = blocks_.emplace_back();
    int holds_in_block = 0;
    // The key that ended the last trial (for the first, the end of the instructions): no
    // frame before Onset_Not_Before_Ms after it is the next onset.
    instructions_ended_.push_back(Press_Key("space"));
    double ended_ms = instructions_ended_.back() + Instructions_Stay_Ms;
    // A red X after a key meant to be right: the bench took the trial for another, and the
    // other key ends it.
    const char* other_key = nullptr;
    const auto watch_red_x = [&](const X_Report& r) {
        if (!other_key || r.What != X_Report::Kind::Drawn || !r.Area.Meets(a.Red_X) ||
            x_.Ink_Width(a.Red_X, X_Driver::Ink::Red) == 0)
            return;
        runs.back().Response_Ms = ended_ms = x_.Key(other_key, true);
        runs.back().Wrong_First = runs.back().Unplanned_Wrong = true;
        x_.Key(other_key, false);
        other_key = nullptr;
    };
    for (int trial = 0; trial < 4 * o_.N; ++trial) {
        Trial_Run run;
        const auto not_before = [&] { return ended_ms + Onset_Not_Before_Ms; };
        // Drawings that showed a stimulus, from the key on; those of a frame found to belong
        // to the trial before are left behind.
        std::vector<double> stimulus_drawn;
        double drawn_from_ms = 0;
        const auto first_drawn = [&]() -> std::optional<double> {
            for (const double d : stimulus_drawn)
                if (d >= drawn_from_ms) return d;
            return std::nullopt;
        };
        // With Present the damage that first shows the onset's stimulus is measured against
        // its refresh. Frames between trials (a blank one, a red X going) are drawn whole
        // into the window too: only a drawing that leaves the stimulus shown counts.
        const auto note_damage = [&](const X_Report& r) {
            if (r.What == X_Report::Kind::Drawn && r.Received_Ms >= not_before() &&
                (r.Area.Meets(a.Sample) || r.Area.Meets(a.Target)) &&
                (!run.Refresh_Ms ||
                 (!run.Damage_Ms && r.Received_Ms < *run.Refresh_Ms + o_.Too_Slow_Ms / 2.0)) &&
                Stimulus_Shown(a)) {
                stimulus_drawn.push_back(r.Received_Ms);
                if (run.Refresh_Ms) run.Damage_Ms = first_drawn();
            }
        };
        // Each timed frame is one report of the refresh it came at; without them, the first
        // drawing in the stimulus area that shows a stimulus. Neither needs the area to have
        // been seen blank before, which a bench held up under load may never see.
        std::deque<X_Report> shown;  // frames that showed a stimulus, not yet judged
        const std::string what = "the onset of " + name + ", trial " + std::to_string(trial + 1);
        // A window manager that hides the window may keep the onset back for seconds.
        const double onset_limit_ms = Window_Manager() ? 15000 : 5000;
        const double deadline = Deadline(onset_limit_ms);
        for (bool found = false; !found;) {
            Check_Running();
            if (Now_Ms() > deadline)
                Fail(what + " did not appear within " + Plain(onset_limit_ms / 1000, 0) + " s");
            Pump_Until(std::min(Now_Ms() + 10, deadline), [&](const X_Report& r) {
                watch_red_x(r);
                note_damage(r);
                if (by_refresh && r.What == X_Report::Kind::Presented &&
                    r.Refresh_Ms() >= not_before() && Stimulus_Shown(a))
                    shown.push_back(r);
                return false;
            });
            if (!by_refresh) {
                if (const auto drawn = first_drawn()) {
                    run.Onset_Ms = *drawn;
                    run.Damage_Ms = drawn;
                    found = true;
                }
                continue;
            }
            // A frame the log says was due before the interval ran is the trial before's,
            // shown late; a program that keeps no log has its frames taken as they come.
            const bool logged = frame_log_.Read();
            const double due_from = ended_ms + Interval_Ms - Stale_Margin_Ms;
            while (!shown.empty() && !found) {
                const X_Report& frame = shown.front();
                const auto line = frame_log_.At_Refresh(frame.Refresh.Msc);
                if (!line && logged && Now_Ms() < frame.Received_Ms + Log_Wait_Ms) break;
                if (line && static_cast<double>(line->Due_Us) / 1000.0 < due_from) {
                    drawn_from_ms = frame.Received_Ms;
                    shown.pop_front();
                    continue;
                }
                run.Onset_Ms = frame.Refresh_Ms();
                run.Refresh_Ms = run.Onset_Ms;
                run.Msc = frame.Refresh.Msc;
                run.Damage_Ms = first_drawn();
                found = true;
            }
            // The onset presented without a refresh report: the drawing is all there is.
            if (!found && logged && frame_log_.Fallback_Due_From(due_from)) {
                if (const auto drawn = first_drawn()) {
                    run.Onset_Ms = *drawn;
                    run.Damage_Ms = drawn;
                    found = true;
                }
            }
        }
        other_key = nullptr;

        // What the trial is, from the widths of what it shows.
        Pump_Until(run.Onset_Ms + 20, [&](const X_Report& r) {
            note_damage(r);
            return false;
        });
        const int sample_set = Set_Shown(a.Sample);
        const int target_set = Set_Shown(a.Target);
        const int layout =
            x_.Ink_Width(a.Left_Option) < Long_Option_Width * Scale_From_1024x768(o_) ? 1 : 2;
        const int consistent_option = sample_set == target_set ? 1 : 2;
        const int expected = consistent ? consistent_option : 3 - consistent_option;
        const char* right_key = expected == layout ? "d" : "k";
        const char* wrong_key = expected == layout ? "k" : "d";

        // Keys at their planned times; the too-slow message is watched for until the first.
        Trial_Plan plan = Plan(trial);
        // Stray keys: a trial that comes while a key is held is answered after its release;
        // the answer 'd' is held in two trials of a block; a Shift goes 400 ms into every
        // other trial, which is answered late enough for the too-slow message to come first.
        bool hold = false;
        if (o_.Stray_Keys) {
            if (held_) {
                run.Held_Key_Repeating = true;
                plan.Wrong_Key_Ms.reset();
                plan.Latency_Ms =
                    std::max(plan.Latency_Ms, held_->Release_Ms - run.Onset_Ms + Interval_Ms / 2);
            } else if (!plan.Wrong_Key_Ms && right_key == std::string("d") && holds_in_block < 2 &&
                       trial >= 8 + 20 * holds_in_block) {
                hold = true;
                ++holds_in_block;
                ++holds_;
            }
            if (!hold && !plan.Wrong_Key_Ms && trials_run_ % 2 == 1) {
                run.Shift_Ms = Shift_At_Ms;
                plan.Latency_Ms = std::max(plan.Latency_Ms,
                                           std::uniform_real_distribution<double>(
                                               o_.Too_Slow_Ms + 60, o_.Too_Slow_Ms + 400)(random_));
            }
        }
        ++trials_run_;
        // With Present the message is the trial's next timed frame, reported even when the
        // bench reads it only after its key.
        const auto too_slow_frame = [&](const X_Report& r, double before_ms) {
            if (run.Too_Slow_Ms || plan.Wrong_Key_Ms) return;
            if (by_refresh) {
                if (r.What == X_Report::Kind::Presented && r.Refresh_Ms() < before_ms &&
                    r.Refresh_Ms() >= run.Onset_Ms + o_.Too_Slow_Ms / 2.0)
                    run.Too_Slow_Ms = r.Refresh_Ms();
            } else if (r.What == X_Report::Kind::Drawn && r.Area.Meets(a.Too_Slow) &&
                       r.Received_Ms < before_ms &&
                       x_.Ink_Width(a.Too_Slow, X_Driver::Ink::Red) > 0) {
                run.Too_Slow_Ms = r.Received_Ms;
            }
        };
        const auto during_trial = [&](const X_Report& r) {
            note_damage(r);
            too_slow_frame(r, std::numeric_limits<double>::infinity());
            return false;
        };
        if (plan.Wrong_Key_Ms) {
            Pump_Until(run.Onset_Ms + *plan.Wrong_Key_Ms, during_trial);
            Check_Running();
            Wait_For_Window_Back(during_trial);
            run.First_Key_Ms = Press_Key(wrong_key, during_trial);
            run.Wrong_First = true;
        }
        if (run.Shift_Ms) {
            Pump_Until(run.Onset_Ms + *run.Shift_Ms, during_trial);
            Check_Running();
            Wait_For_Window_Back(during_trial);
            Press_Key("Shift_L", during_trial);
        }
        Pump_Until(run.Onset_Ms + plan.Latency_Ms, during_trial);
        Check_Running();
        Wait_For_Window_Back(during_trial);
        run.Response_Ms = ended_ms = x_.Key(right_key, true);
        if (!run.Wrong_First) run.First_Key_Ms = run.Response_Ms;
        runs.push_back(run);
        if (!plan.Wrong_Key_Ms) other_key = wrong_key;
        Pump_Until(Now_Ms() + 60, [&](const X_Report& r) {
            watch_red_x(r);
            if (by_refresh) too_slow_frame(r, runs.back().Response_Ms);
            runs.back().Too_Slow_Ms = run.Too_Slow_Ms;
            return false;
        });
        if (hold)
            held_ = Held_Key{right_key, run.Response_Ms + Hold_Ms};
        else
            x_.Key(right_key, false);
        // A window manager's request near the next onset, which comes the interval after this
        // key.
        if (requests_to_send_ > 0 && trial + 1 < 4 * o_.N &&
            ++request_chances_ % request_every_ == request_every_ / 2 &&
            static_cast<int>(requests_.size()) < requests_to_send_)
            request_at_ms_ = run.Response_Ms + Interval_Ms +
                             std::uniform_real_distribution<double>(Iconify_From_Onset_Ms,
                                                                    Iconify_To_Onset_Ms)(random_);
    }
    Wait_Until("the feedback of " + name, 5000, [&](const X_Report& r) {
        watch_red_x(r);
        return r.What == X_Report::Kind::Drawn && r.Area.Meets(a.Percent_Caption) &&
               x_.Ink_Width(a.Percent_Caption) > 0;
    });
    Pump_Until(std::max(Now_Ms(), held_ ? held_->Release_Ms + 1 : 0.0) + 400, {});
    Press_Key("space");
}

// Reads the data file once the program has written every block's trial rows.
std::vector<std::vector<Trial_Row>> Read_Data_File(const std::string& work, std::size_t blocks,
                                                   std::size_t trials) {
    const std::string path = work + "/KOLT Data.csv";
    const double deadline = Now_Ms() + 20000;
    for (;;) {
        auto rows = Read_Trial_Rows(Read_File(path));
        if (rows.size() >= blocks && rows[blocks - 1].size() >= trials) return rows;
        if (Now_Ms() > deadline)
            throw Bench_Failure(path + " holds " + std::to_string(rows.size()) + " of the " +
                                std::to_string(blocks) + " blocks' trial rows");
        usleep(100000);
    }
}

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
