// Timed frames through the X server's Present extension: a drawn frame is copied into a pixmap
// of the window's size on a connection of the program's own, presented for the first refresh
// whose predicted time is at or after the frame's moment (Refresh_Timeline), and stamped with
// the time the server reports for the refresh that showed it (on the monotonic clock, the tick
// clock's base). A server may show a presented pixmap itself (it flips) until a later frame
// replaces it: a frame is drawn only into a pixmap the server has reported idle
// (Present_Pixmaps). Qt's own painting never uses Present: it puts its frames on the window at
// once.
#pragma once

#include <QImage>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/present_pixmaps.h"
#include "ui/refresh_timeline.h"
#include "ui/x_window_keys.h"

struct xcb_connection_t;
struct xcb_special_event;

namespace kolt {

class Tick_Clock;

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
    // How the server put a frame on the screen (its completion's mode): a copy into the
    // window, the pixmap itself shown (a flip), or skipped for a later frame.
    enum class Mode { None, Copy, Flip, Skip };
    static const char* Mode_Name(Mode mode);
    struct Result {
        Outcome What = Outcome::Failed;
        std::int64_t Onset_Us = 0;
        std::uint64_t Msc = 0;
        Mode How = Mode::None;
        std::optional<std::int64_t> Sent_Us;  // when the frame was handed to the server
        // For a frame timed from an onset: the onset's refresh and the refreshes counted on.
        std::optional<std::pair<std::uint64_t, std::int64_t>> Counted;
        std::string Why;  // for Failed
    };
    // Follows the window: sizes its pixmaps to it, learns its refreshes and sees its keys.
    bool Attach(std::uint32_t window, std::string& why_not);
    // Presents `frame`, the window's whole content, for the first refresh at or after `due_us`
    // and waits for the server's report of it. With `drop_after_key`, a key pressed on the
    // window before `due_us` (and after the last frame shown) keeps the frame off the screen.
    // With `from_onset_us`, an onset it returned, the frame goes to the refresh the delay from
    // it counts to (Refreshes_After_Onset). A frame shown while the window was not viewable (a
    // window manager had unmapped it) is no onset: it is presented again once the window is.
    Result Present(const QImage& frame, std::int64_t due_us, bool drop_after_key,
                   std::optional<std::int64_t> from_onset_us = std::nullopt);
    double Refresh_Us() const { return timeline_.Period_Us(); }
    // Puts the frame into an idle pixmap without presenting it: what changes in the next frame
    // is all that goes to the server then.
    void Upload(const QImage& frame);

  private:
    X_Present(xcb_connection_t* connection, Tick_Clock& clock);
    // Reads what the server sent, without waiting; false when the connection broke.
    bool Drain();
    // Waits up to `until_us` for something from the server.
    void Wait_For_Server(std::int64_t until_us);
    // Presents the pixmap in `slot` for refresh `msc` (0: the next); returns the serial.
    std::uint32_t Send_Pixmap(std::size_t slot, std::uint64_t msc);
    // A pixmap the server has let go of, made if need be; none when every one is still the
    // server's by `until_us`.
    std::optional<std::size_t> Take_Pixmap(std::int64_t until_us);
    // Makes the pixmap in `slot` hold `image`: rows that `base` (a pixmap) holds as `image` has
    // them are copied on the server, the other changed rows are sent.
    void Fill(std::size_t slot, const QImage& image, std::optional<std::size_t> base);
    // A pixmap that holds what the screen shows now, to present in place of a dropped frame.
    std::optional<std::size_t> Screen_As_It_Is();
    // Presents again, for the next refresh, what the pixmap in `slot` holds.
    std::optional<std::uint32_t> Send_Again(std::size_t slot);
    // Whether the window is on the screen: none when it is gone.
    std::optional<bool> Viewable();
    // Asks the server for reports of the refreshes after `msc`, to learn the period from.
    void Ask_For_Refreshes(std::uint64_t msc, bool far_ones);
    void Detach();

    xcb_connection_t* connection_;
    Tick_Clock& clock_;
    std::uint32_t window_ = 0;
    struct Pixmap {
        std::uint32_t Id = 0;
        QImage Holds;  // what the pixmap holds (null: not known)
    };
    std::vector<Pixmap> pixmaps_;  // by the slots of pool_
    Present_Pixmaps pool_;
    QImage shown_;  // what the screen shows, as the last frame shown left it
    std::uint32_t gc_ = 0;
    std::uint32_t event_id_ = 0;
    xcb_special_event* events_ = nullptr;
    int width_ = 0, height_ = 0, depth_ = 0;
    Refresh_Timeline timeline_;
    std::uint64_t refreshes_asked_through_ = 0;
    std::uint32_t serial_ = 0;
    // Completions read, by serial: the refresh and its time, and whether the frame was skipped.
    struct Completion {
        std::uint32_t Serial;
        std::uint64_t Msc;
        std::int64_t Ust_Us;
        Mode How;
    };
    std::deque<Completion> completions_;
    X_Window_Keys keys_;
    std::int64_t last_onset_us_ = 0;
    std::deque<std::pair<std::int64_t, std::uint64_t>> onsets_;  // recent onsets' refreshes
};

// On a Wayland desktop the program runs through XWayland, where Present times its frames,
// unless the user chose Qt's platform or no X server answers at DISPLAY (then Qt's own choice
// stands, and X11_Platform_Note() says why). Call before the application is made.
void Prefer_X11_Platform(int argc, char** argv);
const std::string& X11_Platform_Note();

}  // namespace kolt
