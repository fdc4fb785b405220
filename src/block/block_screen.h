// The block screen: one engine for all nine block screens, each a Block_Key with its row of
// Block_Screen_Parameters and its Block_State. It runs one block of 4N trials: the
// instructions, every trial's onset, set-up, sample and judging with its marker codes, the
// too-slow message and the red X, the feedback with the block's scores, and the hand-over to
// the next screen. Its layout and what each control shows (block_screen_layout.cpp), the
// screens drawn ahead (block_screen_ahead.cpp), its answers to the display's reports on onsets
// stamped late (block_screen_late_reports.cpp, on the Late_Onsets of late_onsets.h) and the
// practice criteria's bookkeeping (practice_results.cpp) have files of their own;
// block_screen.cpp holds the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block/block_screen_parameters.h"
#include "block/judging.h"
#include "block/late_onsets.h"
#include "model/block_clock.h"
#include "model/experiment.h"
#include "model/screen.h"
#include "platform/marker_port.h"
#include "platform/timers.h"

namespace kolt {

// Where a block stands. What the screen shows, and which of its key boxes takes keys, follows
// from the phase (and, within it, from the block's state).
enum class Block_Phase {
    Loading,           // until the instructions appear, 500 ms after loading
    Instructions,      // waiting for the space bar
    Starting,          // the instructions stay 100 ms after the space bar
    Between_Trials,    // 400 ms from the start or from the key that ended a trial
    Trial,             // a trial is shown; no error yet
    Trial_With_Error,  // the red X is up: only the right key ends the trial
    Feedback,          // the block's scores, until the space bar
    Message,           // a message in place of the scores, until the space bar
    Ended,             // the block was handed over
};

// How a block's end will go, as the running program decides it.
struct Block_End_Plan {
    bool Ends_Experiment = false;   // the lock screen follows the block
    bool Next_Opens_First = false;  // the next screen opens before the block's records are written
};

// What follows a block is the running program's to decide (which screen, and what is written
// and scored in between): the block asks it how its end will go, and hands itself over once.
class Block_Ending {
  public:
    virtual ~Block_Ending() = default;
    virtual Block_End_Plan Plan(Block_Key block) const = 0;
    // Called exactly once, as the block ends, after its last screen was shown.
    virtual void Block_Ended(Block_Key block, Block_State& state) = 0;
};

class Block_Screen final : public Screen {
  public:
    // `ending` outlives the screen.
    Block_Screen(Experiment& experiment, Block_Key key, Block_Ending& ending);
    ~Block_Screen() override;

    void Load() override;
    void Key_Press(const Key_Event& key) override;
    // Participants cannot leave a block.
    bool Holds_Participant() const override { return true; }

    Block_Phase Phase() const { return look_.Phase; }
    // The key box that takes the keys now, or none: the main one, Yes_No_Response, for the
    // instructions, in trials the one the block routes its trials to, and from the feedback
    // on the one that ends the block. While none is enabled a key reaches no handler.
    const char* Enabled_Key_Box() const;
    bool Key_Sink_Enabled() const { return Enabled_Key_Box() != nullptr; }
    Block_Key Key() const { return key_; }
    const Block_Screen_Parameters& Row() const { return row_; }
    const Block_State& State() const { return state_; }

    // The texts of the feedback screen.
    static constexpr const char* Score_Heading = "Your score on the previous block is shown below:";
    static constexpr const char* Scores_Heading =
        "Your scores on the previous block are shown below:";
    static constexpr const char* Incompatible_Task_Message =
        "IMPORTANT: DURING THE NEXT PHASE HALF OF THE PREVIOUSLY CORRECT AND WRONG ANSWERS ARE "
        "REVERSED.  THIS IS PART OF THE EXPERIMENT.  PLEASE TRY TO MAKE AS FEW ERRORS AS "
        "POSSIBLE -- IN OTHER WORDS, AVOID THE RED X";

  private:
    // The layout (block_screen_layout.cpp): every control with its place and look.
    void Build_Controls();
    // The place of a label that holds the incompatible-task message in the scores' stead: the
    // heading's, with the room the hidden scores leave.
    static Twips_Rect Message_Place();
    // Names the pictures the block's trials may show to the picture boxes, to be read ahead
    // (block_screen_layout.cpp).
    void Announce_Pictures();
    // The key box of the trials: with the incompatible task and 10 or 12 exemplars an
    // inconsistent block takes its trials' keys in a key box of their own.
    const char* Trial_Key_Box() const;
    // The key box of the feedback. With the message screen before the end of the block it is
    // the incompatible task's own box for 12 exemplars, which ends the block in two steps.
    const char* Ending_Key_Box() const;
    bool Message_Before_End() const;
    // A timer whose handler gets the moment its firing fell due.
    std::unique_ptr<Timer> Make_Timer(int interval_ms, void (Block_Screen::*handler)(std::int64_t));
    // What a frame's continuation gets: the frame's onset, or none when a key replaced it
    // before it could be seen.
    using Frame_Shown = std::function<void(std::optional<Frame_Onset> onset)>;
    // Shows what a timer changed, on the display at the first refresh from the moment the timer
    // fell due, and returns at once; `then` runs once the display reported the frame. A frame
    // whose timer ran from an onset (`from_onset_us`) is counted in refreshes from it.
    void Present_Frame(std::int64_t due_us,
                       std::optional<std::int64_t> from_onset_us = std::nullopt,
                       Frame_Shown then = nullptr);
    // Presents the frame whose onset the keys are judged against (the instructions, a trial,
    // the feedback): until it is on the screen the onset's codes are held and keys are kept.
    void Present_Onset(std::int64_t due_us);
    // The answers to the display's late reports, down to Record_Values_Of
    // (block_screen_late_reports.cpp).
    // The display's later report on frame `frame`, an onset it stamped late
    // (`Frame_Onset::Earlier` or `Settled`): while its trial (or the instructions) is open, the
    // onset for the latency, the too-slow moment and the keys held for it; a record already
    // taken from the stamp is judged again from its keys. Its marker codes went out already.
    void Take_Late_Report(std::uint64_t frame, const Frame_Onset& report);
    // The current onset, its record still to be taken, is where the report says.
    void Move_Current_Onset(const Late_Onsets::Late_Report& said);
    // Record `record` (a trial's number, or Instructions_Record) judged again from `keys`
    // against its screen's showing at `shown`.
    void Judge_Record_Again(int record, const Block_Stamp& shown,
                            const std::vector<Taken_Key>& keys);
    // The block's records are closed as its feedback shows: no later report changes them, and the
    // researcher is told of each record a late stamp left, or a late report put right.
    void Close_Late_Onsets();
    // Record `record` (a trial's number, or Instructions_Record) as it stands now.
    Record_Values Record_Values_Of(int record) const;
    // At a trial's onset: asks the display to draw ahead the screens a key can leave (and, with
    // the too-slow message armed, the message's frame first) (block_screen_ahead.cpp).
    void Draw_Frames_Ahead();
    // At the block's last key: asks the display to draw ahead the feedback as the records now
    // stand, so that its frame need not be drawn at its moment (block_screen_ahead.cpp).
    void Draw_Feedback_Ahead();
    // Asks the display to draw ahead the screen as each change would leave the look and the
    // block's state, each change made to them as they stand now and drawn through Show(); a
    // screen asked for once is not asked for twice. The look and the state are put back as one
    // after each, and the screen drawn from them again, before anything else runs: nothing
    // drawn ahead stays on the screen (block_screen_ahead.cpp).
    void Draw_Ahead(const std::vector<std::function<void()>>& changes);
    // What the correct-answer label says after a wrong key in the current trial.
    std::string Correct_Answer_Text() const;
    // A key with its own time: kept while its onset is pending, or held while only the display's
    // report on the onset can say whether it came before it; else judged now.
    void Take_Key(const Taken_Key& key);
    // Judges a key pressed at its own time, now.
    void Handle_Key(const Taken_Key& key);

    // Timer events.
    void Present_Instructions(std::int64_t due_us);
    void Remove_Instructions(std::int64_t due_us);
    void Present_Trials(std::int64_t due_us);
    void Slow(std::int64_t due_us);
    void Remove_X(std::int64_t due_us);
    // The block's last trial is over and no report of a late onset can still come (at
    // `due_us`, the moment the report came), or the display's wait for one
    // (Earlier_Report_Wait_Us from the block's end) is over (`due_us`, the wait's end).
    void Feedback_Wait_Over(std::int64_t due_us);

    void Judge_Response(int key);
    void End_Trial(const char* accuracy);
    // The current trial, found to have ended at an earlier key than the one it waits for now.
    void End_Trial_Judged_Again(const Trial_Judgement& judged);
    // Closes the block's records, scores them and presents the feedback for the first refresh at
    // or after `due_us`.
    void Show_Block_Feedback(std::int64_t due_us);
    // The feedback screen from the records as they stand: the scores, the heading and which
    // scores show.
    void Set_Feedback_Screen();
    void Show_Message();
    void End_Block();

    bool Too_Slow_Armed() const;
    // The practice criteria's bookkeeping (practice_results.cpp): a practice or training block
    // clears its own results as it loads (and the block that begins a practice pair counts
    // it), and keeps its percent and median as its feedback is shown.
    void Reset_Own_Practice_Results();
    void Keep_Practice_Results();
    // Mirrors the look and the block's state into the controls (block_screen_layout.cpp): every
    // control that changes in a block is set here, from them alone.
    void Show();

    Experiment& experiment_;
    Block_Key key_;
    const Block_Screen_Parameters& row_;
    Block_State& state_;
    int n_;
    Answer_Rule rule_;
    Block_Ending& ending_;

    std::unique_ptr<Timer> present_instructions_;
    std::unique_ptr<Timer> remove_instructions_;
    std::unique_ptr<Timer> present_trials_;
    std::unique_ptr<Timer> slow_;
    std::unique_ptr<Timer> remove_x_;
    std::unique_ptr<Timer> feedback_wait_;
    Key_Clock key_clock_;
    // The codes of an onset, written once its frame is on the screen.
    Held_Marker_Port onset_markers_;
    // This screen's frames that the display has not reported yet, by the order they were
    // presented in, with their moments.
    struct Pending_Frame {
        std::uint64_t Id;
        std::int64_t Due_Us;
    };
    std::vector<Pending_Frame> pending_frames_;
    std::uint64_t frames_presented_ = 0;
    // An onset's frame is waiting for its refresh: the keys that come meanwhile are kept, with
    // their own times, and judged once the onset is known.
    bool onset_pending_ = false;
    std::vector<Taken_Key> kept_keys_;
    // The moment the block's last trial was over, for the feedback's wait for a late report.
    std::int64_t trials_over_us_ = 0;
    // The onsets stamped late, the keys held for them and the keys their records are taken from.
    Late_Onsets late_onsets_;
    // The display's reports hold it weakly: a screen that is gone is not called back.
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    // The screen's look: with the block's state (and the row and settings, which stay as they
    // are through a block), all that Show() draws from. A screen drawn ahead is drawn from
    // another look, and the screen's own is put back as one value (Draw_Ahead).
    struct Look {
        Block_Phase Phase = Block_Phase::Loading;
        bool Red_X_Shown = false;
        bool Too_Slow_Shown = false;
        std::string Too_Slow_Text;
        // The correct option after a first wrong response key, until the trial ends.
        std::string Correct_Answer;
        // The feedback screen, as Show_Block_Feedback decided it: the heading's text (as the
        // layout built it until then), and which scores show.
        std::string Heading;
        bool Median_Shown = false;
        bool Researcher_Median_Shown = false;
        // The label that the message screen shows. The row's label for the incompatible-task
        // message: its text where it is not the heading (whose text is Heading), and its place.
        std::string Message_Label;
        std::string Message_Text;
        Twips_Rect Message_Text_Place{};
    };
    Look look_;
    // The moment the red X went up: the key that put it up was judged then.
    std::int64_t red_x_up_us_ = 0;
    // The too-slow delay; none when the setting is no usable number of milliseconds, and then
    // the message is never shown.
    std::optional<int> too_slow_delay_ms_;
};

}  // namespace kolt
