// The block screen's engine: its timers and the frames they present, each onset with its
// marker codes, the keys taken and judged against it, the too-slow message and the red X, the
// feedback and the hand-over at the block's end. Its layout, the screens drawn ahead and its
// answers to the display's late reports have files of their own (block_screen.h names them).
#include "block/block_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "block/block_scores.h"
#include "block/sample_picking.h"
#include "block/trial_order.h"
#include "block/trial_setup.h"
#include "model/number_text.h"

namespace kolt {
namespace {

using namespace Block_Controls;

constexpr std::uint8_t Trigger_Reset = 0;
constexpr std::uint8_t Trigger_Correct = 88;
constexpr std::uint8_t Trigger_Wrong = 99;

// A whole number of milliseconds (a half to the even one) that a timer can run, or none.
std::optional<int> Delay_Ms(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const double ms = std::nearbyint(*value);
    if (ms < 1 || ms > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(ms);
}

// The training block's too-slow message, whatever the settings' message.
constexpr const char* Training_Too_Slow = "Too Slow!";

}  // namespace

Block_Screen::Block_Screen(Experiment& experiment, Block_Key key, Block_Ending& ending)
    : Screen(Parameters_Of(key).Form_Name, -1),
      experiment_(experiment),
      key_(key),
      row_(Parameters_Of(key)),
      state_(experiment.Block(key)),
      n_(Number_Of_Samples_Of(experiment.Settings)),
      rule_(Answer_Rule_Of(row_.Rule, experiment.Settings)),
      ending_(ending),
      onset_markers_(experiment.Outside.Port) {
    Build_Controls();
    // The look starts as the layout built the controls it changes.
    look_.Heading = (*this)[Heading].Text;
    if (const char* label = row_.Incompatible_Task_Message_Label) {
        look_.Message_Text = (*this)[label].Text;
        look_.Message_Text_Place = (*this)[label].Place;
    }
    present_instructions_ = Make_Timer(500, &Block_Screen::Present_Instructions);
    remove_instructions_ = Make_Timer(100, &Block_Screen::Remove_Instructions);
    present_trials_ = Make_Timer(400, &Block_Screen::Present_Trials);
    slow_ = Make_Timer(0, &Block_Screen::Slow);
    remove_x_ = Make_Timer(200, &Block_Screen::Remove_X);
    feedback_wait_ = Make_Timer(static_cast<int>(Earlier_Report_Wait_Us / 1000),
                                &Block_Screen::Feedback_Wait_Over);
    Show();
}

// A trial whose frame never reached the screen has no onset to mark.
Block_Screen::~Block_Screen() {
    onset_markers_.Discard();
}

std::unique_ptr<Timer> Block_Screen::Make_Timer(int interval_ms,
                                                void (Block_Screen::*handler)(std::int64_t)) {
    auto timer = experiment_.Outside.Timers.Create_Timer();
    timer->Set_Interval(interval_ms);
    timer->Set_Enabled(false);
    timer->On_Fire([this, handler, fired = timer.get()] {
        (this->*handler)(fired->Due_Us());
        Show();
    });
    return timer;
}

void Block_Screen::Present_Frame(std::int64_t due_us, std::optional<std::int64_t> from_onset_us,
                                 Frame_Shown then) {
    Show();
    const std::uint64_t id = ++frames_presented_;
    pending_frames_.push_back({id, due_us});
    experiment_.Outside.View.Present(
        due_us, from_onset_us,
        [this, id, alive = std::weak_ptr<char>(alive_),
         then = std::move(then)](std::optional<Frame_Onset> onset) {
            if (alive.expired()) return;
            if (onset && (onset->Earlier || onset->Settled)) {
                Take_Late_Report(id, *onset);
                Show();
                return;
            }
            std::erase_if(pending_frames_, [id](const Pending_Frame& f) { return f.Id == id; });
            if (!then) return;
            then(onset);
            Show();
        });
}

const char* Block_Screen::Trial_Key_Box() const {
    if (rule_ == Answer_Rule::Incompatible_Task && n_ == 10) return Key_Box_10;
    if (rule_ == Answer_Rule::Incompatible_Task && n_ == 12) return Key_Box_12;
    return Key_Box;
}

bool Block_Screen::Message_Before_End() const {
    return row_.Incompatible_Task_Message_Label && rule_ == Answer_Rule::Incompatible_Task &&
           n_ == 12;
}

const char* Block_Screen::Ending_Key_Box() const {
    return Message_Before_End() ? Key_Box_12 : Key_Box;
}

const char* Block_Screen::Enabled_Key_Box() const {
    switch (look_.Phase) {
        case Block_Phase::Instructions:
            return Key_Box;
        case Block_Phase::Feedback:
        case Block_Phase::Message:
            return Ending_Key_Box();
        case Block_Phase::Trial:
        case Block_Phase::Trial_With_Error:
            return Trial_Key_Box();
        default:
            return nullptr;
    }
}

bool Block_Screen::Too_Slow_Armed() const {
    if (!too_slow_delay_ms_) return false;
    const int mode = experiment_.Settings.Latency_Feedback_Mode;
    switch (row_.Stage) {
        case Block_Stage::Practice:
            // Mode 2 spares the first practice pair.
            return mode == 1 || (mode == 2 && experiment_.Practice.Exposure_Count > 1);
        case Block_Stage::Test:
            return mode == 1 || mode == 2;
        case Block_Stage::Training:
            return mode == 1;
    }
    return false;
}

void Block_Screen::Load() {
    const Experiment_Settings& settings = experiment_.Settings;
    experiment_.Outside.Port.Write(Trigger_Reset);
    state_.Correct_Count = 0;
    state_.Adjusted_Latency_Sum = 0;
    state_.Percent_Correct = 0;
    state_.Median_Latency = 0;
    state_.Median_Latency_Ms = 0;
    Reset_Own_Practice_Results();
    state_.Position1_Run = 0;
    state_.Position2_Run = 0;
    state_.Sample1_Count = 0;
    state_.Sample2_Count = 0;
    state_.Sample_Pick_Count = 0;
    // The training block warns at its median criterion with a message of its own.
    const bool training = row_.Stage == Block_Stage::Training;
    too_slow_delay_ms_ =
        Delay_Ms(training ? std::optional<double>(settings.Max_Median_Latency)
                          : Parse_Decimal(Text_Of(settings.Latency_Feedback_Delay)));
    look_.Too_Slow_Text = training ? Training_Too_Slow : Text_Of(settings.Latency_Feedback_Message);
    slow_->Set_Interval(too_slow_delay_ms_.value_or(0));
    state_.Current_Sample_Set.clear();
    state_.Current_Target.clear();
    look_.Correct_Answer.clear();
    state_.Order_Position = 1;
    state_.Trial_Number = 1;
    state_.Trials.assign(1, Trial_Record{});
    // A block whose sequence was never built runs on the plain shuffle.
    const Group_Sequence* sequence =
        experiment_.Block_Sequences_Built
            ? &experiment_.Block_Sequences.at(static_cast<std::size_t>(row_.Sequence_Index))
            : nullptr;
    Build_Trial_Order(state_.Trial_Order, n_, settings, sequence, experiment_.Outside.Random);
    Announce_Pictures();
    look_.Phase = Block_Phase::Loading;
    // Every wait before a frame runs from the moment it is counted from (the load, a key) to
    // the frame on the screen, whatever the handlers and the drawing take in between.
    present_instructions_->Set_Enabled_From(Take_Stamp(experiment_.Outside).Tick_Us);
    Show();
}

void Block_Screen::Present_Instructions(std::int64_t due_us) {
    present_instructions_->Set_Enabled(false);
    look_.Phase = Block_Phase::Instructions;
    Present_Onset(due_us);
}

void Block_Screen::Remove_Instructions(std::int64_t due_us) {
    remove_instructions_->Set_Enabled(false);
    look_.Phase = Block_Phase::Between_Trials;
    // The first trial follows 500 ms after the space bar.
    present_trials_->Set_Enabled_From(due_us);
    Present_Frame(due_us);
}

void Block_Screen::Present_Trials(std::int64_t due_us) {
    Platform& outside = experiment_.Outside;
    // The onset's codes reach the port as its frame is seen, in their order.
    onset_markers_.Write(Trigger_Reset);
    present_trials_->Set_Enabled(false);
    state_.Trials.resize(static_cast<std::size_t>(state_.Trial_Number) + 1);
    const Trial_Set_Up set_up =
        Prepare_Trial(state_, row_, experiment_.Settings, n_, outside.Random, onset_markers_);
    if (set_up == Trial_Set_Up::End_Of_Block) {
        // The feedback closes the block's records: where the report of a late onset's showing
        // may still come and put its record right, it waits for that a while. Its marker 0 is
        // held until it is shown.
        trials_over_us_ = due_us;
        if (late_onsets_.Awaiting_Report(trials_over_us_))
            feedback_wait_->Set_Enabled_From(due_us);
        else
            Show_Block_Feedback(due_us);
        return;
    }
    // The trial's own sample set, known from its code, chooses the picker.
    if (set_up == Trial_Set_Up::Trial)
        Pick_Random_Sample(state_, experiment_.Settings, state_.Current_Trial().Sample_Set, n_,
                           outside.Random);
    look_.Phase = Block_Phase::Trial;
    Present_Onset(due_us);
}

void Block_Screen::Present_Onset(std::int64_t due_us) {
    onset_pending_ = true;
    // The onset is the refresh that showed the frame, as the display reports it. The too-slow
    // delay runs from there, and a key before it belongs to the time before the frame.
    const std::uint64_t frame = frames_presented_ + 1;
    Present_Frame(due_us, std::nullopt, [this, frame](std::optional<Frame_Onset> onset) {
        state_.Onset_Time = onset ? Block_Stamp{onset->Us} : Take_Stamp(experiment_.Outside);
        late_onsets_.Onset_Shown(frame, onset.value_or(Frame_Onset{state_.Onset_Time.Tick_Us}));
        onset_pending_ = false;
        onset_markers_.Release();
        if (look_.Phase == Block_Phase::Trial) {
            Draw_Frames_Ahead();
            if (Too_Slow_Armed()) slow_->Set_Enabled_From(state_.Onset_Time.Tick_Us);
        }
        for (const Taken_Key& kept : std::exchange(kept_keys_, {})) Take_Key(kept);
    });
}

void Block_Screen::Feedback_Wait_Over(std::int64_t due_us) {
    feedback_wait_->Set_Enabled(false);
    Show_Block_Feedback(due_us);
}

void Block_Screen::Slow(std::int64_t due_us) {
    look_.Too_Slow_Shown = true;
    // The delay runs from the trial's onset, a whole number of refreshes. A key pressed before
    // the message's moment keeps it from being seen (Handle_Key).
    Present_Frame(due_us, state_.Onset_Time.Tick_Us);
}

void Block_Screen::Remove_X(std::int64_t due_us) {
    remove_x_->Set_Enabled(false);
    look_.Red_X_Shown = false;
    Present_Frame(due_us);
}

void Block_Screen::Key_Press(const Key_Event& key) {
    if (key.Auto_Repeat || !Key_Sink_Enabled()) return;
    // The key's time is known as it is delivered, whenever it is judged.
    const Block_Stamp pressed = key_clock_.Stamp(experiment_.Outside.Ticks.Now_Us(), key.Time_Ms);
    // The recording beside the program marks every key as it comes, however long its judging
    // waits for the onset; the key's own code (88, 99) goes out as it is judged.
    experiment_.Outside.Port.Write(Trigger_Reset);
    Take_Key({key, pressed});
}

void Block_Screen::Take_Key(const Taken_Key& key) {
    // While the frame it would answer waits for its refresh, the key waits for its onset.
    if (onset_pending_) {
        kept_keys_.push_back(key);
        return;
    }
    // A key pressed after the earliest moment an onset stamped late can have been shown, and
    // before its stamp, answers the screen if the screen was up by then: the display's report on
    // the onset says whether. It and the keys after it wait for that, the too-slow message too,
    // so that each key is judged once, against the onset the screen really had.
    if (late_onsets_.Hold(key, look_.Phase != Block_Phase::Instructions || key.Key.Key == ' ')) {
        slow_->Set_Enabled(false);
        return;
    }
    Handle_Key(key);
}

void Block_Screen::Handle_Key(const Taken_Key& taken) {
    if (!Key_Sink_Enabled()) return;
    const Key_Event& key = taken.Key;
    const Block_Stamp& pressed = taken.Pressed;
    // Where the onset was stamped late, its record may be judged again from its keys.
    const bool in_trial =
        look_.Phase == Block_Phase::Trial || look_.Phase == Block_Phase::Trial_With_Error;
    if (in_trial || look_.Phase == Block_Phase::Instructions) late_onsets_.Judged(taken);
    // A key pressed before the frame it would answer was on the screen, and handled only after
    // its onset, came before that frame: it answers nothing.
    const bool answers_a_frame = look_.Phase == Block_Phase::Instructions ||
                                 look_.Phase == Block_Phase::Trial ||
                                 look_.Phase == Block_Phase::Feedback;
    if (answers_a_frame && pressed.Tick_Us < state_.Onset_Time.Tick_Us) return;
    state_.Response_Time = pressed;
    slow_->Set_Enabled(false);
    look_.Too_Slow_Shown = false;
    const bool space = key.Key == ' ';
    switch (look_.Phase) {
        case Block_Phase::Instructions:
            if (space) {
                look_.Phase = Block_Phase::Starting;
                remove_instructions_->Set_Enabled_From(state_.Response_Time.Tick_Us);
                late_onsets_.Record_Taken(Instructions_Record, "The onset of the instructions");
                state_.Instruction_Read_Time =
                    Interval_Seconds(row_.Clock, state_.Onset_Time, state_.Response_Time);
            }
            break;
        case Block_Phase::Feedback:
            if (space && Message_Before_End())
                Show_Message();
            else if (space)
                End_Block();
            break;
        case Block_Phase::Message:
            if (space) End_Block();
            break;
        case Block_Phase::Trial:
        case Block_Phase::Trial_With_Error:
            Judge_Response(key.Key);
            break;
        default:
            break;
    }
    Show();
    // The key came before the moment of a frame still waiting for its refresh (the too-slow
    // message): it answered before that frame could be seen, so the screen as the key left it
    // takes the frame's place.
    if (!pending_frames_.empty() && pressed.Tick_Us < pending_frames_.back().Due_Us)
        experiment_.Outside.View.Replace_Pending();
}

void Block_Screen::Judge_Response(int key) {
    const Key_Judgement judged = Judge_Key(key, state_.Current_Trial(), rule_, n_);
    const bool first_response = look_.Phase == Block_Phase::Trial;
    if (judged == Key_Judgement::Right) {
        if (first_response) {
            experiment_.Outside.Port.Write(Trigger_Correct);
            ++state_.Correct_Count;
            End_Trial("Correct");
        } else {
            End_Trial("Wrong");
        }
        return;
    }
    // A wrong response key marks the trial's first error; any other key only shows the X.
    if (judged == Key_Judgement::Wrong && first_response) {
        experiment_.Outside.Port.Write(Trigger_Wrong);
        if (row_.Shows_Correct_Answer) look_.Correct_Answer = Correct_Answer_Text();
    }
    if (!look_.Red_X_Shown) red_x_up_us_ = experiment_.Outside.Ticks.Now_Us();
    look_.Red_X_Shown = true;
    look_.Phase = Block_Phase::Trial_With_Error;
}

std::string Block_Screen::Correct_Answer_Text() const {
    const Trial_Record& trial = state_.Current_Trial();
    const int option = Expected_Option(rule_, trial.Trial_Type, trial.Target_Index, n_);
    const Experiment_Settings& settings = experiment_.Settings;
    return "Correct Response = " +
           Text_Of(option == 1 ? settings.Response1_Option : settings.Response2_Option);
}

void Block_Screen::End_Trial(const char* accuracy) {
    Trial_Record& trial = state_.Current_Trial();
    late_onsets_.Record_Taken(state_.Trial_Number,
                              "The onset of trial " + std::to_string(state_.Trial_Number));
    trial.Latency_Ms = Interval_Ms(state_.Onset_Time, state_.Response_Time);
    trial.Latency_Seconds = Interval_Seconds(row_.Clock, state_.Onset_Time, state_.Response_Time);
    trial.Accuracy = accuracy;
    look_.Correct_Answer.clear();
    look_.Phase = Block_Phase::Between_Trials;
    present_trials_->Set_Enabled_From(state_.Response_Time.Tick_Us);
    // The red X stays its 200 ms from the later of its going up and the trial's end: keys judged
    // after their own time (kept for a pending onset, held for a late one) put it up then.
    if (look_.Red_X_Shown)
        remove_x_->Set_Enabled_From(std::max(state_.Response_Time.Tick_Us, red_x_up_us_));
    ++state_.Order_Position;
    ++state_.Trial_Number;
    if (state_.Trial_Number == 4 * n_ + 1) Draw_Feedback_Ahead();
}

void Block_Screen::End_Trial_Judged_Again(const Trial_Judgement& judged) {
    state_.Response_Time = judged.Answered;
    const bool correct = std::string(judged.Accuracy) == "Correct";
    if (correct) ++state_.Correct_Count;
    End_Trial(judged.Accuracy);
}

void Block_Screen::Show_Block_Feedback(std::int64_t due_us) {
    Close_Late_Onsets();
    slow_->Set_Enabled(false);
    Set_Feedback_Screen();
    Keep_Practice_Results();
    // The space bar answers the feedback as a key answers a trial: only once it is on the
    // screen, at the first refresh from its moment, when its marker 0 goes out too.
    Present_Onset(due_us);
}

void Block_Screen::Set_Feedback_Screen() {
    look_.Too_Slow_Shown = false;
    look_.Red_X_Shown = false;
    Score_Block(state_);
    const int mode = experiment_.Settings.Latency_Feedback_Mode;
    const int exposures = experiment_.Practice.Exposure_Count;
    // The test and training blocks always show both scores.
    if (row_.Stage != Block_Stage::Practice) {
        look_.Heading = row_.Feedback_Heading_Text;
        look_.Median_Shown = true;
        look_.Researcher_Median_Shown = false;
    } else {
        // Mode 2 shows the first practice pair its percent only; the median goes to the
        // researcher's corner.
        look_.Heading = mode == 2 && exposures == 1  ? Score_Heading
                        : mode == 2 && exposures > 1 ? Scores_Heading
                                                     : row_.Feedback_Heading_Text;
        look_.Median_Shown = mode < 2 || (mode == 2 && exposures > 1);
        look_.Researcher_Median_Shown = mode == 2 && exposures == 1;
    }
    look_.Phase = Block_Phase::Feedback;
}

// The message in place of the scores. It announces the next phase; the block that ends the
// experiment has none to announce and shows its own heading.
void Block_Screen::Show_Message() {
    look_.Phase = Block_Phase::Message;
    const std::string label = row_.Incompatible_Task_Message_Label;
    if (label == Heading)
        look_.Heading = Incompatible_Task_Message;
    else
        look_.Message_Text = Incompatible_Task_Message;
    const bool ends_experiment = ending_.Plan(key_).Ends_Experiment;
    look_.Message_Label = ends_experiment ? Heading : label;
    if (!ends_experiment) look_.Message_Text_Place = Message_Place();
}

void Block_Screen::End_Block() {
    const Block_End_Plan plan = ending_.Plan(key_);
    look_.Phase = Block_Phase::Ended;
    for (Timer* timer : {present_instructions_.get(), remove_instructions_.get(),
                         present_trials_.get(), slow_.get(), remove_x_.get(), feedback_wait_.get()})
        timer->Set_Enabled(false);
    // The warning before the incompatible-task phase is set and hidden at once, unseen.
    if (row_.Unseen_Incompatible_Task_Warning && !plan.Next_Opens_First &&
        experiment_.Settings.Incompatible_Task == 1)
        look_.Heading = Incompatible_Task_Message;
    Show();
    ending_.Block_Ended(key_, state_);
}

}  // namespace kolt
