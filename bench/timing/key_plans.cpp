#include "key_plans.h"

#include <algorithm>
#include <random>
#include <string>

#include "program_run.h"

namespace kolt::timing_bench {

Trial_Plan Bench::Plan(int trial) {
    std::uniform_real_distribution<double> fast(300, 480), slow(560, 900), wrong(300, 450),
        correction(250, 400);
    std::bernoulli_distribution too_slow(0.25);
    Trial_Plan plan;
    // Every answer right and inside the hold of the onset's report; with only the first trial's
    // held, the rest as without a hold.
    if (o_.Hold_Reports_Ms > 0 && (!o_.Hold_First_Only || trial == 0)) {
        plan.Latency_Ms = std::uniform_real_distribution<double>(Held_From_Ms, Held_To_Ms)(random_);
        return plan;
    }
    // One trial in twelve begins with the wrong key, so that the practice pair meets its
    // criterion of 80 % correct.
    if (trial % 12 == 6) {
        plan.Wrong_Key_Ms = wrong(random_);
        plan.Latency_Ms = *plan.Wrong_Key_Ms + correction(random_);
    } else if (o_.Late_Keys) {
        // The key's server time a fraction of a millisecond after it is sent: kept within
        // the range.
        plan.Latency_Ms =
            std::uniform_real_distribution<double>(Late_From_Ms + 0.5, Late_To_Ms - 1.5)(random_);
    } else {
        // A block's first trial is answered after the too-slow message: its message is timed
        // from the first onset of a new screen.
        plan.Latency_Ms = trial == 0 || too_slow(random_) ? slow(random_) : fast(random_);
    }
    return plan;
}

// Stray keys: a trial that comes while a key is held is answered after its release;
// the answer 'd' is held in two trials of a block; a Shift goes 400 ms into every
// other trial, which is answered late enough for the too-slow message to come first.
bool Bench::Plan_Stray_Keys(int trial, const char* right_key, int& holds_in_block, Trial_Run& run,
                            Trial_Plan& plan) {
    bool hold = false;
    if (o_.Stray_Keys) {
        if (held_) {
            run.Held_Key_Repeating = true;
            plan.Wrong_Key_Ms.reset();
            plan.Latency_Ms =
                std::max(plan.Latency_Ms, held_->Release_Ms - run.Onset_Ms + Interval_Ms / 2);
        } else if (!plan.Wrong_Key_Ms && right_key == std::string("d") && holds_in_block < 2 &&
                   trial >= 8 + 20 * holds_in_block) {
            hold = true;
            ++holds_in_block;
            ++holds_;
        }
        if (!hold && !plan.Wrong_Key_Ms && trials_run_ % 2 == 1) {
            run.Shift_Ms = Shift_At_Ms;
            plan.Latency_Ms =
                std::max(plan.Latency_Ms, std::uniform_real_distribution<double>(
                                              o_.Too_Slow_Ms + 60, o_.Too_Slow_Ms + 400)(random_));
        }
    }
    return hold;
}

// Shift and Left before the answer, in every trial whose answer is its first key and where no
// stray key goes.
void Bench::Plan_Shift_Left(bool hold, Trial_Run& run, const Trial_Plan& plan) const {
    if (!o_.Shift_Left || hold || plan.Wrong_Key_Ms || run.Shift_Ms || run.Held_Key_Repeating)
        return;
    run.Shift_Ms = plan.Latency_Ms * Shift_Before_Share;
    run.Left_Ms = plan.Latency_Ms * Left_Before_Share;
}

// The window manager's requests spread over the run's trials, none after a block's last.
void Bench::Plan_Window_Requests(std::size_t blocks) {
    if (o_.Iconify) kinds_.push_back(Request_Kind::Iconify);
    if (o_.Desktops) {
        kinds_.push_back(Request_Kind::Switch_Desktop);
        kinds_.push_back(Request_Kind::Move_To_Desktop);
    }
    if (o_.Restack)
        for (const Request_Kind kind : {Request_Kind::Raise, Request_Kind::Move_Resize,
                                        Request_Kind::Configure_Notify, Request_Kind::Cover_Corner})
            kinds_.push_back(kind);
    requests_to_send_ = (o_.Iconify ? Iconify_Requests : 0) + (o_.Desktops ? Desktop_Requests : 0) +
                        (o_.Restack ? Restack_Requests : 0);
    if (requests_to_send_ > 0)
        request_every_ = std::max(1, static_cast<int>(blocks) * (4 * o_.N - 1) / requests_to_send_);
}

// A window manager's request near the next onset, which comes the interval after the key
// that ended `trial` (at `key_ms`).
void Bench::Time_Next_Window_Request(int trial, double key_ms) {
    if (requests_to_send_ > 0 && trial + 1 < 4 * o_.N &&
        ++request_chances_ % request_every_ == request_every_ / 2 &&
        static_cast<int>(requests_.size()) < requests_to_send_)
        request_at_ms_ = key_ms + Interval_Ms +
                         std::uniform_real_distribution<double>(Iconify_From_Onset_Ms,
                                                                Iconify_To_Onset_Ms)(random_);
}

}  // namespace kolt::timing_bench
