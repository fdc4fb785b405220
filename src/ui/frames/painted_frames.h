// The failed frames Qt painted where the server flips, whose onset waits for the server. Qt's
// painting goes into the window's pixmap, which on such a server is the pixmap of a flip handed
// to the driver and not completed yet (a GPU holding it up): the screen shows what was painted
// only once that flip completes. A frame painted so is not stamped at its painting; its onset
// is the next completion the server reports for it: its own flip's, the flip of the failed
// frame it was presented again from, or a later frame's (the server shows a later frame only
// after the pending flip, so that one was up by then). A failure reported instead, or no report
// within Pending_Flip_Wait_Us, leaves it stamped late at its painting. A change of the window
// (moved, resized) while a flip is pending makes the server give the window the screen's own
// pixmap at once: what is painted then is up only as the server unflips, at the refresh after
// that flip completes. Plain C++: the caller's clock and timer say when.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/display.h"
#include "ui/frames/late_stamps.h"
#include "ui/frames/present_pixmaps.h"
#include "ui/frames/present_schedule.h"

namespace kolt {

// How long a failed frame painted waits, at most, for the server's report of the flip pending
// as it was painted, before it is stamped late at its painting: as long again as the frame
// waited for its own report.
constexpr std::int64_t Pending_Flip_Wait_Us = 150'000;

class Painted_Frames {
  public:
    struct Painted {
        std::uint64_t Frame = 0;
        std::uint64_t Again_Of = 0;  // the failed frame it was presented again from, or 0
        std::int64_t Due_Us = 0;
        std::int64_t Painted_Us = 0;
        Display::Shown Then;
        // Painted into the screen's own pixmap, which is up this long after the completion of
        // the flip pending as the window changed (a refresh: the unflip's).
        std::int64_t Unflip_Us = 0;
    };
    // A failed frame whose screen Qt painted, shown the way `way` says: true where the screen
    // may show the painting only once a pending flip completes (Paint_And_Await_Flip), and the
    // frame waits here; false where the painting is on the screen as it is done, its stamp.
    bool Paint(Failed_Way way, Painted painted);
    // What became of a frame that waited: the refresh that showed it, as the server reported
    // it; none where it is stamped late at its painting.
    struct Taken {
        Painted Frame;
        std::optional<std::int64_t> Shown_Us;
    };
    // A report of the server's: the frames it settles, oldest first, before the frame it
    // reports is handed on.
    std::vector<Taken> Report(const Present_Report& report);
    // The frames whose wait is over at `now_us` (every one with Ending::All), stamped late.
    std::vector<Taken> Expired(std::int64_t now_us, Ending ending = Ending::Due);
    // The window changed while frames were pending, told in the server's order among the
    // completions (Report): what is painted until the server reports the next completion is up
    // a refresh (`refresh_us`) after it. Whether a frame waiting was painted before the change or
    // after it is not known (Qt paints on a connection of its own, whose requests the server
    // orders apart): it is taken as after, so that no onset comes before its screen.
    void Window_Changed(std::int64_t refresh_us);
    // When the first frame's wait is over; none while none waits.
    std::optional<std::int64_t> Next_Deadline_Us() const;
    bool Empty() const { return waiting_.empty(); }

  private:
    std::deque<Painted> waiting_;
    // Since the window changed while frames were pending, until the next completion: a refresh.
    std::int64_t unflip_us_ = 0;
};

}  // namespace kolt
