/*
 * Gives the program a clock, timers, display, marker port, alerts, files and picture check that a
 * test controls. Virtual_Time is at the centre: timers register with it, and Advance fires them
 * and the planned calls in order of their due moments, inside the call. The display spends drawing
 * time on the same clock and plans its frame reports there, so onsets arrive while a test advances
 * time. Alerts and picture checks record what they were asked and answer as the test stated, or
 * else by a default. Files are real but live in a temporary folder of their own.
 */
#include "support/virtual_platform.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace kolt::test {

class Virtual_Timer;

struct Virtual_Time::Entry {
    int interval = 0;
    bool enabled = false;
    std::int64_t due = 0;
    std::int64_t after_firing_us = 0;  // the moment it is due by, from its firing (`due`)
    std::uint64_t order = 0;
    std::uint64_t restarts = 0;  // a handler that restarts its timer sets its next due moment
    Virtual_Timer* owner = nullptr;
};

class Virtual_Timer final : public Timer {
  public:
    // The clock keeps a pointer to entry_, so a timer must stay in place and must be gone before
    // its clock is. The running number decides between timers due at the same moment.
    explicit Virtual_Timer(Virtual_Time& time) : time_(time) {
        entry_.order = time_.created_++;
        entry_.owner = this;
        time_.timers_.push_back(&entry_);
    }
    ~Virtual_Timer() override {
        auto& t = time_.timers_;
        t.erase(std::remove(t.begin(), t.end(), &entry_), t.end());
    }
    void Set_Interval(int ms) override {
        entry_.interval = ms;
        Restart();
    }
    int Interval() const override { return entry_.interval; }
    // Enabling a timer that already runs starts its interval afresh.
    void Set_Enabled(bool enabled) override {
        entry_.enabled = enabled;
        Restart();
    }
    bool Enabled() const override { return entry_.enabled; }
    void Set_Enabled_From(std::int64_t start_us) override {
        entry_.enabled = true;
        // Virtual time moves in whole milliseconds: the first one at or after the moment.
        const std::int64_t due_us = start_us + std::int64_t{entry_.interval} * 1000;
        // Keeps the exact moment in two parts. A start at 16,667 us with an interval of 100 ms is
        // due at 116,667 us: without a lead it fires at 117 ms with -333 us left over, with a lead
        // of 5 ms at 112 ms with 4,667 us. Due_Us gives 116,667 in both cases. The moment of
        // firing is never before now.
        entry_.due = std::max(time_.now_ms_, (due_us + 999) / 1000 - time_.frame_lead_ms);
        entry_.after_firing_us = due_us - entry_.due * 1000;
        ++entry_.restarts;
    }
    std::int64_t Due_Us() const override { return entry_.due * 1000 + entry_.after_firing_us; }
    void Fire_Now() { Fire(); }
    Virtual_Time::Entry entry_;

  private:
    void Restart() {
        // An interval of 0 gets a due moment too, but Next_Due and Advance both pass such a timer
        // by, so it doesn't fire.
        entry_.due = time_.now_ms_ + std::max(1, entry_.interval);
        entry_.after_firing_us = 0;
        ++entry_.restarts;
    }
    Virtual_Time& time_;
};

// A start at 86,399.5 s reads 0.5 one second later. A float has 24 significant bits, so from
// 65,536 s on (about 18:12) the value moves in steps of 1/128 s, close to 8 ms.
float Virtual_Time::Seconds_Since_Midnight() {
    // Back to 0 at every midnight, as the day clock is.
    return static_cast<float>(
        std::fmod(day_start_ + static_cast<double>(now_ms_) / 1000.0, 86400.0));
}

std::unique_ptr<Timer> Virtual_Time::Create_Timer() {
    return std::make_unique<Virtual_Timer>(*this);
}

// The earliest moment of a running timer or a planned call, or -1 if there is none. It can lie
// before now when a handler has taken time.
std::int64_t Virtual_Time::Next_Due() const {
    std::int64_t best = -1;
    for (const Entry* e : timers_)
        if (e->enabled && e->interval > 0 && (best < 0 || e->due < best)) best = e->due;
    for (const Call& c : calls_)
        if (best < 0 || c.At_Ms < best) best = c.At_Ms;
    return best;
}

void Virtual_Time::At(std::int64_t at_ms, std::function<void()> call) {
    // The number keeps calls planned for the same moment in the order they were planned.
    calls_.push_back({at_ms, calls_made_++, std::move(call)});
}

// Searches anew in every round, because a handler may start, stop or destroy timers and plan
// further calls, some of them due before `ms` is over.
void Virtual_Time::Advance(std::int64_t ms) {
    const std::int64_t target = now_ms_ + ms;
    for (;;) {
        Entry* next = nullptr;
        for (Entry* e : timers_) {
            if (!e->enabled || e->interval <= 0 || e->due > target) continue;
            if (!next || e->due < next->due || (e->due == next->due && e->order < next->order))
                next = e;
        }
        const auto call =
            std::min_element(calls_.begin(), calls_.end(), [](const Call& a, const Call& b) {
                return a.At_Ms < b.At_Ms || (a.At_Ms == b.At_Ms && a.Order < b.Order);
            });
        // At the same moment a planned call goes before a timer.
        if (call != calls_.end() && call->At_Ms <= target && (!next || call->At_Ms <= next->due)) {
            now_ms_ = std::max(now_ms_, call->At_Ms);
            // Taken out and erased before it runs: the call may plan another one, and the growing
            // list would leave the iterator invalid.
            const std::function<void()> run = std::move(call->Run);
            calls_.erase(call);
            run();
            continue;
        }
        if (!next) break;
        // A timer that fell due while a handler took time fires late, as a real one does.
        now_ms_ = std::max(now_ms_, next->due);
        // Compared after the firing. If the handler did not restart the timer, the next due moment
        // counts from the old one, not from now: with an interval of 50, a timer due at 100 but
        // fired at 130 is due again at 150.
        const std::uint64_t restarts = next->restarts;
        next->owner->Fire_Now();
        // The handler may have restarted its timer, or closed the screen that owned it.
        if (std::find(timers_.begin(), timers_.end(), next) != timers_.end() &&
            next->restarts == restarts)
            next->due += next->interval;
    }
    // Handlers may have moved the clock beyond the target, and it must not go back.
    now_ms_ = std::max(now_ms_, target);
}

// A repeating timer keeps the clock from ever being idle; the limit ends the run then. The result
// is the time that has passed.
std::int64_t Virtual_Time::Run_Until_Idle(std::int64_t limit_ms) {
    const std::int64_t start = now_ms_;
    for (;;) {
        const std::int64_t due = Next_Due();
        if (due < 0 || due - start > limit_ms) break;
        Advance(due - now_ms_);
    }
    return now_ms_ - start;
}

void Virtual_Display::Present(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                              Shown shown) {
    const std::int64_t due_ms = (due_us + 999) / 1000;
    if (refresh_us == 0 && due_ms > time_.Now_Ms()) time_.Pass(due_ms - time_.Now_Ms());
    if (on_present) on_present();
    time_.Pass(present_ms);
    // Without a refresh rate the frame counts as shown once it is drawn, and the report is made
    // inside this call.
    if (refresh_us == 0) {
        frames.push_back({due_ms, time_.Now_Ms(), time_.Now_Us(), from_onset_us});
        shown(Frame_Onset{time_.Now_Us()});
        return;
    }
    const auto first_at_or_after = [this](std::int64_t us) {
        // Rounds up to the refresh grid: with refreshes every 10,000 us, 32,000 becomes 40,000 and
        // 40,000 stays.
        return (us + refresh_us - 1) / refresh_us * refresh_us;
    };
    const std::int64_t drawn_us = time_.Now_Us();
    std::int64_t onset_us = first_at_or_after(std::max(due_us, drawn_us));
    // A duration from an onset on the grid is counted in whole refreshes, by the same function the
    // program has, but the frame still can't appear before it is drawn. An onset off the grid
    // falls back to the first refresh after the due moment.
    if (from_onset_us && *from_onset_us % refresh_us == 0) {
        const std::int64_t refreshes =
            Refreshes_After_Onset(due_us - *from_onset_us, static_cast<double>(refresh_us));
        onset_us = std::max(*from_onset_us + refreshes * refresh_us, first_at_or_after(drawn_us));
    }
    // After the frames still waiting, in order.
    if (!waiting_.empty())
        onset_us = std::max(onset_us, frames[waiting_.back().Frame].Onset_Us + refresh_us);
    const std::uint64_t id = ++presented_;
    std::optional<Late_Stamp> stamp;
    if (!late.empty()) {
        stamp = late.front();
        late.pop_front();
    }
    // Holds the frame's index, as frames are only appended here, while waiting entries are erased
    // and must be found by their number.
    waiting_.push_back({id, frames.size(), due_us, std::move(shown), stamp});
    frames.push_back({due_ms, time_.Now_Ms(), onset_us, from_onset_us});
    const std::int64_t report_us =
        stamp ? onset_us + stamp->Stamped_After_Us : onset_us + report_ms * 1000;
    time_.At((report_us + 999) / 1000, [this, id] { Report(id); });
}

void Virtual_Display::Report(std::uint64_t id) {
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [id](const Waiting& w) { return w.Id == id; });
    if (it == waiting_.end()) return;
    // Moved out and the entry erased before the report is made, since the receiver may present the
    // next frame and change the waiting list.
    Shown report = std::move(it->Report);
    const std::int64_t onset_us = frames[it->Frame].Onset_Us;
    const std::optional<Late_Stamp> stamp = it->Late;
    const std::int64_t due_us = it->Due_Us;
    waiting_.erase(it);
    // Replace_Pending has already told this receiver that its frame won't be shown.
    if (!report) return;
    if (!stamp) {
        report(Frame_Onset{onset_us});
        return;
    }
    const std::int64_t stamp_us = onset_us + stamp->Stamped_After_Us;
    report(Frame_Onset{.Us = stamp_us, .Stamped_Late = true, .Earliest_Us = due_us});
    const std::int64_t wait_ms = Earlier_Report_Wait_Us / 1000;
    const bool reported = stamp->Earlier_After_Ms && onset_us < stamp_us;
    // After a late stamp, either the settled report or the earlier onset follows. Both come if the
    // earlier one needs at least the whole wait; at the same moment the settled one is first,
    // because it is planned first.
    if (!reported || *stamp->Earlier_After_Ms >= wait_ms)
        time_.At(time_.Now_Ms() + wait_ms, [report, stamp_us] {
            report(Frame_Onset{.Us = stamp_us, .Stamped_Late = true, .Settled = true});
        });
    if (reported)
        time_.At(time_.Now_Ms() + *stamp->Earlier_After_Ms,
                 [report, onset_us] { report(Frame_Onset{.Us = onset_us, .Earlier = true}); });
}

bool Virtual_Display::Pending() const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [](const Waiting& w) { return static_cast<bool>(w.Report); });
}

// Redraws the newest waiting frame in place: it keeps its onset and its turn, and the old state
// goes to `replaced`. The receiver is emptied before it is called, so it hears of the loss once
// and Report finds nothing more to call.
void Virtual_Display::Replace_Pending() {
    if (waiting_.empty()) return;
    Waiting& newest = waiting_.back();
    Frame& frame = frames[newest.Frame];
    replaced.push_back(frame);
    if (on_present) on_present();
    frame.Taken_Ms = time_.Now_Ms();
    frame.Replacement = true;
    if (Shown report = std::exchange(newest.Report, nullptr)) report(std::nullopt);
}

void Virtual_Display::Draw_Ahead(const std::vector<Screen_State>& states) {
    if (on_draw_ahead) on_draw_ahead();
    ahead.push_back({time_.Now_Us(), states});
}

std::vector<std::uint8_t> Recording_Marker_Port::Codes() const {
    std::vector<std::uint8_t> codes;
    for (const auto& m : markers) codes.push_back(m.Code);
    return codes;
}

// Queued answers are used up in order, whatever the buttons are; with none left, the buttons
// decide the default.
Alert_Answer Scripted_Alerts::Show(const std::string& title, const std::string& text,
                                   Alert_Buttons buttons) {
    shown.push_back({title, text, buttons});
    if (!answers.empty()) {
        const Alert_Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (buttons) {
        case Alert_Buttons::Yes_No:
            return Alert_Answer::Yes;
        case Alert_Buttons::Cancel_Try_Again_Continue:
            return Alert_Answer::Continue;
        case Alert_Buttons::Ok:
            return Alert_Answer::Ok;
    }
    return Alert_Answer::Ok;
}

std::vector<std::string> Scripted_Alerts::Texts() const {
    std::vector<std::string> texts;
    for (const auto& a : shown) texts.push_back(a.Text);
    return texts;
}

namespace {
std::filesystem::path Make_Temp_Folder() {
    static std::atomic<int> counter{0};
    // The process number keeps test programs running side by side apart, the counter the folders
    // within one. Process numbers come round again, so a folder left behind is cleared first.
    auto path = std::filesystem::temp_directory_path() /
                ("kolt-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}
}  // namespace

Temp_Folder_Files::Temp_Folder_Files() : store_(Make_Temp_Folder()) {}

Temp_Folder_Files::~Temp_Folder_Files() {
    // The form with an error code doesn't throw on a failed removal, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(store_.Folder(), ec);
}

Write_Result Temp_Folder_Files::Append(const std::string& name, const std::string& bytes) {
    // A refused write doesn't reach the store, so the file keeps its content and can still be
    // read.
    if (refuse_writes) return Write_Result::Failed(refusal_error);
    return store_.Append(name, bytes);
}

Write_Result Temp_Folder_Files::Replace(const std::string& name, const std::string& bytes) {
    if (refuse_writes) return Write_Result::Failed(refusal_error);
    return store_.Replace(name, bytes);
}

File_Read Temp_Folder_Files::Read(const std::string& name, std::size_t max_bytes) {
    return store_.Read(name, max_bytes);
}

std::string Temp_Folder_Files::Content(const std::string& name) {
    return store_.Read(name, std::numeric_limits<std::size_t>::max()).Bytes;
}

// Stops after the first picture that isn't shown, so the result can be shorter than `paths` and
// only its last entry can be a failure. A path without a stated result counts as a 100 by 100
// picture of 40,000 bytes.
std::vector<Picture_Result> Stated_Picture_Check::Try(const std::vector<std::string>& paths) {
    std::vector<Picture_Result> tried;
    for (const std::string& path : paths) {
        asked.push_back(path);
        const auto it = results.find(path);
        tried.push_back(it == results.end()
                            ? Picture_Result{Picture_Outcome::Shown, 100, 100, 100 * 100 * 4, {}}
                            : it->second);
        if (tried.back().Outcome != Picture_Outcome::Shown) break;
    }
    return tried;
}

// Works out the outcome from the size at 4 bytes a pixel: 2000 by 1000 is 2,000,000 pixels and
// 8,000,000 bytes. The pixel bound is tested first, so a picture over both limits has too many
// pixels.
void Stated_Picture_Check::State(const std::string& path, std::int64_t width, std::int64_t height) {
    const auto bytes = static_cast<std::uint64_t>(width * height * 4);
    results[path] = {
        static_cast<std::uint64_t>(width * height) > Bound_Of(Picture_Kind::Other).Pixels()
            ? Picture_Outcome::Too_Many_Pixels
        : bytes > Max_Decoded_Picture_Bytes ? Picture_Outcome::Too_Large
                                            : Picture_Outcome::Shown,
        width,
        height,
        bytes,
        {}};
}

Virtual_Platform::Virtual_Platform(std::uint64_t seed) : random(seed) {}

}  // namespace kolt::test
