// Timed frames through the X server's Present extension: a drawn frame is copied into a pixmap
// of the window's size on a connection of the program's own, presented for the first refresh
// whose predicted time is at or after the frame's moment, and stamped with the time the server
// reports for the refresh that showed it (on the monotonic clock, the tick clock's base).
// Qt's own painting never uses Present: it puts its frames on the window at once.
#pragma once

#include <QImage>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/x_window_keys.h"

struct xcb_connection_t;
struct xcb_special_event;

namespace kolt {

class Tick_Clock;

// Which refresh comes when: a refresh's predicted time lies on the least-squares line through the
// recent reports, moved to their middle; a frame
// goes to the first refresh that lies a margin after its moment, so that it is not seen before
// the moment it was chosen for.
class Refresh_Timeline {
  public:
    // The server reported refresh `msc` at `ust_us`.
    void Add(std::uint64_t msc, std::int64_t ust_us);
    bool Known() const { return period_us_ > 0; }
    double Period_Us() const { return period_us_; }
    // The first refresh whose predicted time lies the margin (0.6 ms) after `due_us`, and that
    // time.
    std::pair<std::uint64_t, std::int64_t> First_At_Or_After(std::int64_t due_us) const;

  private:
    // The time of refresh `msc` on the line.
    double Line_At(std::uint64_t msc) const;

    std::deque<std::pair<std::uint64_t, std::int64_t>> recent_;
    std::pair<std::uint64_t, std::int64_t> anchor_{};  // the newest report
    double offset_us_ = 0;                             // the line's distance above it
    double period_us_ = 0;
};

class X_Present {
  public:
    // A connection of its own to the X server that Qt shows on; none, with the reason, where
    // Present cannot time frames (no X server, no Present, or its times not on this machine's
    // monotonic clock, as on a remote display).
    static std::unique_ptr<X_Present> Open(Tick_Clock& clock, std::string& why_not);
    ~X_Present();
    X_Present(const X_Present&) = delete;
    X_Present& operator=(const X_Present&) = delete;

    enum class Outcome {
        Shown,    // on the screen at the refresh reported
        Dropped,  // a key before the frame's moment kept it off the screen
        Failed,   // nothing is known about it: the caller must show it another way
    };
    struct Result {
        Outcome What = Outcome::Failed;
        std::int64_t Onset_Us = 0;
        std::uint64_t Msc = 0;
        std::optional<std::int64_t> Sent_Us;  // when the frame was handed to the server
        std::string Why;                      // for Failed
    };
    // Follows the window: sizes its pixmaps to it, learns its refreshes and sees its keys.
    bool Attach(std::uint32_t window, std::string& why_not);
    // Presents `frame`, the window's whole content, for the first refresh at or after `due_us`
    // and waits for the server's report of it. With `drop_after_key`, a key pressed on the
    // window before `due_us` (and after the last frame shown) keeps the frame off the screen.
    Result Present(const QImage& frame, std::int64_t due_us, bool drop_after_key);
    double Refresh_Us() const { return timeline_.Period_Us(); }
    // Puts the frame into the pixmap without presenting it: what changes in the next frame is
    // all that goes to the server then.
    void Upload(const QImage& frame);

  private:
    X_Present(xcb_connection_t* connection, Tick_Clock& clock);
    // Reads what the server sent, without waiting; false when the connection broke.
    bool Drain();
    // Waits up to `until_us` for something from the server.
    void Wait_For_Server(std::int64_t until_us);
    std::uint32_t Send_Pixmap(std::uint32_t pixmap, std::uint64_t msc);
    void Detach();

    xcb_connection_t* connection_;
    Tick_Clock& clock_;
    std::uint32_t window_ = 0;
    std::uint32_t pixmap_ = 0;
    std::uint32_t spare_ = 0;  // the window as it is, presented in place of a dropped frame
    std::uint32_t gc_ = 0;
    std::uint32_t event_id_ = 0;
    xcb_special_event* events_ = nullptr;
    int width_ = 0, height_ = 0, depth_ = 0;
    QImage uploaded_;  // what the pixmap holds
    Refresh_Timeline timeline_;
    std::uint32_t serial_ = 0;
    // Completions read, by serial: the refresh and its time, and whether the frame was skipped.
    struct Completion {
        std::uint32_t Serial;
        std::uint64_t Msc;
        std::int64_t Ust_Us;
        bool Skipped;
    };
    std::deque<Completion> completions_;
    X_Window_Keys keys_;
    std::int64_t last_onset_us_ = 0;
};

// On a Wayland desktop the program runs through XWayland, where Present times its frames,
// unless the user chose Qt's platform. Call before the application is made.
void Prefer_X11_Platform(int argc, char** argv);

}  // namespace kolt
