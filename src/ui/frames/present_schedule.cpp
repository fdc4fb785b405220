#include "ui/frames/present_schedule.h"

#include <algorithm>
#include <cmath>

#include "platform/clocks.h"
#include "platform/display.h"

namespace kolt {
namespace {

// A line whose newest report is older than this many periods may have gone off since (a blanked
// screen, whose refreshes the server reports once a second; a new period, the count going on):
// the server's count is asked for before a frame is placed by it. A frame placed by a line a
// second off would come hundreds of milliseconds early, or be queued for seconds ahead.
constexpr double Stale_Report_Periods = 6;
// A line stale for no longer than this went stale under load (a busy server reports late, or a
// busy program reads late), not off: a screen blanked or another mode pauses its reports for
// longer. It still places a frame, while the count asked for at the same time checks it: holding
// the frame for the count's round trip, which under that load can take longer than the frame's
// lead, would make it miss its refresh.
constexpr double Stale_Under_Load_Periods = 15;
// No frame is sent for a refresh further beyond the server's count: a frame queued for a far
// refresh could be copied over the window long after, and only a frame for the same refresh
// makes the server skip it.
constexpr std::uint64_t Most_Refreshes_Ahead = 6;
// A frame without its completion this many periods after its refresh's time has its refresh
// checked against the server's count.
constexpr double Overdue_Periods = 4;
// A frame without its completion once the server's count is this many refreshes past the refresh
// it was sent for, and this long after that refresh's time, is lost (its pixmap refused, say):
// the caller shows it another way. A server completes a frame at its refresh, or a busy one a
// refresh or two later; but where it flips, a frame due while an earlier flip is still pending
// waits in its queue while the count goes on, and a GPU busy with other work holds a flip up for
// tens of milliseconds, whatever the rate: at 240 Hz eight refreshes are only 33 ms. A lost
// frame is failed some 150 to 270 ms after its refresh (its count checked every Overdue_Periods).
constexpr std::uint64_t Lost_After_Refreshes = 8;
constexpr std::int64_t Lost_After_Us = 150'000;
// A server that did not answer for this many periods before a count came was silent (stopped, or
// starved of a processor): a frame it may have shown meanwhile is not failed at that count, but
// given this many periods (a refresh, and its report's way) to report it.
constexpr double Silent_Periods = 3;
constexpr double Given_Refresh_Periods = 2;
// Frames failed while the server had them, kept to log a completion that comes for one after all.
constexpr std::size_t Failed_Kept = 8;
// How long, at most, a window let go of waits for the completions of the frames the server
// still holds: a few refreshes of the slowest display.
constexpr std::int64_t Longest_Withdrawal_Us = 100'000;
// How often a window that was off the screen is looked at while a frame waits for it.
constexpr std::int64_t Hidden_Poll_Us = 10'000;
// A count asked for and not come by then: the server no longer answers.
constexpr std::int64_t Longest_Silence_Us = 500'000;
// Onsets whose refreshes are kept, for frames timed from them.
constexpr std::size_t Onsets_Kept = 8;
// A frame is timed from an onset by the refreshes counted from it where the onset came at the
// refresh it was sent for, or the one after it (it reached a busy server as that refresh had
// begun), however late the report's time: a busy Xvfb's timer fires milliseconds late, and it
// reports the time it fired with the refresh the frame was for. Further past the refresh it was
// sent for (a server that ran again after it was stopped shows what it holds late and reports
// the refresh nearest to that, up to half a period before it), or sent for no refresh in
// particular, only where the onset's time lies this close to its refresh on the line: counted
// from that refresh, the delay would come short by as much; such a frame is placed by its moment
// instead.
constexpr std::int64_t Onset_Off_Line_Us = 2'000;
constexpr std::uint64_t Onset_Counted_Refreshes_Late = 1;
// The period assumed before any is known.
constexpr double Default_Period_Us = 16'667;

}  // namespace

double Present_Schedule::Period_Or_Default() const {
    return timeline_.Period_Us() > 0 ? timeline_.Period_Us() : Default_Period_Us;
}

bool Present_Schedule::Fresh() const {
    return newest_report_at_us_ && static_cast<double>(clock_.Now_Us() - *newest_report_at_us_) <=
                                       Stale_Report_Periods * Period_Or_Default();
}

std::uint64_t Present_Schedule::Count_Now() const {
    if (timeline_.Known()) return timeline_.First_At_Or_After(clock_.Now_Us()).first - 1;
    // A line not drawn yet: its newest report, on by the period it keeps.
    const auto newest = timeline_.Newest();
    if (!newest) return 0;
    if (timeline_.Period_Us() <= 0 || clock_.Now_Us() <= newest->second) return newest->first;
    return newest->first +
           static_cast<std::uint64_t>(static_cast<double>(clock_.Now_Us() - newest->second) /
                                      timeline_.Period_Us());
}

bool Present_Schedule::Few_Refreshes_Asked(std::uint64_t msc) const {
    // A line started anew again while the refreshes asked for come (a busy server's late
    // report) would otherwise wait for frames' reports to draw it.
    return msc + Refreshes_Asked / 2 >= refreshes_asked_through_;
}

void Present_Schedule::Start() {
    started_ = true;
    keep_fresh_ = true;
    refreshes_asked_through_ = 0;
    count_asked_us_ = clock_.Now_Us();
    server_.Ask_Count();
}

std::uint64_t Present_Schedule::Add(std::int64_t due_us,
                                    std::optional<std::int64_t> from_onset_us) {
    Frame frame;
    frame.Id = ++next_id_;
    frame.Due_Us = due_us;
    frame.From_Onset_Us = from_onset_us;
    frame.Image_Of = frame.Id;
    frame.Report.Frame = frame.Id;
    frame.Report.Due_Us = due_us;
    frames_.push_back(frame);
    return frame.Id;
}

std::optional<std::uint64_t> Present_Schedule::Replace_Newest() {
    const auto newest = std::find_if(frames_.rbegin(), frames_.rend(),
                                     [](const Frame& f) { return f.Now != State::Done; });
    if (newest == frames_.rend()) return std::nullopt;
    Frame& old = *newest;
    Frame replacement;
    replacement.Id = ++next_id_;
    replacement.Due_Us = old.Due_Us;
    replacement.From_Onset_Us = old.From_Onset_Us;
    replacement.Image_Of = replacement.Id;
    replacement.Report.Frame = replacement.Id;
    replacement.Report.Due_Us = old.Due_Us;
    replacement.Report.Replacement = true;
    // A frame after it already on the screen (an earlier key's replacement, put on at once while
    // the old frame reached a busy server too late for its refresh) is the screen the old frame
    // was replaced by: the new screen follows that one, for the next refresh, which is where the
    // old frame went (the server skips it there while it holds it queued). Put in the old
    // frame's place, it would go on before the earlier replacement, and the old frame over both.
    if (std::any_of(newest.base(), frames_.end(),
                    [](const Frame& f) { return f.Report.Onset_Us.has_value(); })) {
        replacement.Same_Msc = 0;
        frames_.push_back(replacement);
        return replacement.Id;
    }
    switch (old.Now) {
        case State::Waiting:
            old.Report.How = Present_Mode::Skip;
            Finish(old, std::nullopt);
            break;
        case State::Sent:
            // The server skips the old frame for the one that follows it for the same refresh;
            // too late for that, the old one is on the screen and keeps its onset.
            replacement.Same_Msc = old.Msc;
            replacement.Report.Counted = old.Report.Counted;
            old.Replaced_By = replacement.Id;
            break;
        case State::Hidden:
            old.Report.How = Present_Mode::Skip;
            Finish(old, std::nullopt);
            replacement.Now = State::Hidden;
            break;
        case State::Done:
            break;
    }
    frames_.insert(newest.base(), replacement);
    return replacement.Id;
}

void Present_Schedule::Add_To_Timeline(std::uint64_t msc, std::int64_t ust_us) {
    newest_report_at_us_ = clock_.Now_Us();
    const auto newest = timeline_.Newest();
    if (newest && newest->first == msc) return;  // the same refresh, reported twice
    // A report that starts the line anew asks for the refreshes to come, as at the start.
    if (timeline_.Add(msc, ust_us) && Few_Refreshes_Asked(msc)) {
        server_.Ask_Refreshes(msc, Present_Server::Reach::Next_Refreshes);
        refreshes_asked_through_ = msc + Refreshes_Asked;
    }
}

void Present_Schedule::Reported(std::uint64_t msc, std::int64_t ust_us, bool count) {
    if (!count) {
        Add_To_Timeline(msc, ust_us);
        return;
    }
    // A count comes at once, not at a refresh: where it agrees with the line it only says the
    // line holds (a virtual server reports the moment it answers, up to half a period off the
    // refresh); where it does not, the line starts anew from it, and the refreshes after it are
    // asked for to draw it again.
    // It was answered once it was asked for, or after: a count read late (the program held, as
    // a view opening holds it) is judged by the refresh the line had begun when it was asked for.
    // Judged by the one the line has reached by now, every view would start the line anew.
    const std::int64_t now = clock_.Now_Us();
    const auto silent_since = [&](std::optional<std::int64_t> since) {
        return since && static_cast<double>(now - *since) > Silent_Periods * Period_Or_Default();
    };
    const bool silent = silent_since(newest_report_at_us_) || silent_since(count_asked_us_);
    newest_report_at_us_ = now;
    const std::int64_t asked_us = count_asked_us_.value_or(now);
    count_asked_us_.reset();
    const auto newest = timeline_.Newest();
    const bool off = timeline_.Known() ? !timeline_.Agrees(msc, ust_us, asked_us)
                                       : !newest || msc < newest->first;
    if (off) {
        timeline_.Start_Anew(msc, ust_us);
        if (Few_Refreshes_Asked(msc)) {
            server_.Ask_Refreshes(msc, started_ ? Present_Server::Reach::Seconds_Ahead
                                                : Present_Server::Reach::Next_Refreshes);
            refreshes_asked_through_ = msc + Refreshes_Asked;
        }
    }
    started_ = false;
    Check_Overdue(msc, silent);
}

void Present_Schedule::Completed(std::uint32_t serial, std::uint64_t msc, std::int64_t ust_us,
                                 Present_Mode how) {
    // A skipped frame's completion comes at its refresh too, but it showed nothing there.
    if (how != Present_Mode::Skip) Add_To_Timeline(msc, ust_us);
    const auto frame = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& f) {
        return f.Now == State::Sent && f.Serial == serial;
    });
    if (frame == frames_.end()) {
        // Withdrawn, or placed again since; or failed, and shown the other way already.
        Completed_After_Failure(serial, msc, ust_us, how);
        return;
    }
    frame->Report.Msc = msc;
    frame->Report.How = how;
    if (frame->Withdrawn) {
        // Its window is let go of. One the server put on the screen at its refresh (the
        // withdrawal came once the refresh had begun) was seen there: that refresh is its onset,
        // and the screen as it stands is painted after it. One skipped is shown the other way.
        if (how == Present_Mode::Skip || server_.Viewable() != true)
            Fail_Frame(*frame, frame->Withdrawn);
        else
            Finish(*frame, ust_us);
        return;
    }
    if (how == Present_Mode::Skip) {
        Finish(*frame, std::nullopt);
        return;
    }
    // Shown while the window was off the screen: the participant saw nothing. It is presented
    // again once the window is back, and that refresh is its onset.
    const std::optional<bool> viewable = server_.Viewable();
    if (!viewable) {
        Fail_Frame(*frame, "its window is gone");
    } else if (!*viewable) {
        frame->Now = State::Hidden;
        frame->Wake_Us = clock_.Now_Us() + Hidden_Poll_Us;
    } else {
        Finish(*frame, ust_us);
        if (frame->Replaced_By) Present_Again(*frame, msc);
    }
}

void Present_Schedule::Present_Again(const Frame& replaced, std::uint64_t msc) {
    const auto at = std::find_if(frames_.begin(), frames_.end(),
                                 [&](const Frame& f) { return f.Id == replaced.Id; });
    if (at == frames_.end()) return;
    // A frame after it still to come goes on over it. The ones after it that are done were
    // reported before it, so shown before it (or not at all): it is the last one shown, and the
    // newest of them, the screen as it stands, goes on again.
    if (std::any_of(at + 1, frames_.end(), [](const Frame& f) { return f.Now != State::Done; }))
        return;
    const auto newest = std::find_if(frames_.rbegin(), std::make_reverse_iterator(at + 1),
                                     [](const Frame& f) { return f.Report.Onset_Us.has_value(); });
    if (newest == std::make_reverse_iterator(at + 1) || newest->Report.Msc > msc) return;
    Frame again;
    again.Id = ++next_id_;
    again.Due_Us = newest->Due_Us;
    again.Image_Of = newest->Image_Of;
    again.Same_Msc = 0;  // the next refresh, whichever that is
    again.Report.Frame = again.Id;
    again.Report.Due_Us = newest->Due_Us;
    again.Report.Again = true;
    frames_.push_back(again);
}

void Present_Schedule::Finish(Frame& frame, std::optional<std::int64_t> onset_us) {
    frame.Now = State::Done;
    frame.Report.Onset_Us = onset_us;
    if (onset_us) Keep_Onset(*onset_us, frame.Report.Msc, frame.Msc);
}

void Present_Schedule::Keep_Onset(std::int64_t onset_us, std::uint64_t msc,
                                  std::uint64_t sent_for) {
    const bool at_its_refresh =
        sent_for && msc >= sent_for && msc <= sent_for + Onset_Counted_Refreshes_Late;
    if (!at_its_refresh && timeline_.Known() &&
        std::abs(onset_us - timeline_.At(msc)) > Onset_Off_Line_Us)
        return;
    // Not later than half a period: a server reports the refresh nearest to its showing.
    const std::int64_t late_us =
        timeline_.Known()
            ? std::clamp<std::int64_t>(onset_us - timeline_.At(msc), 0,
                                       static_cast<std::int64_t>(Period_Or_Default() / 2))
            : 0;
    onsets_.push_back({onset_us, msc, late_us});
    if (onsets_.size() > Onsets_Kept) onsets_.pop_front();
}

std::int64_t Present_Schedule::Onsets_Late_Us() const {
    std::int64_t most = 0;
    for (const Kept_Onset& o : onsets_) most = std::max(most, o.Late_Us);
    return most;
}

void Present_Schedule::Fail_Frame(Frame& frame, const char* why) {
    frame.Report.Failed = true;
    frame.Report.Why = why;
    frame.Report.Replaced = frame.Replaced_By.has_value();
    // The server may still show it (a flip held up longer than a frame may wait): its completion
    // is then logged.
    if (frame.Now == State::Sent) {
        failed_.emplace_back(frame.Serial, frame.Report);
        if (failed_.size() > Failed_Kept) failed_.pop_front();
    }
    Finish(frame, std::nullopt);
}

void Present_Schedule::Completed_After_Failure(std::uint32_t serial, std::uint64_t msc,
                                               std::int64_t ust_us, Present_Mode how) {
    const auto failed = std::find_if(failed_.begin(), failed_.end(),
                                     [&](const auto& f) { return f.first == serial; });
    if (failed == failed_.end()) return;
    Present_Report late = failed->second;
    failed_.erase(failed);
    late.Failed = false;
    late.After_Failure = true;
    late.Msc = msc;
    late.How = how;
    late.Onset_Us = how == Present_Mode::Skip ? std::nullopt : std::optional(ust_us);
    reports_.push_back(late);
    // Its refresh is an onset a later frame may be counted from (a trial's onset found earlier
    // than its stamp, and its too-slow message).
    if (late.Onset_Us) Keep_Onset(ust_us, msc);
}

std::optional<std::int64_t> Present_Schedule::Shown_After_Failure(std::uint64_t frame) const {
    for (const Present_Report& r : reports_)
        if (r.After_Failure && r.Frame == frame && r.Onset_Us) return r.Onset_Us;
    return std::nullopt;
}

std::optional<std::int64_t> Present_Schedule::Withdraw_All() {
    std::optional<std::int64_t> due;
    for (Frame& f : frames_) {
        if (f.Now != State::Sent) continue;
        if (f.Msc && server_.Copies()) server_.Withdraw(f.Msc);
        f.Withdrawn = "its window was let go of";
        const std::int64_t by =
            std::max(f.Refresh_Us, clock_.Now_Us()) +
            static_cast<std::int64_t>(Given_Refresh_Periods * Period_Or_Default());
        due = std::min(std::max(due.value_or(by), by), clock_.Now_Us() + Longest_Withdrawal_Us);
    }
    return due;
}

bool Present_Schedule::With_Server() const {
    return std::any_of(frames_.begin(), frames_.end(),
                       [](const Frame& f) { return f.Now == State::Sent; });
}

void Present_Schedule::Fail_All(const char* why) {
    for (Frame& f : frames_)
        if (f.Now != State::Done) Fail_Frame(f, why);
    count_asked_us_.reset();
}

void Present_Schedule::Fail_Showing(std::uint64_t frame, const char* why) {
    for (Frame& f : frames_)
        if (f.Now != State::Done && f.Image_Of == frame) Fail_Frame(f, why);
}

void Present_Schedule::Ask_Count() {
    if (count_asked_us_) return;
    count_asked_us_ = clock_.Now_Us();
    server_.Ask_Count();
}

void Present_Schedule::Check_Overdue(std::uint64_t count, bool silent) {
    const std::int64_t now = clock_.Now_Us();
    for (Frame& f : frames_) {
        if (f.Now != State::Sent || !f.Checking) continue;
        f.Checking = false;
        if (f.Msc > count + Most_Refreshes_Ahead) {
            // Queued for a refresh the server is far from (its count slowed, or another output
            // took the window): withdrawn, so that it cannot be copied over the window then, and
            // placed again from the line as the count left it.
            server_.Withdraw(f.Msc);
            f.Now = State::Waiting;
        } else if (f.Target && count >= f.Target + Lost_After_Refreshes) {
            // The server's count went far past the frame's refresh, and the frame was neither
            // shown nor skipped: the server dropped it, or, once a flip could have waited that
            // long, holds it longer than a participant's screen may wait.
            if (now < f.Refresh_Us + Lost_After_Us) {
                f.Overdue_Us = f.Refresh_Us + Lost_After_Us;
            } else if (silent && !f.Given_Refresh) {
                // A server that was stopped shows, as it runs again, the frames it holds, or
                // sends the reports of those it showed before it stopped: the frame's onset is
                // then the server's, not the later stamp of a frame failed now.
                f.Given_Refresh = true;
                f.Overdue_Us =
                    now + static_cast<std::int64_t>(Given_Refresh_Periods * Period_Or_Default());
            } else {
                Fail_Frame(f, "the X server did not report its refresh in time");
            }
        } else {
            // A frame sent for the next refresh should have come by the count now.
            if (!f.Target) f.Target = count;
            f.Overdue_Us = now + static_cast<std::int64_t>(Overdue_Periods * Period_Or_Default());
        }
    }
}

void Present_Schedule::Send(Frame& frame, std::uint64_t msc, Present_Server::Late late) {
    const std::int64_t now = clock_.Now_Us();
    const std::optional<std::uint32_t> serial = server_.Send(frame.Image_Of, msc, late);
    if (!serial) {
        Fail_Frame(frame, "it could not be sent to the X server");
        return;
    }
    frame.Serial = *serial;
    frame.Now = State::Sent;
    frame.Msc = msc;
    frame.Target = msc;
    frame.Checking = false;
    frame.Report.Sent_Us = now;
    frame.Refresh_Us = msc && timeline_.Known() ? std::max(timeline_.At(msc), now) : now;
    frame.Overdue_Us =
        frame.Refresh_Us + static_cast<std::int64_t>(Overdue_Periods * Period_Or_Default());
}

std::int64_t Present_Schedule::Time_Of(std::uint64_t msc) const {
    if (timeline_.Known()) return timeline_.At(msc);
    const auto newest = timeline_.Newest();
    return newest->second + static_cast<std::int64_t>(
                                (static_cast<double>(msc) - static_cast<double>(newest->first)) *
                                Period_Or_Default());
}

std::optional<std::uint64_t> Present_Schedule::Counted_Refresh(Frame& frame) const {
    frame.Report.Counted.reset();
    const auto newest = timeline_.Newest();
    if (!frame.From_Onset_Us || !newest || timeline_.Period_Us() <= 0) return std::nullopt;
    const auto onset = std::find_if(onsets_.begin(), onsets_.end(), [&](const Kept_Onset& o) {
        return o.Us == *frame.From_Onset_Us;
    });
    if (onset == onsets_.end()) return std::nullopt;
    // Where the line has just started anew and is not drawn yet, its newest report and the
    // period it keeps say where the moment lies: the count from the onset goes on meanwhile.
    const std::uint64_t by_line =
        timeline_.Known()
            ? timeline_.First_At_Or_After(frame.Due_Us).first
            : newest->first + static_cast<std::uint64_t>(std::max<double>(
                                  1, std::ceil(static_cast<double>(frame.Due_Us - newest->second) /
                                               timeline_.Period_Us())));
    const std::int64_t refreshes = Refreshes_After_Onset(
        frame.Due_Us - *frame.From_Onset_Us, timeline_.Period_Us(), timeline_.Period_Error_Us());
    const std::uint64_t counted = onset->Msc + static_cast<std::uint64_t>(refreshes);
    // An onset on another output's count (the line started anew since) is a refresh or more off.
    if (counted + 1 < by_line || counted > by_line + 1) return std::nullopt;
    frame.Report.Counted = {onset->Msc, refreshes};
    return counted;
}

void Present_Schedule::Place(Frame& frame, std::uint64_t after_msc) {
    const std::int64_t now = clock_.Now_Us();
    frame.Wake_Us.reset();
    const bool stale = !Fresh();
    if (stale) {
        Ask_Count();
        // Longer stale, the line may have gone off (a blanked screen, another period): the frame
        // waits for the count. And a line not drawn yet places nothing but by the count.
        if (!newest_report_at_us_ || !timeline_.Known() ||
            static_cast<double>(now - *newest_report_at_us_) >
                Stale_Under_Load_Periods * Period_Or_Default())
            return;
    }
    // A frame timed from an onset whose refresh is known comes the delay's refreshes after it,
    // where the count and the line agree to a refresh.
    std::optional<std::uint64_t> msc = Counted_Refresh(frame);
    if (!msc && !timeline_.Known()) {
        // No line to place it by: it waits for its moment and goes to the next refresh.
        if (now < frame.Due_Us) {
            frame.Wake_Us = frame.Due_Us;
            return;
        }
        Send(frame, after_msc ? after_msc + 1 : 0);
        return;
    }
    if (!msc) msc = timeline_.First_At_Or_After(frame.Due_Us).first;
    if (after_msc && *msc <= after_msc) *msc = after_msc + 1;
    if (*msc > Count_Now() + Most_Refreshes_Ahead) {
        frame.Wake_Us = Time_Of(*msc - Most_Refreshes_Ahead);
        return;
    }
    Send(frame, *msc);
    // Placed by a stale line: the count asked for checks it as it checks an overdue frame's.
    if (stale && frame.Now == State::Sent) frame.Checking = true;
}

void Present_Schedule::Keep_Fresh() {
    if (!keep_fresh_) return;
    // A stale line is checked against the count first: the refreshes asked for come from it.
    if (!Fresh() || count_asked_us_ || !timeline_.Newest()) return;
    const std::uint64_t count = Count_Now();
    if (!Few_Refreshes_Asked(count)) return;
    const std::uint64_t from = std::max(count, refreshes_asked_through_);
    server_.Ask_Refreshes(from, Present_Server::Reach::Next_Refreshes);
    refreshes_asked_through_ = from + Refreshes_Asked;
}

void Present_Schedule::Poll_Hidden(Frame& frame) {
    if (frame.Wake_Us && clock_.Now_Us() < *frame.Wake_Us) return;
    const std::optional<bool> viewable = server_.Viewable();
    if (!viewable) {
        Fail_Frame(frame, "its window is gone");
    } else if (*viewable) {
        frame.Wake_Us.reset();
        Send(frame, 0);
    } else {
        frame.Wake_Us = clock_.Now_Us() + Hidden_Poll_Us;
    }
}

void Present_Schedule::Step() {
    const std::int64_t now = clock_.Now_Us();
    if (count_asked_us_ && now - *count_asked_us_ > Longest_Silence_Us) {
        Fail_All("the X server did not answer for its count");
        return;
    }
    Keep_Fresh();
    // Frames go to the server in their order, each for a later refresh than the one before it;
    // one sent for the next refresh, whichever that is, holds back those after it.
    std::uint64_t after_msc = 0;
    bool held = false;
    for (Frame& f : frames_) {
        switch (f.Now) {
            case State::Done:
                break;
            case State::Hidden:
                if (!held) Poll_Hidden(f);
                held = true;
                break;
            case State::Sent:
                if (!f.Msc) held = true;
                after_msc = std::max(after_msc, f.Msc);
                if (!f.Checking && now >= f.Overdue_Us) {
                    f.Checking = true;
                    Ask_Count();
                }
                break;
            case State::Waiting:
                if (f.Same_Msc) {
                    // The screen as it now stands may go on before the refresh where the server
                    // copies; a frame sent for the next refresh (0) is replaced only by one sent
                    // for the next again. Where it flips, a frame put on at once could tear: one
                    // sent once the refresh has begun goes to the next.
                    const bool at_once = *f.Same_Msc && server_.Copies();
                    Send(f, *f.Same_Msc,
                         at_once ? Present_Server::Late::At_Once
                                 : Present_Server::Late::Next_Refresh);
                    // The frame it replaces may have reached the server once that refresh had
                    // begun, and gone to the next: nothing is shown there, which skips it, so
                    // that it never comes over the screen as it now stands.
                    if (at_once && f.Now == State::Sent) server_.Withdraw(*f.Same_Msc + 1);
                    f.Same_Msc.reset();
                } else if (!held) {
                    Place(f, after_msc);
                }
                if (f.Now == State::Waiting || (f.Now == State::Sent && !f.Msc)) held = true;
                after_msc = std::max(after_msc, f.Msc);
                break;
        }
    }
}

void Present_Schedule::Report_Done() {
    while (!frames_.empty() && frames_.front().Now == State::Done) {
        reports_.push_back(frames_.front().Report);
        frames_.pop_front();
    }
}

void Present_Schedule::Window_Changed() {
    // The completions read before the change are reported before it.
    Report_Done();
    Present_Report change;
    change.Window_Changed = true;
    reports_.push_back(change);
}

std::vector<Present_Report> Present_Schedule::Take_Frame_Reports() {
    Report_Done();
    std::vector<Present_Report> taken;
    taken.swap(reports_);
    return taken;
}

std::optional<std::int64_t> Present_Schedule::Next_Deadline_Us() const {
    std::optional<std::int64_t> next;
    const std::int64_t now = clock_.Now_Us();
    const auto at = [&](std::int64_t us) { next = next ? std::min(*next, us) : us; };
    if (count_asked_us_) at(*count_asked_us_ + Longest_Silence_Us + 1);
    if (!frames_.empty() && frames_.front().Now == State::Done) at(now);
    // As Step goes through them: a frame held back by one before it has nothing due.
    bool held = false;
    for (const Frame& f : frames_) {
        switch (f.Now) {
            case State::Done:
                break;
            case State::Hidden:
                if (!held) at(f.Wake_Us.value_or(now));
                held = true;
                break;
            case State::Sent:
                if (!f.Msc) held = true;
                if (!f.Checking) at(f.Overdue_Us);
                break;
            case State::Waiting:
                if (f.Same_Msc) {
                    at(now);
                } else {
                    if (!held && f.Wake_Us) at(*f.Wake_Us);
                    held = true;
                }
                break;
        }
    }
    return next;
}

}  // namespace kolt
