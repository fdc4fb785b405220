#include "program_run.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "block/block_screen_parameters.h"
#include "experiment_settings.h"
#ifdef KOLT_BENCH_PICTURES
#include "picture_stimuli.h"
#endif

namespace kolt::timing_bench {
namespace {

namespace fs = std::filesystem;

// A frame shown sooner than this after the key that ended a trial is not the next onset: it
// belongs to the trial before (its too-slow message, its red X going, its screen cleared).
constexpr double Onset_Not_Before_Ms = 200;

// A frame the server showed after the key that ended its trial was due before that key: it
// still shows the trial. An onset is due the interval after the key; this much less marks the
// frames due before it.
constexpr double Stale_Margin_Ms = 50;
// The program writes a frame's line once it has the server's report of it.
constexpr double Log_Wait_Ms = 2000;
// A key this close before a stop of the server waits for it to end: it might reach the server
// only after the stop.
constexpr double Stop_Margin_Ms = 2;

}  // namespace

bool Frame_Log_Tail::Read() {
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

std::optional<Logged_Frame> Frame_Log_Tail::At_Refresh(std::uint64_t msc) const {
    const auto f = by_refresh_.find(msc);
    if (f == by_refresh_.end()) return std::nullopt;
    return f->second;
}

bool Frame_Log_Tail::Fallback_Due_From(double ms) const {
    return static_cast<double>(latest_fallback_due_us_) / 1000.0 >= ms;
}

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
        case Request_Kind::Raise:
            request.Sent_Ms = x_.Ask_To_Raise();
            break;
        case Request_Kind::Move_Resize:
            request.Sent_Ms = x_.Ask_To_Move_Resize_In_Place();
            break;
        case Request_Kind::Configure_Notify:
            request.Sent_Ms = x_.Send_Configure_Notify();
            break;
        case Request_Kind::Cover_Corner:
            request.Sent_Ms = x_.Cover_Corner();
            break;
    }
    if (request.Kind == Request_Kind::Switch_Desktop ||
        request.Kind == Request_Kind::Move_To_Desktop) {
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

bool Bench::Wait_For_Server(const Report_Handler& meanwhile) {
    if (!stops_.Under_Way(Stop_Margin_Ms)) return false;
    const double deadline = Deadline(Stop_Margin_Ms + o_.Stop_Ms + 5000);
    while (stops_.Under_Way(Stop_Margin_Ms)) {
        if (Now_Ms() > deadline) Fail("the X server was not let run again after its stop");
        Pump_Until(std::min(Now_Ms() + 1, deadline), meanwhile);
    }
    return true;
}

void Bench::Fail(const std::string& what) {
    x_.Save_Screenshot(work_ + "/failure.ppm");
    throw Bench_Failure(what);
}

void Bench::Check_Running() {
    std::string how;
    if (!server_.Running(&how)) Fail("the X server " + how);
    if (!program_.Running(&how)) Fail("the program " + how + " (see " + work_ + "/kolt.log)");
    if (o_.Hold_Reports_Ms > 0 && !proxy_.Running(&how)) Fail("the report proxy " + how);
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
    if (o_.Stop_Server) {
        const std::string error = stops_.Start(server_.Id());
        if (!error.empty()) throw Bench_Failure("--stop-server: " + error);
        x_.Stopped_By(&stops_);
    }
    const std::string connected =
        x_.Connect(display_, Now_Ms() + 10000, [&] { return server_.Running(); });
    if (!connected.empty())
        throw Bench_Failure("the X server on " + display_ + ": " + connected + " (see " + work_ +
                            (o_.Weston ? "/weston.log)" : "/xvfb.log)"));
    if (Window_Manager()) Start_Window_Manager();
    if (o_.Restack) x_.Watch_Configures();
    program_display_ = display_;
    if (o_.Hold_Reports_Ms > 0) Start_Report_Proxy();
    if (o_.Stray_Keys || o_.Late_Keys || Window_Manager()) key_repeat_ = x_.Key_Repeat_On();
    // The display's own refreshes, for a program that presents no frames at them.
    probed_ = x_.Probe_Refreshes(30, 2000);
    places_ = std::make_unique<Screen_Places>(x_.Screen_Width(), x_.Screen_Height(), o_.N,
                                              o_.Test_Blocks);

    fs::create_directories(work_ + "/config");
    // The program appends to its frame log: one left from another run would pair wrongly.
    fs::remove(work_ + "/frames.log", ignored);
    const std::string started = program_.Start({program.string()}, work_,
                                               {{"DISPLAY", program_display_},
                                                {"QT_QPA_PLATFORM", "xcb"},
                                                {"XDG_CONFIG_HOME", work_ + "/config"},
                                                {"KOLT_FRAME_LOG", work_ + "/frames.log"}},
                                               work_ + "/kolt.log");
    if (!started.empty()) throw Bench_Failure("the program: " + started);
}

void Bench::Start_Report_Proxy() {
    const int server = std::stoi(display_.substr(1));
    std::string error;
    for (int display = server + 1; display <= server + 9; ++display) {
        program_display_ = ":" + std::to_string(display);
        error = proxy_.Start(program_display_, display_, x_.Present_Opcode(), o_.Hold_Reports_Ms,
                             work_ + "/held_reports.log");
        if (error.empty()) return;
    }
    throw Bench_Failure("the report proxy: " + error);
}

void Bench::Hold_Next_Onset(double key_ms, int next_trial) {
    if (o_.Hold_Reports_Ms <= 0 || (o_.Hold_First_Only && next_trial > 0)) return;
    proxy_.Hold_Shown_Within(key_ms + Interval_Ms - Hold_From_Before_Ms,
                             key_ms + Interval_Ms + Hold_To_After_Ms);
}

void Bench::Await_Trial_End(const Block_Places& a, const char* right_key, int trial, Trial_Run& run,
                            double& ended_ms, const Report_Handler& meanwhile) {
    const auto gone = [&](const X_Report& r) {
        if (meanwhile) meanwhile(r);
        return (r.What == X_Report::Kind::Presented || r.Area.Meets(a.Sample) ||
                r.Area.Meets(a.Target)) &&
               !Stimulus_Shown(a);
    };
    // When the bench saw the trial leave the screen; one gone when first looked at ended as its
    // key came.
    double seen_gone_ms = ended_ms;
    const auto ended_by = [&](double until_ms) {
        if (!Stimulus_Shown(a)) return true;
        const bool gone_now = Pump_Until(until_ms, gone) || !Stimulus_Shown(a);
        if (gone_now) seen_gone_ms = Now_Ms();
        return gone_now;
    };
    if (!ended_by(run.Response_Ms + o_.Hold_Reports_Ms + Held_End_Wait_Ms)) {
        Check_Running();
        Wait_For_Window_Back(meanwhile);
        run.Second_Key_Ms = run.Response_Ms = ended_ms = seen_gone_ms = x_.Key(right_key, true);
        Pump_Until(Now_Ms() + 60, meanwhile);
        x_.Key(right_key, false);
        if (!ended_by(Deadline(5000))) Fail("a trial did not end on a second right key");
    }
    // A trial the program ended only at the late report (its key held for it) was on the screen
    // until then, and the interval runs from there: the next onset's hold follows it, the margin
    // taking in the time the bench took to see the screen change.
    Hold_Next_Onset(std::max(ended_ms, seen_gone_ms - Seen_Gone_Margin_Ms), trial + 1);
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
    Plan_Window_Requests(order.size());
    for (std::size_t block = 0; block < order.size(); ++block) {
        const int index = static_cast<int>(block);
        Wait_For_Screen(2 + index, "block " + std::to_string(index + 1), 30000);
        Run_Block(order[block], index);
    }
    Wait_For_Screen(2 + static_cast<int>(order.size()), "the lock screen", 30000);
    round_trip_ms_ = x_.Round_Trip_Ms();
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
    Hold_Next_Onset(ended_ms, 0);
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
                // The program logs a frame once it has the report, which the proxy may hold
                // past the answer's moment: a frame shown at or after the onset's moment is
                // the onset.
                const bool held =
                    o_.Hold_Reports_Ms > 0 &&
                    frame.Refresh_Ms() >= due_from + Stale_Margin_Ms - Hold_From_Before_Ms;
                if (!line && !held && logged && Now_Ms() < frame.Received_Ms + Log_Wait_Ms) break;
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
        const bool hold = Plan_Stray_Keys(trial, right_key, holds_in_block, run, plan);
        Plan_Shift_Left(hold, run, plan);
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
            Wait_For_Server(during_trial);
            run.First_Key_Ms = Press_Key(wrong_key, during_trial);
            run.Wrong_First = true;
        }
        if (run.Shift_Ms) {
            Pump_Until(run.Onset_Ms + *run.Shift_Ms, during_trial);
            Check_Running();
            Wait_For_Window_Back(during_trial);
            Wait_For_Server(during_trial);
            Press_Key("Shift_L", during_trial);
        }
        if (run.Left_Ms) {
            Pump_Until(run.Onset_Ms + *run.Left_Ms, during_trial);
            Check_Running();
            Wait_For_Window_Back(during_trial);
            Wait_For_Server(during_trial);
            Press_Key("Left", during_trial);
        }
        Pump_Until(run.Onset_Ms + plan.Latency_Ms, during_trial);
        Check_Running();
        Wait_For_Window_Back(during_trial);
        // Its moment in a stop, the bench held up by the stopped server or waiting for it.
        const bool waited = Wait_For_Server(during_trial);
        run.Answer_After_Stop = waited || stops_.Stopped_At(run.Onset_Ms + plan.Latency_Ms);
        run.Response_Ms = ended_ms = x_.Key(right_key, true);
        if (!run.Wrong_First) run.First_Key_Ms = run.Response_Ms;
        // The server stopped just after the next onset's moment, while that frame is on its way
        // or just shown.
        if (o_.Stop_Server && trial + 1 < 4 * o_.N)
            stops_.Plan(run.Response_Ms + o_.Stop_After_Key_Ms, o_.Stop_Ms);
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
        if (o_.Hold_Reports_Ms > 0)
            Await_Trial_End(a, right_key, trial, runs.back(), ended_ms, [&](const X_Report& r) {
                watch_red_x(r);
                return false;
            });
        // A window manager's request near the next onset, which comes the interval after this
        // key.
        Time_Next_Window_Request(trial, ended_ms);
    }
    // The feedback's first showing: the refresh of a frame that showed it (none of those that
    // left the last trial's screen as its key came), or its first drawing.
    Feedback_Seen& feedback = feedbacks_.emplace_back();
    feedback.Last_Key_Ms = runs.back().Response_Ms;
    const auto feedback_shown = [&](const X_Report& r) {
        const bool presented = r.What == X_Report::Kind::Presented &&
                               r.Refresh_Ms() >= feedback.Last_Key_Ms + Interval_Ms / 2;
        const bool drawn = r.What == X_Report::Kind::Drawn && r.Area.Meets(a.Percent_Caption);
        if ((!presented && !drawn) || x_.Ink_Width(a.Percent_Caption) == 0) return false;
        const double at = presented ? r.Refresh_Ms() : r.Received_Ms;
        feedback.Shown_Ms = std::min(feedback.Shown_Ms.value_or(at), at);
        return drawn;
    };
    Wait_Until("the feedback of " + name, 5000, [&](const X_Report& r) {
        watch_red_x(r);
        return feedback_shown(r);
    });
    // The report of the refresh that showed it may come after its drawing.
    Pump_Until(std::max(Now_Ms(), held_ ? held_->Release_Ms + 1 : 0.0) + 400,
               [&](const X_Report& r) {
                   feedback_shown(r);
                   return false;
               });
    Wait_For_Server({});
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

}  // namespace kolt::timing_bench
