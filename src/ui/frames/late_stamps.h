// The frames a display stamped late (its server did not report them), and what their second
// call says: `Earlier` where the server's report of a showing before the stamp comes, `Settled`
// once none is waited for any longer. A report that comes after `Settled` still gives one more
// call, `Earlier`, so that records taken from the stamp can be put right: the frames whose stamp
// stood are kept for it, as many as the frames stamped late. Plain C++: the caller's clock and
// timer say when.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/display.h"

namespace kolt {

// Frames stamped late whose server's report may still come, at most; and as many frames whose
// stamp stood. The oldest is settled, or forgotten, first.
constexpr std::size_t Stamped_Late_Kept = 8;

// Whose wait for the server a display ends: the frames whose wait is over by now, or all of them
// (it gave the server up: no report comes any more).
enum class Ending { Due, All };

class Late_Stamps {
  public:
    // Frame `frame` (or `again_of`, the failed frame it was presented again from, 0 for none)
    // was stamped late at `stamp_us`: `then` gets its second call.
    void Add(std::uint64_t frame, std::uint64_t again_of, std::int64_t stamp_us,
             Display::Shown then);
    // The frames whose wait for an earlier report is over at `now_us` (all of them with
    // Ending::All) are told that their stamps stand; true where any was.
    bool Settle(std::int64_t now_us, Ending ending);
    // When the next frame's wait is over; none while no frame waits.
    std::optional<std::int64_t> Next_Settle_Us() const;
    // The server's report, after all, of frame `frame` (itself, or one presented again from it):
    // the time of the refresh that showed it, none where it was skipped. A frame waiting gets its
    // second call; one whose stamp stood gets `Earlier` where it was shown before the stamp.
    // Either is then forgotten. True where the report was of a frame kept.
    bool Report(std::uint64_t frame, std::optional<std::int64_t> shown_us);
    bool Waiting() const { return !waiting_.empty(); }

  private:
    struct Stamped {
        std::uint64_t Frame;
        std::uint64_t Again_Of;
        std::int64_t Stamp_Us;
        Display::Shown Then;
        bool Of(std::uint64_t frame) const {
            return Frame == frame || (Again_Of && Again_Of == frame);
        }
    };
    void Stood(Stamped stamped);
    std::deque<Stamped> waiting_;
    std::deque<Stamped> stood_;
};

}  // namespace kolt
