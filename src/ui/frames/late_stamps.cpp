/*
 * Keeps late-stamped frames in two queues, oldest first: those whose second call is still to come,
 * and those already told that their stamp stands. Time running out, too many waiting, or a report
 * no earlier than the stamp moves a frame from the first to the second. A report of an earlier
 * showing takes it out of either. A frame leaves the waiting queue before its callback runs, since
 * that may add another.
 */
#include "ui/frames/late_stamps.h"

#include <algorithm>
#include <utility>

namespace kolt {

void Late_Stamps::Add(std::uint64_t frame, std::uint64_t again_of, std::int64_t stamp_us,
                      Display::Shown then) {
    waiting_.push_back({frame, again_of, stamp_us, std::move(then)});
    if (waiting_.size() <= Stamped_Late_Kept) return;
    Stamped oldest = std::move(waiting_.front());
    waiting_.pop_front();
    Stood(std::move(oldest));
}

void Late_Stamps::Stood(Stamped stamped) {
    // Its call may present a frame, which may be stamped late in turn: it is kept first.
    const Display::Shown then = stamped.Then;
    stood_.push_back(std::move(stamped));
    if (stood_.size() > Stamped_Late_Kept) stood_.pop_front();
    // Called through the copy: the callback may come back here and drop the entry from stood_
    // while it runs.
    then(Frame_Onset{.Us = stood_.back().Stamp_Us, .Stamped_Late = true, .Settled = true});
}

bool Late_Stamps::Settle(std::int64_t now_us, Ending ending) {
    bool any = false;
    // Only the front is tested, which relies on frames being added in the order of their stamps.
    while (!waiting_.empty() && (ending == Ending::All ||
                                 now_us - waiting_.front().Stamp_Us >= Earlier_Report_Wait_Us)) {
        Stamped settled = std::move(waiting_.front());
        waiting_.pop_front();
        Stood(std::move(settled));
        any = true;
    }
    return any;
}

std::optional<std::int64_t> Late_Stamps::Next_Settle_Us() const {
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().Stamp_Us + Earlier_Report_Wait_Us;
}

bool Late_Stamps::Report(std::uint64_t frame, std::optional<std::int64_t> shown_us) {
    const auto of = [frame](const Stamped& s) { return s.Of(frame); };
    if (const auto late = std::find_if(waiting_.begin(), waiting_.end(), of);
        late != waiting_.end()) {
        const Stamped stamped = std::move(*late);
        waiting_.erase(late);
        // With a stamp of 5000, a report of 4000 corrects the onset to 4000; one of 5000, or a
        // skip, lets the stamp stand.
        if (shown_us && *shown_us < stamped.Stamp_Us) {
            stamped.Then(Frame_Onset{.Us = *shown_us, .Earlier = true});
            return true;
        }
        Stood(stamped);
        return true;
    }
    const auto stood = std::find_if(stood_.begin(), stood_.end(), of);
    if (stood == stood_.end()) return false;
    const Stamped stamped = std::move(*stood);
    stood_.erase(stood);
    if (shown_us && *shown_us < stamped.Stamp_Us)
        stamped.Then(Frame_Onset{.Us = *shown_us, .Earlier = true});
    // True even without a call: the report was of a frame kept here.
    return true;
}

}  // namespace kolt
