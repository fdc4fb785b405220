// The platform of the tests: virtual time that fires timers in due order as it advances,
// a display that records its frames, a recording marker port, scripted message boxes, a seeded
// random source and files in a temporary folder that can be made to refuse writes.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/screen.h"
#include "platform/platform.h"

namespace kolt::test {

class Virtual_Time final : public Tick_Clock, public Day_Clock, public Timer_Factory {
  public:
    // Whole milliseconds: a test reads them as Now_Ms().
    std::int64_t Now_Us() override { return now_ms_ * 1000; }
    float Seconds_Since_Midnight() override;
    std::unique_ptr<Timer> Create_Timer() override;

    // Moves time forward, firing every enabled timer that falls due on the way, in due order
    // (timers due at the same moment fire in the order they were created).
    void Advance(std::int64_t ms);
    // Time passes inside a handler (as in drawing a frame): the clock moves on, and timers that
    // fall due meanwhile fire at the next Advance, late.
    void Pass(std::int64_t ms) { now_ms_ += ms; }
    // Calls `call` once, as time reaches `at_ms` (before the timers that fall due in that
    // millisecond), as the event loop hands on a report of the display.
    void At(std::int64_t at_ms, std::function<void()> call);
    // Runs until no timer is enabled or the limit passes; returns the time advanced.
    std::int64_t Run_Until_Idle(std::int64_t limit_ms = 10'000'000);
    // The time at which the next enabled timer fires, or a call falls due, or -1.
    std::int64_t Next_Due() const;
    // The day clock reads this many seconds since midnight at tick 0; setting it again sets the
    // clock (as a change of the system's time would).
    void Set_Day_Start(double seconds_since_midnight) { day_start_ = seconds_since_midnight; }
    // A timer that ends at a frame (Set_Enabled_From) fires this much ahead of its moment, as
    // the program's own do, so that its frame can be ready for the refresh it falls on.
    std::int64_t frame_lead_ms = 0;

    struct Entry;

  private:
    friend class Virtual_Timer;
    std::int64_t now_ms_ = 1'000'000;
    double day_start_ = 36000.0;  // 10 o'clock
    std::vector<Entry*> timers_;
    std::uint64_t created_ = 0;
    struct Call {
        std::int64_t At_Ms;
        std::uint64_t Order;
        std::function<void()> Run;
    };
    std::vector<Call> calls_;
    std::uint64_t calls_made_ = 0;
};

// Records every frame presented; presenting can be made to take time, as drawing does.
// Without a refresh period, a frame is stamped and reported as Present returns. With one, a
// frame is shown at the first refresh (a multiple of the period) at or after both its moment and
// the end of its drawing, and after the frames still pending; a frame timed from an onset at a
// refresh comes the delay's refreshes after that one (or at the first after its drawing when
// that has passed). Its report comes from virtual time as it reaches that refresh, so keys can
// be pressed while it is pending.
class Virtual_Display final : public Display {
  public:
    explicit Virtual_Display(Virtual_Time& time) : time_(time) {}
    void Present(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                 Shown shown) override;
    bool Pending() const override;
    void Replace_Pending() override;
    void Draw_Ahead(const std::vector<Screen_State>& states) override;
    struct Frame {
        std::int64_t Due_Ms;                        // the moment it was presented for
        std::int64_t Taken_Ms;                      // the moment Present returned
        std::int64_t Onset_Us;                      // its refresh, as it is (or will be) reported
        std::optional<std::int64_t> From_Onset_Us;  // the onset it was timed from
        bool Replacement = false;                   // it took the place of a pending frame
    };
    // What the screen shows, frame by frame (a pending frame included): a replaced frame's
    // place holds the frame that replaced it.
    std::vector<Frame> frames;
    std::vector<Frame> replaced;  // frames replaced while pending, never seen
    std::int64_t present_ms = 0;  // what presenting a frame takes
    std::int64_t refresh_us = 0;  // 0: no refresh, shown at once
    // With a refresh: how long after its refresh a frame's report comes, as a display server's
    // report of a completed frame comes after it.
    std::int64_t report_ms = 0;
    // The next frames presented (with a refresh) are not reported at their refresh: each is
    // stamped late, `Stamped_After_Us` after it, as a display stamps a frame its server did not
    // report, with its moment as the earliest it can have been shown; where `Earlier_After_Ms`
    // is set, the server's report of the refresh that showed it comes that long after the stamp.
    // As the program's display does, it settles the stamp once Earlier_Report_Wait_Us have
    // passed with no report; a report due later comes after that.
    struct Late_Stamp {
        std::int64_t Stamped_After_Us;
        std::optional<std::int64_t> Earlier_After_Ms;
    };
    std::deque<Late_Stamp> late;
    // The frames asked to be drawn ahead, ask by ask, with the moment of each ask.
    struct Ahead {
        std::int64_t At_Us;
        std::vector<Screen_State> States;
    };
    std::vector<Ahead> ahead;
    // What a view does when a frame is presented: a test with real widgets paints them here.
    std::function<void()> on_present;
    // What a display does when asked to draw screens ahead: a test reads the screen as it
    // stands then, as a display that looks at it would find it.
    std::function<void()> on_draw_ahead;

  private:
    void Report(std::uint64_t id);
    Virtual_Time& time_;
    // The frames waiting for their refresh, oldest first; a replaced one has no report left.
    struct Waiting {
        std::uint64_t Id;
        std::size_t Frame;  // its place in `frames`
        std::int64_t Due_Us;
        Shown Report;
        std::optional<Late_Stamp> Late;
    };
    std::deque<Waiting> waiting_;
    std::uint64_t presented_ = 0;
};

struct Marker {
    std::int64_t Time_Ms;
    std::uint8_t Code;
    bool operator==(const Marker&) const = default;
};

class Recording_Marker_Port final : public Marker_Port {
  public:
    explicit Recording_Marker_Port(Tick_Clock& clock) : clock_(clock) {}
    void Write(std::uint8_t code) override { markers.push_back({clock_.Now_Ms(), code}); }
    std::string Describe() const override { return "recorder"; }
    std::vector<std::uint8_t> Codes() const;
    std::vector<Marker> markers;

  private:
    Tick_Clock& clock_;
};

struct Shown_Alert {
    std::string Title;
    std::string Text;
    Alert_Buttons Buttons;
};

// Answers message boxes from a queue; when the queue is empty: Yes to Yes/No questions,
// Continue to Cancel / Try Again / Continue, Ok to Ok.
// Keeps every line said to the researcher.
class Recording_Log final : public Researcher_Log {
  public:
    void Line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class Scripted_Alerts final : public Alerts {
  public:
    Alert_Answer Show(const std::string& title, const std::string& text,
                      Alert_Buttons buttons) override;
    void Answer_Next(Alert_Answer answer) { answers.push_back(answer); }
    std::vector<std::string> Texts() const;
    std::deque<Alert_Answer> answers;
    std::vector<Shown_Alert> shown;
};

// A seeded generator whose every reseed starts the next seed of a fixed series.
class Seeded_Random final : public Random_Source {
  public:
    explicit Seeded_Random(std::uint64_t seed = 1) : seed_(seed), engine_(seed) {}
    double Next() override { return engine_.Next(); }
    void Reseed_From_Clock() override {
        ++reseeds;
        engine_.Seed(++seed_ * 0x9E3779B97F4A7C15ull);
    }
    int reseeds = 0;

  private:
    std::uint64_t seed_;
    Standard_Random_Source engine_;
};

// Files in a fresh temporary folder, removed at the end; writes can be made to fail.
class Temp_Folder_Files final : public File_Store {
  public:
    Temp_Folder_Files();
    ~Temp_Folder_Files() override;
    Write_Result Append(const std::string& name, const std::string& bytes) override;
    Write_Result Replace(const std::string& name, const std::string& bytes) override;
    File_Read Read(const std::string& name, std::size_t max_bytes) override;
    // The file's content, or "" when it does not exist.
    std::string Content(const std::string& name);
    const std::filesystem::path& Folder() const { return store_.Folder(); }
    // While set, every write fails with this errno, as a full disk would.
    bool refuse_writes = false;
    int refusal_error = ENOSPC;

  private:
    Folder_File_Store store_;
};

// Picture checks answered as a test states them, by path; any other path holds a picture of 100
// by 100 pixels.
class Stated_Picture_Check final : public Picture_Check {
  public:
    std::vector<Picture_Result> Try(const std::vector<std::string>& paths) override;
    // A picture of width x height at four bytes a pixel, refused when it takes more than a
    // picture may, or has more pixels than a picture of another format (Picture_Kind::Other).
    void State(const std::string& path, std::int64_t width, std::int64_t height);
    std::map<std::string, Picture_Result> results;
    std::vector<std::string> asked;  // every path tried, in order
};

// Answers every layout check with `answer` and keeps the texts it was given; `during` runs
// while a check is on.
class Scripted_Layout_Check final : public Layout_Check {
  public:
    Layout_Check_Result Try(const std::string& text, bool rich) override {
        tried.push_back({text, rich});
        if (during) during();
        return answer;
    }
    Layout_Check_Result answer;
    std::function<void()> during;
    struct Tried {
        std::string Text;
        bool Rich;
    };
    std::vector<Tried> tried;
};

struct Virtual_Platform {
    explicit Virtual_Platform(std::uint64_t seed = 1);
    Virtual_Time time;
    Seeded_Random random;
    Recording_Marker_Port port{time};
    Scripted_Alerts alerts;
    Temp_Folder_Files files;
    Virtual_Display display{time};
    Stated_Picture_Check pictures;
    Scripted_Layout_Check layout;
    Recording_Log log;
    Platform platform{time,  time,    random,   time,   port, alerts,
                      files, display, pictures, layout, log};
};

}  // namespace kolt::test
