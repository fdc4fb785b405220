// The bench's hands and eyes on the X server: mouse clicks and keys through XTest, what the
// server reports as drawn (XDamage), and the refreshes at which the program's frames were
// shown (Present), each stamped with the monotonic time at which the bench handed it over or
// received it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "processes.h"
#include "report.h"
#include "screen_places.h"

namespace kolt::timing_bench {

// CLOCK_MONOTONIC in milliseconds: the clock the program's own tick clock runs on.
double Now_Ms();

// A report from the server and when the bench received it: a part of the screen drawn, or a
// frame of the program's that the server put on the screen at a refresh.
struct X_Report {
    enum class Kind { Drawn, Presented };
    Kind What = Kind::Drawn;
    Pixel_Rect Area;         // drawn
    Refresh_Report Refresh;  // presented
    double Received_Ms = 0;
    double Refresh_Ms() const { return static_cast<double>(Refresh.Ust_Us) / 1000.0; }
};

// Returns true to stop the pump.
using Report_Handler = std::function<bool(const X_Report&)>;

class X_Driver {
  public:
    X_Driver() = default;
    X_Driver(const X_Driver&) = delete;
    X_Driver& operator=(const X_Driver&) = delete;
    ~X_Driver();

    // Connects by the deadline, while `server_running` holds. Returns an error text, empty
    // when connected.
    std::string Connect(const std::string& display_name, double deadline_ms,
                        const std::function<bool()>& server_running);
    int Screen_Width() const { return screen_.Width; }
    int Screen_Height() const { return screen_.Height; }
    // The server reports when frames presented on a window were shown.
    bool Has_Present() const { return present_opcode_ != 0; }
    // Present's major opcode, as the server answered the bench's QueryExtension; 0 without it.
    int Present_Opcode() const { return present_opcode_; }

    // Writes every key, drawn area and presented frame, with its time, into a file.
    void Trace_To(const std::string& path);
    // The server's stops (--stop-server), by which what came during a wait for a reply is
    // stamped.
    void Stopped_By(const Server_Stops* stops) { stops_ = stops; }

    void Click(int x, int y);
    // Turns the server's key repeat on (as a desktop has it): a key held down repeats. Returns
    // its delay and rate, as the server reports them.
    std::string Key_Repeat_On();
    // Hands a key (a key symbol's name: "d", "space", "Control_L") to the server; returns the
    // time just before it was sent.
    double Key(const char* key_name, bool press);
    void Tap(const char* key_name);
    // Types lower-case letters and digits.
    void Type(const std::string& text);

    // Receives what the server reports until `until_ms`, passing each report to the handler;
    // true when the handler stopped it early.
    bool Pump_Until(double until_ms, const Report_Handler& on_report);
    // The width of what is drawn in an area: from the first to the last column holding a
    // pixel unlike the area's top-left one (or, for red ink, a strongly red pixel); 0 when
    // there is none.
    enum class Ink { Any, Red };
    int Ink_Width(const Pixel_Rect& area, Ink ink = Ink::Any);
    // The mean of the area's pixels' red, green and blue, each 0 to 255.
    struct Colour {
        double Red = 0, Green = 0, Blue = 0;
    };
    Colour Mean_Colour(const Pixel_Rect& area);
    bool Save_Screenshot(const std::string& path);
    // The median time of requests that the server answers at once: a trip to the server and
    // back, of which the bench's times of keys and of frames each carry a part.
    double Round_Trip_Ms();
    // The next `count` refreshes of the display, as the server reports them on the root
    // window; fewer when it reports none in time, none without Present.
    std::vector<Refresh_Report> Probe_Refreshes(int count, double timeout_ms);

    // The full-screen windows mapped so far (one for every screen the program opened; a window
    // mapped again after a window manager hid it counts once).
    int Screens_Opened() const { return screens_opened_; }
    // A window manager runs: it names its window on the root window (_NET_SUPPORTING_WM_CHECK).
    bool Window_Manager_Running();
    // The keyboard's focus is on the full-screen window shown last, or a window inside it (a
    // window manager gives it as it activates a window; without one the focus follows the
    // pointer).
    bool Focus_On_Watched();
    // Asks the window manager to iconify the program's full-screen window shown last, as a
    // taskbar does (ICCCM: a WM_CHANGE_STATE client message to the root window); returns the
    // time just before it was sent.
    double Ask_To_Iconify();
    // The desktops of a window manager that has them (EWMH): how many there are, the current
    // one, and the one the watched window is on (All_Desktops where it is on every one).
    static constexpr long All_Desktops = 0xFFFFFFFF;
    long Desktops();
    long Current_Desktop();
    long Desktop_Of_Watched();
    // Asks the window manager to make another desktop the current one, as a pager does (a
    // _NET_CURRENT_DESKTOP client message to the root window); returns the time just before
    // it was sent.
    double Ask_To_Switch_Desktop(long desktop);
    // Asks it to move the watched window to a desktop (_NET_WM_DESKTOP for the program's own
    // window), as a pager does; returns the time just before it was sent.
    double Ask_To_Move_To_Desktop(long desktop);
    // Asks it to activate the watched window (_NET_ACTIVE_WINDOW), as a pager does.
    void Ask_To_Activate();
    // Restacking and configuring the program's window in the watched frame (--restack); each
    // returns the time just before it was sent. A raise from the bench's own connection, which
    // the server hands the window manager as a ConfigureRequest.
    double Ask_To_Raise();
    // Asks the window manager to move and size the window to where it is and its own size
    // (_NET_MOVERESIZE_WINDOW to the root window, as a pager does).
    double Ask_To_Move_Resize_In_Place();
    // A synthetic ConfigureNotify of the window's place and size, as a window manager sends
    // one after a move or a request it did not grant.
    double Send_Configure_Notify();
    // A window of the bench's own, one pixel at the screen's bottom right corner, mapped and
    // raised over the program's window, or at the next call taken away again (the program's
    // window then lies on top once more).
    double Cover_Corner();
    // The ConfigureNotify events of the watched frame and of the window inside it, once
    // Watch_Configures was called before the screen opened.
    void Watch_Configures() { watch_configures_ = true; }
    struct Configure_Seen {
        Window On = 0;
        bool Synthetic = false;
        double Received_Ms = 0;
    };
    const std::vector<Configure_Seen>& Configures() const { return configures_; }
    // The program's window in the watched frame is viewable, on the current desktop.
    bool Watched_Viewable_On_Current_Desktop();
    // The full-screen window shown last (a window manager's frame around the program's).
    Window Watched() const { return watched_; }
    // Every unmap and map of a full-screen window after its first, as received.
    struct Map_Change {
        Window On = 0;
        bool Mapped = false;
        double Received_Ms = 0;
    };
    const std::vector<Map_Change>& Map_Changes() const { return map_changes_; }
    // A message box titled "Alert" is open.
    bool Alert_Open() const { return alert_open_; }
    // Every frame the program presented on its windows that the server showed, in the order
    // reported; and how many it skipped (replaced by a later one before their refresh).
    const std::vector<Refresh_Report>& Presented() const { return presented_; }
    int Skipped() const { return skipped_; }
    // The time the server gave a key press it delivered to the program's full-screen windows
    // (whole milliseconds on the monotonic clock), found by the time `Key` returned for it;
    // none for a press the bench did not see delivered there.
    std::optional<double> Server_Time_Of(double sent_ms) const;
    // When every key press and click was sent, in order.
    const std::vector<double>& Presses_Sent() const { return sent_; }
    // The key presses delivered to the program's windows that the bench did not send: the
    // server's repeats of a held key.
    int Repeats_Seen() const { return repeats_seen_; }

  private:
    // A frame, or a wait for a refresh, that the server completed.
    struct Completion {
        Window On = 0;
        bool Frame = false;    // a presented frame; else a wait for a refresh
        bool Skipped = false;  // a frame never shown
        Refresh_Report Refresh;
    };
    struct Queued {
        XEvent Event;
        double Received_Ms;
        // A Present event, read out as it was taken from Xlib's queue (Xlib frees its data
        // at the next event taken).
        std::optional<Completion> Completed;
    };
    // Moves the events Xlib has read into the bench's queue, stamped with `received_ms`.
    void Drain(double received_ms);
    template <typename Request>
    auto Round_Trip(Request request);
    bool Dispatch(Queued& queued, const Report_Handler& on_report);
    // Selects the frames presented on a full-screen window of the program and the key presses
    // delivered to it.
    void Watch(Window window);
    // The screen's pixels in `area`: from the root window, or on a rootless server (Xwayland
    // under a Wayland compositor keeps none there) from the full-screen window watched last.
    XImage* Get_Image(const Pixel_Rect& area);
    void Note_Key_Press(const XKeyEvent& press, double received_ms);
    // The window that holds WM_STATE: `window` itself, or a window inside the frame a window
    // manager put around it.
    Window Client_Of(Window window);
    std::string Window_Name(Window window);
    // A client message about `window` sent to the root window, where a window manager takes
    // it; returns the time just before it was sent.
    double Ask_Window_Manager(Window window, const char* message, std::vector<long> data);
    std::optional<Pixel_Rect> Place_Of(Window window);
    // A 32-bit property's first item; none where the window has none.
    std::optional<long> Cardinal(Window window, const char* property);

    Display* display_ = nullptr;
    Window root_ = 0;
    Pixel_Rect screen_;
    int damage_event_base_ = 0;
    ::Damage damage_ = 0;
    int present_opcode_ = 0;
    std::deque<Queued> events_;
    int screens_opened_ = 0;
    std::vector<Window> screens_;
    std::vector<Map_Change> map_changes_;
    bool alert_open_ = false;
    Window alert_window_ = 0;
    Window watched_ = 0;
    bool rootless_ = false;
    std::vector<Refresh_Report> presented_;
    int skipped_ = 0;
    std::vector<Refresh_Report> probed_;
    struct Sent_Press {
        unsigned Code = 0;
        double Sent_Ms = 0;
        std::optional<double> Server_Ms;
    };
    std::vector<Sent_Press> presses_;
    std::vector<double> sent_;
    int repeats_seen_ = 0;
    FILE* trace_ = nullptr;
    const Server_Stops* stops_ = nullptr;
    bool watch_configures_ = false;
    std::vector<Configure_Seen> configures_;
    Window corner_ = 0;
    bool corner_mapped_ = false;
};

}  // namespace kolt::timing_bench
