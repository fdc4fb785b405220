// The block screen's answers to the display's later reports on onsets it stamped late: an
// onset moved back to the refresh that really showed it, the keys held for it judged against
// it, a record already taken from the stamp judged again from its keys, and, as the feedback
// closes the block's records, the researcher's lines on each record a late stamp left. What is
// kept of the onsets stamped late is Late_Onsets' (late_onsets.h); this file holds what the
// screen does with its reports.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "block/block_screen.h"

namespace kolt {

void Block_Screen::Take_Late_Report(std::uint64_t frame, const Frame_Onset& report) {
    using Kind = Late_Onsets::Late_Report::Kind;
    const Late_Onsets::Late_Report said = late_onsets_.Take_Report(frame, report);
    const Block_Phase before = look_.Phase;
    // What the participant's keys had made of the record so far (the red X up: no first answer
    // can have been right), for the researcher's line on it.
    if (said.What == Kind::Record_Moved_Back)
        late_onsets_.Before_Report(frame, Record_Values_Of(said.Record));
    else if (said.What == Kind::Current_Moved_Back)
        late_onsets_.Before_Report(
            frame, {look_.Phase == Block_Phase::Trial_With_Error ? "Wrong" : "", std::nullopt});
    if (said.What == Kind::Record_Moved_Back)
        Judge_Record_Again(said.Record, said.Shown, said.Keys);
    else if (said.What != Kind::None)
        Move_Current_Onset(said);
    // A screen the report ended was up until now: the waits that follow it run from now, not from
    // the key's own time, the red X's too.
    const std::int64_t now_us = experiment_.Outside.Ticks.Now_Us();
    if (look_.Phase != before && look_.Phase == Block_Phase::Between_Trials) {
        present_trials_->Set_Enabled_From(now_us);
        if (remove_x_->Enabled()) remove_x_->Set_Enabled_From(now_us);
    }
    if (look_.Phase != before && look_.Phase == Block_Phase::Starting)
        remove_instructions_->Set_Enabled_From(now_us);
    if (feedback_wait_->Enabled() && !late_onsets_.Awaiting_Report(trials_over_us_))
        Feedback_Wait_Over(now_us);
}

void Block_Screen::Move_Current_Onset(const Late_Onsets::Late_Report& said) {
    state_.Onset_Time = said.Shown;
    // The too-slow message's delay runs from the onset, wherever that was; held keys kept it
    // back, and a key among them after the onset stops it again.
    if (look_.Phase == Block_Phase::Trial && Too_Slow_Armed() && (said.Held || slow_->Enabled()))
        slow_->Set_Enabled_From(said.Shown.Tick_Us);
    // Keys that waited for the report, or, where the stamp had stood, keys that were found to be
    // before it and judged nothing: each is judged once, against the onset the screen had.
    if (said.What == Late_Onsets::Late_Report::Kind::Onset_Known ||
        look_.Phase != Block_Phase::Trial_With_Error) {
        for (const Taken_Key& key : said.Keys) Take_Key(key);
        return;
    }
    // A key judged against the stamp showed the red X; an earlier one, after the true showing,
    // may have been the trial's first, or even its right answer.
    if (const std::optional<Trial_Judgement> judged =
            Judge_Trial_Keys(said.Keys, said.Shown, state_.Current_Trial(), rule_, n_))
        End_Trial_Judged_Again(*judged);
}

void Block_Screen::Judge_Record_Again(int record, const Block_Stamp& shown,
                                      const std::vector<Taken_Key>& keys) {
    if (record == Instructions_Record) {
        const auto space = std::find_if(keys.begin(), keys.end(), [&](const Taken_Key& key) {
            return key.Key.Key == ' ' && key.Pressed.Tick_Us >= shown.Tick_Us;
        });
        if (space != keys.end())
            state_.Instruction_Read_Time = Interval_Seconds(row_.Clock, shown, space->Pressed);
        return;
    }
    Trial_Record& trial = state_.Trials.at(static_cast<std::size_t>(record));
    const std::optional<Trial_Judgement> judged = Judge_Trial_Keys(keys, shown, trial, rule_, n_);
    if (!judged) return;
    state_.Correct_Count += (std::string(judged->Accuracy) == "Correct" ? 1 : 0) -
                            (trial.Accuracy == "Correct" ? 1 : 0);
    trial.Accuracy = judged->Accuracy;
    trial.Latency_Ms = Interval_Ms(shown, judged->Answered);
    trial.Latency_Seconds = Interval_Seconds(row_.Clock, shown, judged->Answered);
}

Record_Values Block_Screen::Record_Values_Of(int record) const {
    if (record == Instructions_Record)
        return {"", std::llround(state_.Instruction_Read_Time * 1000)};
    const Trial_Record& trial = state_.Trials.at(static_cast<std::size_t>(record));
    return {trial.Accuracy, trial.Latency_Ms};
}

void Block_Screen::Close_Late_Onsets() {
    const auto record = [this](int number) { return Record_Values_Of(number); };
    for (const std::string& line : late_onsets_.Close(row_.Data_Title, record))
        experiment_.Outside.Log.Line(line);
}

}  // namespace kolt
