#include "ui/frames/painted_frames.h"

#include <algorithm>
#include <utility>

namespace kolt {

bool Painted_Frames::Paint(Failed_Way way, Painted painted) {
    if (way != Failed_Way::Paint_And_Await_Flip) return false;
    painted.Unflip_Us = unflip_us_;
    waiting_.push_back(std::move(painted));
    return true;
}

std::vector<Painted_Frames::Taken> Painted_Frames::Report(const Present_Report& report) {
    std::vector<Taken> taken;
    const bool shown = !report.Failed && report.Onset_Us;
    // A later frame's report settles the frames painted before it only where it is one of the
    // frames reported in their order: a late completion of a frame failed before, or of the
    // screen presented again, says nothing of the flips pending.
    const bool in_order = !report.After_Failure && !report.Again;
    bool own_reported = false;
    for (auto p = waiting_.begin(); p != waiting_.end();) {
        const bool own = report.Frame == p->Frame || (p->Again_Of && report.Frame == p->Again_Of);
        own_reported = own_reported || own;
        const bool later = in_order && report.Frame > p->Frame;
        // A late report that its flip was skipped: the flip pending as it was painted may still
        // come.
        if ((!own && !later) || (own && !shown && report.After_Failure)) {
            ++p;
            continue;
        }
        Taken t{std::move(*p), std::nullopt};
        p = waiting_.erase(p);
        // Its own flip put what was painted on the screen; a later frame's came after that flip,
        // and no earlier than the painting.
        if (shown)
            t.Shown_Us = (own ? *report.Onset_Us : std::max(t.Frame.Painted_Us, *report.Onset_Us)) +
                         t.Frame.Unflip_Us;
        taken.push_back(std::move(t));
    }
    // The flip pending as the window changed is done: the unflip after it is the next refresh,
    // and the next completion comes only after that.
    if (shown && (own_reported || in_order)) {
        unflip_us_ = 0;
        for (Painted& p : waiting_) p.Unflip_Us = 0;
    }
    return taken;
}

std::vector<Painted_Frames::Taken> Painted_Frames::Expired(std::int64_t now_us, Ending ending) {
    std::vector<Taken> taken;
    for (auto p = waiting_.begin(); p != waiting_.end();) {
        if (ending == Ending::Due && now_us - p->Painted_Us < Pending_Flip_Wait_Us) {
            ++p;
            continue;
        }
        taken.push_back({std::move(*p), std::nullopt});
        p = waiting_.erase(p);
    }
    return taken;
}

void Painted_Frames::Window_Changed(std::int64_t refresh_us) {
    unflip_us_ = refresh_us;
    for (Painted& p : waiting_) p.Unflip_Us = refresh_us;
}

std::optional<std::int64_t> Painted_Frames::Next_Deadline_Us() const {
    // They wait in the order they were painted.
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().Painted_Us + Pending_Flip_Wait_Us;
}

}  // namespace kolt
