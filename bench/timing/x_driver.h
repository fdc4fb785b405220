// The bench's hands and eyes on the X server: mouse clicks and keys through XTest, and what
// the server reports as drawn (XDamage), each stamped with the monotonic time at which the
// bench handed it over or received it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace kolt::timing_bench {

// CLOCK_MONOTONIC in milliseconds: the clock the program's own tick clock runs on.
double Now_Ms();

struct Pixel_Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool Meets(const Pixel_Rect& other) const {
        return X < other.X + other.Width && other.X < X + Width && Y < other.Y + other.Height &&
               other.Y < Y + Height;
    }
};

// A part of the screen that the server reports drawn, and when the bench received the report.
struct Drawn_Area {
    Pixel_Rect Area;
    double Received_Ms = 0;
};

// Returns true to stop the pump.
using Drawn_Handler = std::function<bool(const Drawn_Area&)>;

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

    // Writes every key and drawn area, with its time, into a file.
    void Trace_To(const std::string& path);

    void Click(int x, int y);
    // Hands a key (a key symbol's name: "d", "space", "Control_L") to the server; returns the
    // time just before it was sent.
    double Key(const char* key_name, bool press);
    void Tap(const char* key_name);
    // Types lower-case letters and digits.
    void Type(const std::string& text);

    // Receives what the server reports until `until_ms`, passing each drawn area to the handler;
    // true when the handler stopped it early.
    bool Pump_Until(double until_ms, const Drawn_Handler& on_damage);
    // The width of what is drawn in an area: from the first to the last column holding a
    // pixel unlike the area's top-left one (or, for red ink, a strongly red pixel); 0 when
    // there is none.
    enum class Ink { Any, Red };
    int Ink_Width(const Pixel_Rect& area, Ink ink = Ink::Any);
    bool Save_Screenshot(const std::string& path);
    // The median time of requests that the server answers at once: a trip to the server and
    // back, of which the bench's times of keys and of frames each carry a part.
    double Round_Trip_Ms();

    // The full-screen windows mapped so far (one for every screen the program opened).
    int Screens_Opened() const { return screens_opened_; }
    // A message box titled "Alert" is open.
    bool Alert_Open() const { return alert_open_; }

  private:
    // Moves the events Xlib has read into the bench's queue, stamped with `received_ms`.
    void Drain(double received_ms);
    template <typename Request>
    auto Round_Trip(Request request);
    bool Dispatch(XEvent& event, double received_ms, const Drawn_Handler& on_damage);
    std::string Window_Name(Window window);

    Display* display_ = nullptr;
    Window root_ = 0;
    Pixel_Rect screen_;
    int damage_event_base_ = 0;
    ::Damage damage_ = 0;
    std::deque<std::pair<XEvent, double>> events_;
    int screens_opened_ = 0;
    bool alert_open_ = false;
    Window alert_window_ = 0;
    FILE* trace_ = nullptr;
};

}  // namespace kolt::timing_bench
