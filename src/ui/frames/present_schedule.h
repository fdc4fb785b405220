// When each timed frame goes to the X server, for which refresh, and when its completion is its
// onset: decided from the server's reports alone, so that nothing waits for the server. Plain
// C++: the X calls are the Present_Server's (X_Present; a simulated server in the tests).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "ui/frames/refresh_timeline.h"

namespace kolt {

class Tick_Clock;

// The refreshes whose reports are asked for when a line starts (anew).
constexpr int Refreshes_Asked = 16;

// What the schedule asks of the X server. Nothing here waits for the server but Viewable's
// round trip; the server's answers come back through Present_Schedule::Completed and Reported.
class Present_Server {
  public:
    virtual ~Present_Server() = default;
    // Presents frame `frame` for refresh `msc` (0: the next one to begin after the request
    // arrives); returns the serial that its completion will carry, none when it cannot be sent
    // (the frame is then reported failed). A frame that arrives once its refresh has begun goes
    // to the next refresh, never on the screen before its moment; a replacement
    // (`Late::At_Once`, asked for only where Copies()) goes on at once instead: the server still
    // skips the frame it replaces when that one is queued for the refresh that has begun (a
    // server that counts a refresh as begun before its time, as Xvfb does half a period ahead,
    // holds it back till then).
    enum class Late { Next_Refresh, At_Once };
    virtual std::optional<std::uint32_t> Send(std::uint64_t frame, std::uint64_t msc,
                                              Late late = Late::Next_Refresh) = 0;
    // Asks for a report of the current refresh (a notice for refresh 0), which comes at once.
    virtual void Ask_Count() = 0;
    // Asks for reports of the Refreshes_Asked refreshes after `msc`, to learn the period from;
    // with Reach::Seconds_Ahead also of some seconds ahead, which measure it over seconds.
    enum class Reach { Next_Refreshes, Seconds_Ahead };
    virtual void Ask_Refreshes(std::uint64_t msc, Reach reach) = 0;
    // Presents nothing visible for refresh `msc`: the server skips a frame queued for that same
    // refresh in its favour (it skips a queued frame for no other refresh).
    virtual void Withdraw(std::uint64_t msc) = 0;
    // Whether the window is on the screen; none when it is gone.
    virtual std::optional<bool> Viewable() = 0;
    // Whether the server copies the window's frames and keeps each queued until its refresh, so
    // that a later request for the same refresh skips it. One that flips them, or an Xwayland,
    // takes a frame out of its queue a refresh before its target: a replacement sent after that
    // skips nothing, and one put on at once could be flipped in mid-refresh (torn).
    virtual bool Copies() const = 0;
};

// How the server put a frame on the screen (its completion's mode): a copy into the window, the
// pixmap itself shown (a flip), or skipped for a later frame for the same refresh.
enum class Present_Mode { None, Copy, Flip, Skip };

// What became of a frame, reported once, in the order the frames were added.
struct Present_Report {
    std::uint64_t Frame = 0;
    // The time of the refresh that put it on the screen; none when it was replaced, or nothing
    // is known (Failed).
    std::optional<std::int64_t> Onset_Us;
    // The server broke off, refused it, or dropped it: the caller must show it another way.
    bool Failed = false;
    const char* Why = "";  // why it failed
    std::uint64_t Msc = 0;
    Present_Mode How = Present_Mode::None;
    std::optional<std::int64_t> Sent_Us;  // when it was last handed to the server
    // For a frame timed from an onset: the onset's refresh and the refreshes counted on.
    std::optional<std::pair<std::uint64_t, std::int64_t>> Counted;
    // The screen as it stood after a key, put in a replaced frame's place: no timed frame.
    bool Replacement = false;
    // A later frame took its place: failed, it has no onset, and is not to be shown.
    bool Replaced = false;
    // The screen as it stood presented again: a replaced frame reached the screen at or after
    // its replacement's refresh, over it. No timed frame either.
    bool Again = false;
    // A frame reported failed before (and shown the other way) that the server completed after
    // all: for the log, with the refresh and mode of its completion; Onset_Us is the time it was
    // shown, which is no onset.
    bool After_Failure = false;
    std::int64_t Due_Us = 0;  // the moment it was handed over for
    // No frame's report: the server's word that the window changed (moved, resized, restacked,
    // reparented or destroyed), which unflips a window it flips, in its order among the
    // completions: a report before it came before the change; one after it came after, or was
    // held back for an earlier frame's.
    bool Window_Changed = false;
};

class Present_Schedule {
  public:
    Present_Schedule(Tick_Clock& clock, Present_Server& server) : clock_(clock), server_(server) {}

    // A window is followed (again): the current refresh and the ones after it are asked for.
    void Start();
    // A frame for the first refresh at or after `due_us` (with `from_onset_us`, an onset
    // reported, counted in refreshes from it where its refresh is known); returns its number.
    // It is sent by Step, so the caller first makes its pixmap.
    std::uint64_t Add(std::int64_t due_us, std::optional<std::int64_t> from_onset_us);
    // The newest frame not yet reported is replaced by a new one (returned; none when no frame
    // is pending) for the same refresh: sent after it for the same refresh, the server skips the
    // old one while it still holds it queued, and its report has no onset. One already on the
    // screen, or taken for its refresh (a server that flips), keeps its onset; one shown after
    // every frame that followed it has the screen as it stands presented again after it. A
    // replacement never goes before one already shown: behind that, it is sent for the next
    // refresh.
    std::optional<std::uint64_t> Replace_Newest();
    // The server's reports: a presentation's completion, and a notice of a refresh.
    void Completed(std::uint32_t serial, std::uint64_t msc, std::int64_t ust_us, Present_Mode how);
    // `count`: the answer to Ask_Count, which comes at once rather than at its refresh.
    void Reported(std::uint64_t msc, std::int64_t ust_us, bool count);
    // The server's word that the window changed, read in its order among the completions: it is
    // reported in that order (Present_Report::Window_Changed).
    void Window_Changed();
    // Nothing more will come from the server: every pending frame is reported failed.
    void Fail_All(const char* why);
    // The window is to be let go of: the frames the server still holds are withdrawn where it
    // copies (it skips them). One whose completion says the server showed it at its refresh
    // anyway (the withdrawal came once that had begun) keeps that refresh as its onset; one
    // skipped is failed (shown the other way). Returns when the last of their completions is due
    // (none when no frame is with the server).
    std::optional<std::int64_t> Withdraw_All();
    // Whether a frame is with the server, its completion not come yet.
    bool With_Server() const;
    // The server's report, read since the last Take_Frame_Reports, that it showed frame `frame`
    // after it was failed: the time of that refresh.
    std::optional<std::int64_t> Shown_After_Failure(std::uint64_t frame) const;
    // The server refused a request for frame `frame` (its presentation, or the drawing of its
    // pixmap): every pending frame that shows its image (itself, or one presented again from
    // it) is reported failed.
    void Fail_Showing(std::uint64_t frame, const char* why);
    // Does whatever is due now: asks for the count, sends, places again, polls a hidden window.
    void Step();
    // When Step next has something to do (none: only a report from the server will bring it).
    std::optional<std::int64_t> Next_Deadline_Us() const;
    // The frames reported since the last call, in their order.
    std::vector<Present_Report> Take_Frame_Reports();
    bool Pending() const { return !frames_.empty(); }
    // How long after their refresh's time on the line the recent onsets that frames may be
    // counted from were reported, the most: a frame counted from such an onset, due its delay
    // after it, has its refresh that long before its moment, so its request must be sent that
    // much earlier to reach the server before that refresh begins.
    std::int64_t Onsets_Late_Us() const;
    const Refresh_Timeline& Timeline() const { return timeline_; }

  private:
    enum class State {
        Waiting,  // not sent yet
        Sent,     // with the server, for `msc` (0: the next refresh)
        Hidden,   // shown while the window was off the screen: sent again once it is back
        Done,     // reported (kept until every frame before it is)
    };
    struct Frame {
        std::uint64_t Id = 0;
        std::int64_t Due_Us = 0;
        std::optional<std::int64_t> From_Onset_Us;
        State Now = State::Waiting;
        std::uint64_t Msc = 0;
        std::uint32_t Serial = 0;
        std::int64_t Refresh_Us = 0;  // when its refresh comes (for the next refresh: when sent)
        std::int64_t Overdue_Us = 0;  // no completion by then: the server's count is asked for
        bool Checking = false;        // the count was asked for because it is overdue
        // The refresh it is sent for, or for a frame sent for the next refresh, the count when it
        // was found overdue (0: not known yet): the server's count far past it means it is lost.
        std::uint64_t Target = 0;
        std::optional<std::uint64_t> Same_Msc;     // a replacement: sent for this refresh at once
        std::optional<std::int64_t> Wake_Us;       // waits until then (to be placed, or polled)
        std::optional<std::uint64_t> Replaced_By;  // the frame that took its place
        // Its completion was past the bound of a lost frame when the server was found silent:
        // it is given a refresh to report what it showed.
        bool Given_Refresh = false;
        const char* Withdrawn = nullptr;  // withdrawn as the window is let go of: why
        std::uint64_t Image_Of = 0;       // the frame whose image it shows
        Present_Report Report;
    };
    // A replaced frame that the server showed anyway, at refresh `msc`: where it is the last frame
    // shown (every frame after it was shown before it, none is still to come), the screen as it
    // stands goes on again at the next refresh.
    void Present_Again(const Frame& replaced, std::uint64_t msc);
    // From a window's following on, the refreshes' reports are asked for ahead, so that the line
    // is fresh when a frame is placed: a frame placed by a line gone stale would first wait for
    // the server's count, a round trip that a busy moment can make longer than the frame's lead,
    // which then misses its refresh (a replacement for that refresh would then go on before it,
    // and it over the replacement). Not only from the first frame: a view's opening can hold the
    // program past most of the refreshes asked for at its start, and the line drawn from the few
    // left would not be known by the view's first frame. A screen's timed frames may come
    // minutes apart (a participant reading instructions).
    void Keep_Fresh();
    // A refresh the server reported (a frame's completion or a count asked for): on the line.
    void Add_To_Timeline(std::uint64_t msc, std::int64_t ust_us);
    void Ask_Count();
    void Place(Frame& frame, std::uint64_t after_msc);
    // The refresh counted from the frame's onset, where the count and the line agree to a
    // refresh; it notes the count in the frame's report.
    std::optional<std::uint64_t> Counted_Refresh(Frame& frame) const;
    // A refresh's time by the line, or while it is not drawn, by its newest report and period.
    std::int64_t Time_Of(std::uint64_t msc) const;
    void Send(Frame& frame, std::uint64_t msc,
              Present_Server::Late late = Present_Server::Late::Next_Refresh);
    // `silent`: the server did not answer for a while before this count (it was stopped, or
    // starved of a processor), so it may have shown frames it has not reported yet.
    void Check_Overdue(std::uint64_t count, bool silent);
    void Poll_Hidden(Frame& frame);
    void Finish(Frame& frame, std::optional<std::int64_t> onset_us);
    // An onset a later frame may be timed from by the refreshes counted from it: `msc` the
    // refresh the server reported it at, `sent_for` the one it was sent for (0: none known).
    void Keep_Onset(std::int64_t onset_us, std::uint64_t msc, std::uint64_t sent_for = 0);
    void Fail_Frame(Frame& frame, const char* why);
    // The frames done, in their order, up to the first that is not, go to the reports.
    void Report_Done();
    // A completion of a frame failed while the server had it: reported for the log.
    void Completed_After_Failure(std::uint32_t serial, std::uint64_t msc, std::int64_t ust_us,
                                 Present_Mode how);
    // The refresh the server is at, by the line.
    std::uint64_t Count_Now() const;
    bool Fresh() const;
    // Fewer than half the refreshes asked for are still to come after `msc`.
    bool Few_Refreshes_Asked(std::uint64_t msc) const;
    double Period_Or_Default() const;

    Tick_Clock& clock_;
    Present_Server& server_;
    Refresh_Timeline timeline_;
    std::deque<Frame> frames_;
    std::uint64_t next_id_ = 0;
    std::optional<std::int64_t> newest_report_at_us_;  // when the newest report was read
    std::optional<std::int64_t> count_asked_us_;       // a count asked for and not come yet
    std::uint64_t refreshes_asked_through_ = 0;
    bool started_ = false;
    bool keep_fresh_ = false;  // a window is followed
    // Recent onsets' refreshes, and how long after its refresh's time on the line each came.
    struct Kept_Onset {
        std::int64_t Us = 0;
        std::uint64_t Msc = 0;
        std::int64_t Late_Us = 0;
    };
    std::deque<Kept_Onset> onsets_;
    std::vector<Present_Report> reports_;
    std::deque<std::pair<std::uint32_t, Present_Report>> failed_;  // by serial
};

}  // namespace kolt
