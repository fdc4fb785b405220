// Timed frames through the X server's Present extension: a frame is drawn into one of the
// window's pixmaps, on a connection of the program's own, and handed to the server for the
// refresh that Present_Schedule chooses; its onset is the time the server reports for the
// refresh that showed it (on the monotonic clock, the tick clock's base). Nothing here waits for
// a frame's refresh: the server's reports are read when its connection has something
// (File_Descriptor) and at the schedule's deadlines (Next_Deadline_Us), by Process. A server may
// show a presented pixmap itself (it flips) until a later frame replaces it: a frame is drawn
// only into a pixmap the server has reported idle (Present_Pixmaps). The server's errors on the
// connection are read with its reports, each matched to its request by sequence number: an error
// for a frame's drawing or presentation fails the frame, and a window whose pixmaps the server
// refuses (made checked, one round trip as it is attached) is not followed, so that its frames
// are shown the other way. Qt's own painting never uses Present: it puts its frames on the
// window at once, which on a server that flips goes into the pixmap the server shows (the
// window's own while it is flipped): that pixmap is drawn anew before it is presented again
// (Window_Drawn_On), and a failed frame is presented again there, never copied onto the window
// (Way_To_Show). The keys pressed on the window come to this connection too, beside Qt's, only
// so that the program knows a key is on its way to Qt before Qt has read it: no key is taken
// from here.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/frames/present_pixmaps.h"
#include "ui/frames/present_schedule.h"

struct xcb_connection_t;

namespace kolt {

class Tick_Clock;

// The window an X event (an xcb_generic_event_t) says was changed, or 0 for another event: moved,
// resized or restacked (a window manager's word of it too), reparented or destroyed. A window
// the server flips is unflipped by such a change.
std::uint32_t Window_Changed_By(const void* xcb_event);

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
    // failed. A window whose pixmaps the server refuses (short of memory), or refused a frame's
    // request on, is not followed: it is shown the other way, and asked for again only at
    // another size.
    bool Attach(std::uint32_t window, std::string& why_not);
    // Follows no window: its pixmaps are freed, its frames still pending reported failed, and
    // no refresh of it is asked for any more.
    void Let_Go() { Detach("the window is no longer followed"); }
    // The newest key pressed on the window followed, as this connection read it: the server's
    // time of the key (whole milliseconds, their low 32 bits) and when it was read here.
    struct Key_Seen {
        std::uint32_t Time_Ms = 0;
        std::int64_t Read_Us = 0;
    };
    const std::optional<Key_Seen>& Newest_Key() const { return newest_key_; }
    // The window's pixmaps, made when it is attached: a frame is drawn into one (Take_Pixmap,
    // Copy, Put, Drawn) and presented from it. Each holds a drawing, by its number (0: nothing
    // known); the numbers start anew with each attachment (Attachment).
    std::uint64_t Attachment() const { return attachment_; }
    std::size_t Pixmaps() const { return pixmaps_.size(); }
    // The window followed is one the server refused a request for: the next Attach lets it go.
    bool Refusing() const;
    std::uint64_t Drawing(std::size_t slot) const { return pool_.Drawing(slot); }
    // A pixmap free to draw into: the server let go of it and nothing reserves it, where need be
    // after a short wait for the server to let go of one (Pixmap_Wait::Briefly); none when none
    // is free.
    enum class Pixmap_Wait { Briefly, None };
    std::optional<std::size_t> Take_Pixmap(Pixmap_Wait wait = Pixmap_Wait::Briefly);
    // Copies an area of one pixmap into another on the server: no pixel is sent.
    void Copy(std::size_t from, std::size_t to, const QRect& area);
    // Fills an area of the pixmap with one colour (0xRRGGBB) on the server: no pixel is sent.
    void Fill(std::size_t slot, const QRect& area, std::uint32_t colour);
    // Sends `pixels` into the pixmap at `at`.
    void Put(std::size_t slot, QPoint at, const QImage& pixels);
    // Sends into the pixmap the pixels of `after` that differ from `before` (what it holds at
    // `at`): the rectangle around the differences, nothing where none differ.
    void Put_Changes(std::size_t slot, QPoint at, const QImage& before, const QImage& after);
    // The pixmap holds a new drawing: its number.
    std::uint64_t Drawn(std::size_t slot) { return pool_.Drawn(slot); }
    // Copies the pixmap whole into every other pixmap free to draw into, which then hold its
    // drawing, as a view opens: no pixmap is first written in the middle of a block. The server
    // hands a new pixmap fresh pages, and their first writes (the kernel clearing them) held it
    // up for tens of milliseconds at 1920x1080 and hundreds at 3840x2160 when they fell inside
    // a block, making trials come refreshes after their moment; and a pixmap holding no known
    // drawing would be copied whole at its first frame.
    void Copy_To_Every_Pixmap(std::size_t from);
    // A frame drawn ahead reserves its pixmap until it is released.
    void Reserve(std::size_t slot) { pool_.Reserve(slot); }
    void Release(std::size_t slot) { pool_.Release(slot); }
    // Hands the pixmap to the server for the first refresh at or after `due_us` (with
    // `from_onset_us`, an onset reported, the delay's refreshes after it), and returns at once
    // with the frame's number; what became of it comes from Process. The pixmap is not drawn
    // into until the frame is reported. None, with the reason, when it cannot go this way.
    std::optional<std::uint64_t> Present(std::size_t slot, std::int64_t due_us,
                                         std::optional<std::int64_t> from_onset_us,
                                         std::string& why_not);
    // The newest pending frame gives way to the pixmap's, presented for the same refresh (the
    // server skips the old one); returns the new frame's number, none when no frame is pending.
    std::optional<std::uint64_t> Replace_Pending(std::size_t slot);
    // How a frame reported failed by the last Process is to be shown (Way_To_Show_Failed).
    Failed_Way Way_To_Show(std::uint64_t frame) const;
    // A frame reported failed, shown the other way where the server copies: its own pixmap
    // copied onto the window, and waited for (a round trip), so that its screen is on the window
    // when it returns. True when it is; false when its pixmap is gone (the window was let go of)
    // or the server refused the copy. Reports read meanwhile are kept for the next Process.
    bool Put_On_Window(std::uint64_t frame);
    // A frame reported failed, where the server flips: its own pixmap presented again, for the
    // first refresh at or after `due_us`; returns the new frame's number, whose report is the
    // failed frame's onset. None when it cannot go (its pixmap gone, no connection).
    std::optional<std::uint64_t> Present_Failed(std::uint64_t frame, std::int64_t due_us);
    // Qt is about to paint the window followed (core requests onto it): where the server flips,
    // that goes into a pixmap it has, which is then drawn anew before it is presented again.
    void Window_Drawn_On() { pool_.Window_Drawn_On(Copies()); }
    // The server's report, read since the last Process, that it showed frame `frame` after all,
    // though it was reported failed: the time of the refresh that showed it.
    std::optional<std::int64_t> Shown_After_Failure(std::uint64_t frame) const {
        return schedule_.Shown_After_Failure(frame);
    }
    // What went to the server since the connection was opened.
    struct Traffic {
        std::uint64_t Pixel_Bytes = 0;  // pixels sent (PutImage)
        std::uint64_t Images = 0;       // PutImage requests
        std::uint64_t Copies = 0;       // areas copied between pixmaps on the server
        std::uint64_t Fills = 0;        // areas filled with one colour on the server
        std::uint64_t Presents = 0;     // PresentPixmap requests
    };
    const Traffic& Sent() const { return sent_; }
    bool Pending() const { return schedule_.Pending(); }
    // The connection's file descriptor: Process when it is readable.
    int File_Descriptor() const;
    // Reads what the server sent and does what is due; returns what became of frames, in their
    // order. A broken connection reports every pending frame failed, and so does an error for a
    // request of a frame's (its drawing, its presentation) for that frame.
    std::vector<Present_Report> Process();
    // When Process is next due even if the server sends nothing.
    std::optional<std::int64_t> Next_Deadline_Us() const;
    bool Broken() const;
    double Refresh_Us() const { return schedule_.Timeline().Period_Us(); }
    // How long after their refresh recent onsets were reported (Present_Schedule).
    std::int64_t Onsets_Late_Us() const { return schedule_.Onsets_Late_Us(); }
    // Whether frames are placed by a line through the server's reports (else each waits for its
    // moment and goes to the next refresh).
    bool Refreshes_Known() const { return schedule_.Timeline().Known(); }

  private:
    X_Present(xcb_connection_t* connection, Tick_Clock& clock);
    // Present_Server: what the schedule asks for.
    std::optional<std::uint32_t> Send(std::uint64_t frame, std::uint64_t msc,
                                      Late late = Late::Next_Refresh) override;
    void Ask_Count() override;
    void Ask_Refreshes(std::uint64_t msc, Reach reach) override;
    void Withdraw(std::uint64_t msc) override;
    std::optional<bool> Viewable() override;
    bool Copies() const override { return !flips_ && !xwayland_; }

    // Reads what the server sent, without waiting: idle pixmaps at once, reports and the
    // window's changes into unread_, in the order the server sent them.
    // Called after every request that may have read from the connection (a large one lets
    // libxcb read the server's replies into its queue while it writes): the file descriptor no
    // longer shows what is queued.
    void Read_Events();
    // One of the window's Present events (a completion, a notice, an idle pixmap).
    void Read_Present_Event(const void* xcb_event);
    // Hands the reports read to the schedule, in their order: before it acts, so that a report
    // read late (the event loop held) is never taken for the server's silence.
    void Hand_Over();
    // The frame's pixmap as it is to be sent: one the server still has from an earlier
    // presentation (a frame sent again) is copied on the server into a free one first.
    std::optional<std::size_t> Slot_To_Send_From(std::uint64_t frame);
    std::uint32_t Send_Pixmap(std::uint64_t frame, std::size_t slot, std::uint64_t msc, Late late);
    // `keep`: the pixmaps (and what draws into them) are kept for the next window.
    void Detach(const char* why, bool keep = false);
    // The window's reports and key presses selected on this connection.
    void Follow_Window();
    // Before a window is let go of: the frames the server still holds are withdrawn where it
    // copies, and their completions waited for, for a bounded while, so that none of them comes
    // over what is painted on the window after.
    void Drain();
    // A frame added to the schedule from pixmap `slot`: the pixmap held for it, and whatever is
    // due now (the frame's own request among it) sent at once.
    std::uint64_t Hold_And_Send_Due(std::uint64_t number, std::size_t slot);
    // An error the server sent for a request of the program's own: the frame it belongs to is
    // failed, and the window is not followed again at its size.
    void Refused(std::uint32_t sequence, std::uint8_t code);
    // What a request sent was for, by its sequence number: an error for it names the number.
    enum class For { Drawing, Frame, Count };
    void Record(std::uint32_t sequence, For what, std::size_t slot, std::uint64_t frame = 0);

    xcb_connection_t* connection_;
    Tick_Clock& clock_;
    std::uint32_t window_ = 0;
    std::vector<std::uint32_t> pixmaps_;  // by the slots of pool_
    Present_Pixmaps pool_;
    std::uint32_t nothing_ = 0;  // a pixmap of one pixel, presented off the window to withdraw
    std::uint32_t gc_ = 0;
    std::uint32_t event_id_ = 0;       // the window's Present events (0: no window followed)
    std::uint8_t present_opcode_ = 0;  // the Present extension's, which its events carry
    int width_ = 0, height_ = 0, depth_ = 0;
    std::uint32_t serial_ = 0;
    // The frames not reported yet, and the pixmap each is presented from.
    std::map<std::uint64_t, std::size_t> frames_;
    // The frames reported failed by the last Process, and their pixmaps, held until the next
    // (Put_On_Window).
    std::map<std::uint64_t, std::size_t> failed_;
    // The frames that present a failed frame's pixmap again, kept until the Process after their
    // report: one that fails is not presented again.
    std::set<std::uint64_t> again_;
    std::uint64_t attachment_ = 0;
    Traffic sent_;
    struct Request {
        std::uint32_t Sequence;
        For What;
        std::size_t Slot;     // the pixmap drawn into, or presented
        std::uint64_t Frame;  // the frame presented
    };
    // The requests whose errors may still come, oldest first: the server has sent no event
    // after any of them that was read before the errors waiting were.
    std::deque<Request> requests_;
    std::optional<std::uint32_t> answered_;  // the newest request an event was read after
    // A window not followed (its pixmaps refused), at its size, and why.
    struct Refusal {
        std::uint32_t Window = 0;
        int Width = 0, Height = 0;
        std::string Why;
    };
    std::optional<Refusal> refused_;
    // Reports read and not yet handed to the schedule, and the window's changes among them.
    struct Report {
        std::uint32_t Serial = 0;
        std::uint64_t Msc = 0;
        std::int64_t Ust_Us = 0;
        std::optional<Present_Mode> How;  // none: a notice of a refresh
        bool Window_Changed = false;      // no report: the window changed
    };
    std::deque<Report> unread_;
    std::optional<Key_Seen> newest_key_;
    bool flips_ = false;     // the server has flipped a frame of the window
    bool xwayland_ = false;  // the server is an Xwayland
    Present_Schedule schedule_;
};

}  // namespace kolt
