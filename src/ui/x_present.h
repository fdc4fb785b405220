// Timed frames through the X server's Present extension: a drawn frame is copied into a pixmap
// of the window's size on a connection of the program's own and handed to the server for the
// refresh that Present_Schedule chooses; its onset is the time the server reports for the
// refresh that showed it (on the monotonic clock, the tick clock's base). Nothing here waits for
// a frame's refresh: the server's reports are read when its connection has something
// (File_Descriptor) and at the schedule's deadlines (Next_Deadline_Us), by Process. A server may
// show a presented pixmap itself (it flips) until a later frame replaces it: a frame is drawn
// only into a pixmap the server has reported idle (Present_Pixmaps). Qt's own painting never
// uses Present: it puts its frames on the window at once.
#pragma once

#include <QImage>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/present_pixmaps.h"
#include "ui/present_schedule.h"

struct xcb_connection_t;
struct xcb_special_event;

namespace kolt {

class Tick_Clock;

class X_Present final : private Present_Server {
  public:
    // A connection of its own to the X server that Qt shows on; none, with the reason, where
    // Present cannot time frames (no X server, no Present, or its times not on this machine's
    // monotonic clock, as on a remote display).
    static std::unique_ptr<X_Present> Open(Tick_Clock& clock, std::string& why_not);
    ~X_Present() override;
    X_Present(const X_Present&) = delete;
    X_Present& operator=(const X_Present&) = delete;

    static const char* Mode_Name(Present_Mode mode);
    // Follows the window: sizes its pixmaps to it and learns its refreshes (without waiting for
    // them). Frames pending for another window, or the window at another size, are reported
    // failed.
    bool Attach(std::uint32_t window, std::string& why_not);
    // Hands `frame`, the window's whole content, to the server for the first refresh at or after
    // `due_us` (with `from_onset_us`, an onset reported, the delay's refreshes after it), and
    // returns at once with its number; what became of it comes from Process. None, with the
    // reason, when it cannot go this way.
    std::optional<std::uint64_t> Present(const QImage& frame, std::int64_t due_us,
                                         std::optional<std::int64_t> from_onset_us,
                                         std::string& why_not);
    // The newest pending frame gives way to `frame`, presented for the same refresh (the server
    // skips the old one while it holds it queued); returns the new frame's number, none when no
    // frame is pending.
    std::optional<std::uint64_t> Replace_Pending(const QImage& frame);
    bool Pending() const { return schedule_.Pending(); }
    // The connection's file descriptor: Process when it is readable.
    int File_Descriptor() const;
    // Reads what the server sent and does what is due; returns what became of frames, in their
    // order. A broken connection reports every pending frame failed.
    std::vector<Present_Report> Process();
    // When Process is next due even if the server sends nothing.
    std::optional<std::int64_t> Next_Deadline_Us() const;
    bool Broken() const;
    double Refresh_Us() const { return schedule_.Timeline().Period_Us(); }
    // Whether frames are placed by a line through the server's reports (else each waits for its
    // moment and goes to the next refresh).
    bool Refreshes_Known() const { return schedule_.Timeline().Known(); }
    // Puts the frame into an idle pixmap without presenting it: what changes in the next frame
    // is all that goes to the server then.
    void Upload(const QImage& frame);

  private:
    X_Present(xcb_connection_t* connection, Tick_Clock& clock);
    // Present_Server: what the schedule asks for.
    std::optional<std::uint32_t> Send(std::uint64_t frame, std::uint64_t msc,
                                      Late late = Late::Next_Refresh) override;
    void Ask_Count() override;
    void Ask_Refreshes(std::uint64_t msc, bool far_ones) override;
    void Withdraw(std::uint64_t msc) override;
    std::optional<bool> Viewable() override;
    bool Copies() const override { return !flips_ && !xwayland_; }

    // Reads what the server sent, without waiting: idle pixmaps at once, reports into unread_.
    // Called after every request that may have read from the connection (a large one lets
    // libxcb read the server's replies into its queue while it writes): the file descriptor no
    // longer shows what is queued.
    void Read_Events();
    // Hands the reports read to the schedule, in their order: before it acts, so that a report
    // read late (the event loop held) is never taken for the server's silence.
    void Hand_Over();
    // A pixmap the server has let go of, made if need be; none when every one is still the
    // server's after a short wait.
    std::optional<std::size_t> Take_Pixmap();
    // A frame not reported yet: its image, and the pixmap drawn for it, with the drawing's
    // number (the pixmap may have been drawn over since).
    struct Frame {
        QImage Image;
        std::size_t Slot = 0;
        std::uint64_t Drawing = 0;
    };
    // Draws `image` into an idle pixmap; none when no pixmap is free.
    std::optional<Frame> Draw(const QImage& image);
    // Makes the pixmap in `slot` hold `image`: rows that `base` (a pixmap) holds as `image` has
    // them are copied on the server, the other changed rows are sent.
    void Fill(std::size_t slot, const QImage& image, std::optional<std::size_t> base);
    std::uint32_t Send_Pixmap(std::size_t slot, std::uint64_t msc, Late late);
    bool Fits(const QImage& frame) const;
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
    std::uint32_t nothing_ = 0;  // a pixmap of one pixel, presented off the window to withdraw
    std::uint32_t gc_ = 0;
    std::uint32_t event_id_ = 0;
    xcb_special_event* events_ = nullptr;
    int width_ = 0, height_ = 0, depth_ = 0;
    std::uint32_t serial_ = 0;
    std::map<std::uint64_t, Frame> frames_;
    // Reports read and not yet handed to the schedule.
    struct Report {
        std::uint32_t Serial;
        std::uint64_t Msc;
        std::int64_t Ust_Us;
        std::optional<Present_Mode> How;  // none: a notice of a refresh
    };
    std::deque<Report> unread_;
    bool flips_ = false;     // the server has flipped a frame of the window
    bool xwayland_ = false;  // the server is an Xwayland
    Present_Schedule schedule_;
};

}  // namespace kolt
