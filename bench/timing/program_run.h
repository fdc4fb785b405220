// Driving the program: the bench starts the X server (Xvfb, or weston's Xwayland), a window
// manager and a load where asked, and the program, and takes the part of the researcher and
// of a participant through XTest, watching what the server reports and the program logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "key_plans.h"
#include "machine_load.h"
#include "options.h"
#include "processes.h"
#include "report.h"
#include "report_hold_proxy.h"
#include "screen_places.h"
#include "x_driver.h"

namespace kolt::timing_bench {

// The program waits this long after the key that ends a trial before the next onset, and the
// instructions stay this long after the space bar before that wait begins.
inline constexpr double Interval_Ms = 400;
inline constexpr double Instructions_Stay_Ms = 100;

// The program's frame log as it grows: when each frame it presented was due.
class Frame_Log_Tail {
  public:
    explicit Frame_Log_Tail(std::string path) : path_(std::move(path)) {}
    // Reads the lines written since the last call; false while there is no log.
    bool Read();
    std::optional<Logged_Frame> At_Refresh(std::uint64_t msc) const;
    // A frame due at or after `ms` was presented without a refresh report.
    bool Fallback_Due_From(double ms) const;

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
    // Each block's feedback as the bench saw it, the last key as the bench sent it.
    const std::vector<Feedback_Seen>& Feedbacks() const { return feedbacks_; }
    // The server's key repeat, as --stray-keys set it.
    const std::string& Key_Repeat() const { return key_repeat_; }
    int Holds() const { return holds_; }
    // The window manager's requests sent (--iconify, --desktops), with the window they were
    // for, and when the bench undid one the program had not.
    enum class Request_Kind {
        Iconify,
        Switch_Desktop,
        Move_To_Desktop,
        // --restack: the window raised (a ConfigureRequest the server hands openbox), moved and
        // sized to where it is (_NET_MOVERESIZE_WINDOW), told of its place by a synthetic
        // ConfigureNotify, and a window of the bench's own over a corner of the screen raised
        // over it or taken away, in turn.
        Raise,
        Move_Resize,
        Configure_Notify,
        Cover_Corner
    };
    struct Window_Request {
        Request_Kind Kind = Request_Kind::Iconify;
        double Sent_Ms = 0;
        Window On = 0;
        std::optional<double> Undone_By_Bench_Ms;
    };
    const std::vector<Window_Request>& Window_Requests_Sent() const { return requests_; }
    // The moments the space bar ended each block's instructions.
    const std::vector<double>& Instructions_Ended() const { return instructions_ended_; }
    // The X server's stops (--stop-server).
    std::vector<Server_Stops::Stop> Stops() const { return stops_.Stops(); }
    // The display the program was started on: the X server's, or the report proxy's
    // (--hold-reports).
    const std::string& Program_Display() const { return program_display_; }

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
    // With --stray-keys: a trial answered after a held key's release, the answer held in
    // two trials of a block, a Shift in every other trial; true where this trial's answer
    // is to be held.
    bool Plan_Stray_Keys(int trial, const char* right_key, int& holds_in_block, Trial_Run& run,
                         Trial_Plan& plan);
    // With --shift-left: Shift and then Left before the answer in a trial with no other key
    // planned but its answer.
    void Plan_Shift_Left(bool hold, Trial_Run& run, const Trial_Plan& plan) const;
    // The window manager's requests (--iconify, --desktops) spread over the run's trials, and
    // the next one timed near the onset that follows the key ending `trial`.
    void Plan_Window_Requests(std::size_t blocks);
    void Time_Next_Window_Request(int trial, double key_ms);
    bool Window_Manager() const { return o_.Iconify || o_.Desktops || o_.Restack; }
    // Sends the next window manager's request, and undoes a desktop request the program left
    // as it was.
    void Send_Window_Request();
    void Undo_Desktop_Request();
    // Keys go where the focus is: while a desktop request keeps the window away (until the
    // program, or after a while the bench, brings it back), a key would reach none of the
    // program's windows. Receives what the server reports meanwhile.
    void Wait_For_Window_Back(const Report_Handler& meanwhile);
    // A key due while the server is stopped (--stop-server), or about to be, waits until it
    // runs again: a key it took only then would be no answer at the planned moment. Receives
    // what the server reports meanwhile; true where it waited.
    bool Wait_For_Server(const Report_Handler& meanwhile);
    // With --hold-reports: starts the proxy the program connects through, on the first free
    // display after the server's.
    void Start_Report_Proxy();
    // Has the proxy hold the report of the onset that the interval after `key_ms` brings, that
    // of the block's trial `next_trial` (from 0).
    void Hold_Next_Onset(double key_ms, int next_trial);
    // With --hold-reports, after the trial's right key: waits for the program to end the trial
    // (the stimuli gone from the screen) until the hold and a while more have passed, and
    // where it did not, sends the right key again, which is then the key that ended it.
    // Receives what the server reports meanwhile.
    void Await_Trial_End(const Block_Places& a, const char* right_key, int trial, Trial_Run& run,
                         double& ended_ms, const Report_Handler& meanwhile);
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
    Report_Hold_Proxy proxy_;
    std::string program_display_;
    X_Driver x_;
    // After the server and the connection to it: it lets the server run before either ends.
    Server_Stops stops_;
    std::unique_ptr<Screen_Places> places_;
    Frame_Log_Tail frame_log_;
    std::vector<Refresh_Report> probed_;
    std::mt19937 random_;
    std::vector<std::vector<Trial_Run>> blocks_;
    int blocks_by_refresh_ = 0;
    std::vector<Feedback_Seen> feedbacks_;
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

// Reads the data file once the program has written every block's trial rows.
std::vector<std::vector<Trial_Row>> Read_Data_File(const std::string& work, std::size_t blocks,
                                                   std::size_t trials);

}  // namespace kolt::timing_bench
