// A scripted participant for block screens: knows the stimuli and the answer rule as a person
// told the instructions would, reads each trial off the screen's controls (the sample, the
// target, which option stands at the left and at the right) and presses keys on the screen
// after chosen latencies, moving virtual time on in between. A whole block runs in
// milliseconds of real time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "block/judging.h"
#include "model/experiment_settings.h"
#include "model/key_rule.h"
#include "model/screen.h"
#include "support/virtual_platform.h"

namespace kolt::test {

enum class Choice {
    Right,  // the key of the side that shows the expected option
    Wrong,  // the key of the other side
    Key,    // the key given
};

// How an X server repeats a held key: a release and a press with the same time, or (its
// detectable auto-repeat) presses alone. Neither is marked as a repeat: the key rule tells.
enum class Repeats { Release_And_Press, Press_Only };

struct Press {
    Choice What = Choice::Right;
    std::int64_t At_Ms = 500;  // after the trial appeared
    int Key = 0;               // for Choice::Key
    bool Upper_Case = false;   // 'D' / 'K' for Right and Wrong
    // Held down this long with key repeat on (see Scripted_Participant::Hold); 0: let go at once.
    std::int64_t Held_Ms = 0;
    Repeats Held_Repeats = Repeats::Release_And_Press;
};

using Trial_Script = std::vector<Press>;

Trial_Script Right_After(std::int64_t ms);
Trial_Script Wrong_Then_Right(std::int64_t wrong_ms, std::int64_t right_ms);
Trial_Script Stray_Then_Right(int key, std::int64_t stray_ms, std::int64_t right_ms);

// What the participant saw of a trial.
struct Seen_Trial {
    std::int64_t Onset_Ms = 0;
    std::string Sample;
    std::string Target;
    std::string Left;
    std::string Right;
    int Right_Key = 0;  // 'd' or 'k', as the participant worked it out
};

class Scripted_Participant {
  public:
    // With `display`, a screen is seen once its frame is on it, not while the frame waits for
    // its refresh.
    Scripted_Participant(Virtual_Time& time, std::function<Screen*()> screen,
                         const Experiment_Settings& settings, Answer_Rule rule,
                         const Display* display = nullptr);

    // Waits for the instructions, reads them for `read_ms` and presses the space bar.
    void Start_Block(std::int64_t read_ms = 2000);
    // Waits for the next trial and plays the script on it. Called while a trial that it began
    // is still on the screen (its script did not end it), it goes on with that trial: the
    // script's times still count from that trial's onset.
    Seen_Trial Answer_Trial(const Trial_Script& script);
    // Answers every trial up to the feedback screen, trial i (from 1) by script(i).
    std::vector<Seen_Trial> Answer_Block(const std::function<Trial_Script(int)>& script);
    // Waits for the feedback screen and leaves it with the space bar after `after_ms`; a
    // message screen that follows is read as long and left with the space bar too.
    void Leave_Feedback(std::int64_t after_ms = 1000);

    // Presses and releases a key at once, through the program's key rule; `auto_repeat` is the
    // input system's own mark of a repeat.
    void Press(int key, bool auto_repeat = false);
    using Repeats = test::Repeats;
    // Holds a key down for `hold_ms` with key repeat on (the first repeat 660 ms after the
    // press, then 25 a second, as Xvfb repeats), time running on meanwhile. Every event carries
    // its time, as the X server's do.
    void Hold(int key, std::int64_t hold_ms, Repeats repeats);
    // Lets time run, timer by timer, until `condition` holds; false when no timer is left or
    // the limit passes first.
    bool Wait_For(const std::function<bool()>& condition, std::int64_t limit_ms = 600'000);

    bool Showing_Instructions() const;
    bool Showing_Trial() const;
    bool Showing_Feedback() const;
    // A message in place of the scores, before the block ends.
    bool Showing_Message() const;
    const Control& Control_Named(const std::string& name) const;

    // The key a person who knows the rule presses for what the screen shows now.
    int Right_Key_For_Shown_Trial() const;

  private:
    bool Taking_Keys() const;
    // No frame waits for its refresh: the screen shows what its controls say.
    bool Settled() const { return !display_ || !display_->Pending(); }

    Virtual_Time& time_;
    std::function<Screen*()> screen_;
    const Experiment_Settings& settings_;
    Answer_Rule rule_;
    const Display* display_;
    Key_Rule keys_;
    bool in_trial_ = false;  // the trial last seen is still on the screen
    Seen_Trial current_;
};

}  // namespace kolt::test
