/*
 * Plays a block as a person would: it tells instructions, trial, feedback and message apart by the
 * controls on show, works out the right key from the stimuli, and sends its keys through the key
 * rule. A block goes through Start_Block, Answer_Block and Leave_Feedback in that order, with
 * Wait_For moving virtual time on until the expected state is there. Between calls, in_trial_ and
 * current_ keep a trial whose script has not ended it, so that a later script goes on from the
 * same onset.
 */
#include "support/scripted_participant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace kolt::test {

Trial_Script Right_After(std::int64_t ms) {
    return {{Choice::Right, ms}};
}

Trial_Script Wrong_Then_Right(std::int64_t wrong_ms, std::int64_t right_ms) {
    return {{Choice::Wrong, wrong_ms}, {Choice::Right, right_ms}};
}

Trial_Script Stray_Then_Right(int key, std::int64_t stray_ms, std::int64_t right_ms) {
    return {{Choice::Key, stray_ms, key}, {Choice::Right, right_ms}};
}

Scripted_Participant::Scripted_Participant(Virtual_Time& time, std::function<Screen*()> screen,
                                           const Experiment_Settings& settings, Answer_Rule rule,
                                           const Display* display)
    : time_(time),
      screen_(std::move(screen)),
      settings_(settings),
      rule_(rule),
      display_(display) {}

// The screen is asked for at each call and not kept, because a key press may have replaced it.
// There must be a current screen, and the returned reference lasts no longer than that screen.
const Control& Scripted_Participant::Control_Named(const std::string& name) const {
    return (*screen_())[name];
}

bool Scripted_Participant::Showing_Instructions() const {
    return Settled() && Control_Named("Yes_No_Response").Enabled &&
           Control_Named("Instruct1").Visible;
}

// A trial, the feedback and a message take their keys in whichever key box the block routes
// them to.
bool Scripted_Participant::Taking_Keys() const {
    const auto& controls = screen_()->Controls();
    return Settled() && std::any_of(controls.begin(), controls.end(),
                                    [](const Control& c) { return c.Takes_Keys && c.Enabled; });
}

bool Scripted_Participant::Showing_Trial() const {
    // The training block has its key prompts up during its instructions too.
    return Taking_Keys() && Control_Named("Label1").Visible &&
           !Control_Named("Instruct1").Visible && !Control_Named("Percent").Visible;
}

bool Scripted_Participant::Showing_Feedback() const {
    return Taking_Keys() && Control_Named("Percent").Visible;
}

bool Scripted_Participant::Showing_Message() const {
    const Screen& screen = *screen_();
    const auto shown = [&screen](const char* name) {
        // Has comes first, so a screen without the control counts as not showing it.
        return screen.Has(name) && screen[name].Visible;
    };
    return Taking_Keys() && !shown("Percent") &&
           (shown("Final_Instruct") || shown("Final_Instruct2"));
}

// Jumps from one due moment to the next and tests the condition after each, so it stops at the
// first moment the condition holds. The limit counts from the call; something due exactly at the
// limit still runs.
bool Scripted_Participant::Wait_For(const std::function<bool()>& condition, std::int64_t limit_ms) {
    const std::int64_t start = time_.Now_Ms();
    while (!condition()) {
        const std::int64_t due = time_.Next_Due();
        if (due < 0 || due - start > limit_ms) return false;
        // A moment already past makes this step negative. Advance then still fires what was due by
        // that moment and does not turn the clock back.
        time_.Advance(due - time_.Now_Ms());
    }
    return true;
}

void Scripted_Participant::Press(int key, bool auto_repeat) {
    const Key_Event event{key, auto_repeat};
    Hand_Key_Press(*screen_(), keys_, event);
    Hand_Key_Release(*screen_(), keys_, event);
    // The flag can only drop here. Once a press has ended the trial, it stays down until
    // Answer_Trial reads the next one.
    in_trial_ = in_trial_ && Showing_Trial();
}

void Scripted_Participant::Hold(int key, std::int64_t hold_ms, Repeats repeats) {
    Key_Event event{key};
    // The key doubles as its own code, so the presses and releases of one hold carry the same
    // code.
    event.Code = static_cast<std::uint32_t>(key);
    const auto send = [&](bool press) {
        if (!screen_()) return;  // the program has ended
        // Stamped at sending, with no time moved between the release and the press of a repeat, so
        // those two carry the same time.
        event.Time_Ms = static_cast<std::uint32_t>(time_.Now_Ms());
        if (press)
            Hand_Key_Press(*screen_(), keys_, event);
        else
            Hand_Key_Release(*screen_(), keys_, event);
        in_trial_ = in_trial_ && Showing_Trial();
    };
    const std::int64_t pressed_ms = time_.Now_Ms();
    send(true);
    // A hold of 800 ms repeats at 660, 700, 740 and 780 ms and lets go at 800; a hold of 660 ms
    // has no repeat. The steps aim at fixed moments, so time spent by a handler doesn't push later
    // repeats back.
    for (std::int64_t at = pressed_ms + 660; at < pressed_ms + hold_ms; at += 40) {
        time_.Advance(at - time_.Now_Ms());
        if (repeats == Repeats::Release_And_Press) send(false);
        send(true);
    }
    time_.Advance(pressed_ms + hold_ms - time_.Now_Ms());
    send(false);
}

void Scripted_Participant::Start_Block(std::int64_t read_ms) {
    ASSERT_TRUE(Wait_For([this] { return Showing_Instructions(); }));
    time_.Advance(read_ms);
    Press(' ');
}

// Compares the set of the sample with the set of the target, turns the option round if the rule
// says so, then looks for that option's text at the left. For "s1_2" with "t2_5" and six exemplars
// the sets differ, which gives option 2; the inconsistent rule makes it 1. The incompatible task
// reverses it too, as position 5 is above 6 / 2 = 3, while position 3 would keep option 2.
int Scripted_Participant::Right_Key_For_Shown_Trial() const {
    const int n = Number_Of_Samples_Of(settings_);
    // Entries are numbered from 1, which leaves 0 to mean not found.
    const auto find = [n](const Stimulus_List& list, const std::string& text) {
        for (int i = 1; i <= n; ++i)
            if (Text_Of(list[static_cast<std::size_t>(i)]) == text) return i;
        return 0;
    };
    const std::string sample = settings_.Word_Samples == 1
                                   ? Control_Named("Sample").Text
                                   : Control_Named("Sample_Box").Picture_Path;
    const std::string target = settings_.Word_Targets == 1
                                   ? Control_Named("Target").Text
                                   : Control_Named("Target_Box").Picture_Path;
    const int sample_set = find(settings_.Sample1_Stimuli, sample) > 0 ? 1 : 2;
    int position = find(settings_.Target1_Stimuli, target);
    const int target_set = position > 0 ? 1 : 2;
    if (position == 0) position = find(settings_.Target2_Stimuli, target);
    // Told rule: a sample goes with the targets of its own set under the first option.
    int option = sample_set == target_set ? 1 : 2;
    if (rule_ == Answer_Rule::Inconsistent ||
        (rule_ == Answer_Rule::Incompatible_Task && position > n / 2))
        option = 3 - option;
    const std::string expected =
        Text_Of(option == 1 ? settings_.Response1_Option : settings_.Response2_Option);
    return Control_Named("Left_Res").Text == expected ? 'd' : 'k';
}

Seen_Trial Scripted_Participant::Answer_Trial(const Trial_Script& script) {
    // A new trial is read once, at its onset. If the last one is still on the screen, the stored
    // reading is used, because reading again would move the onset to now.
    if (!in_trial_ || !Showing_Trial()) {
        EXPECT_TRUE(Wait_For([this] { return Showing_Trial(); })) << "no trial came";
        Seen_Trial seen;
        seen.Onset_Ms = time_.Now_Ms();
        seen.Sample = settings_.Word_Samples == 1 ? Control_Named("Sample").Text
                                                  : Control_Named("Sample_Box").Picture_Path;
        seen.Target = settings_.Word_Targets == 1 ? Control_Named("Target").Text
                                                  : Control_Named("Target_Box").Picture_Path;
        seen.Left = Control_Named("Left_Res").Text;
        seen.Right = Control_Named("Right_Res").Text;
        seen.Right_Key = Right_Key_For_Shown_Trial();
        current_ = seen;
        in_trial_ = true;
    }
    const Seen_Trial seen = current_;
    for (const auto& press : script) {
        // Counted from the onset, not from the press before: with an onset at 10,000 ms, presses
        // at 300 and 905 come at 10,300 and 10,905. A hold that lasts beyond the next press's time
        // makes this negative, which fails the test.
        const std::int64_t wait = seen.Onset_Ms + press.At_Ms - time_.Now_Ms();
        EXPECT_GE(wait, 0) << "presses must come in time order";
        time_.Advance(std::max<std::int64_t>(0, wait));
        int key = press.Key;
        if (press.What != Choice::Key) {
            // The sum less the right key leaves the other of the two.
            key = press.What == Choice::Right ? seen.Right_Key : ('d' + 'k' - seen.Right_Key);
            if (press.Upper_Case) key = std::toupper(key);
        }
        if (press.Held_Ms > 0)
            Hold(key, press.Held_Ms, press.Held_Repeats);
        else
            Press(key);
    }
    return seen;
}

std::vector<Seen_Trial> Scripted_Participant::Answer_Block(
    const std::function<Trial_Script(int)>& script) {
    std::vector<Seen_Trial> seen;
    // No block has more than 48 trials: a script that never ends its trials stops here.
    for (int trial = 1; trial <= 2 * 48; ++trial) {
        if (!Wait_For([this] { return Showing_Trial() || Showing_Feedback(); })) {
            ADD_FAILURE() << "the block stopped before its feedback, at trial " << trial;
            break;
        }
        if (Showing_Feedback()) break;
        // A trial that its script leaves open is met again in the next round: it then gets the
        // script of the next number and stands in the result once more.
        seen.push_back(Answer_Trial(script(trial)));
    }
    return seen;
}

void Scripted_Participant::Leave_Feedback(std::int64_t after_ms) {
    ASSERT_TRUE(Wait_For([this] { return Showing_Feedback(); }));
    time_.Advance(after_ms);
    Press(' ');
    // The space bar may have ended the program, so the screen is tested before a message is looked
    // for.
    if (screen_() && Showing_Message()) {
        time_.Advance(after_ms);
        Press(' ');
    }
}

}  // namespace kolt::test
