// Whole experiments from the setup screen to the lock screen, each seed drawing its own settings
// and its own participant: right answers, wrong-then-right ones, stray keys and keys held down,
// fast and slow. Whatever the mix, START either refuses with an alert and writes nothing, or the
// run reaches the lock screen with every output file whole: CR LF at the end of every line, no
// NaN or infinity, one data section for every block that ran, nothing still owed to a file.
//
// KOLT_RANDOM_RUNS sets how many seeds run (320 by default, from 1); KOLT_RANDOM_SEED=s replays
// seed s alone.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "block/block_screen.h"
#include "block/block_screen_parameters.h"
#include "support/app_run.h"
#include "support/block_run.h"
#include "support/golden.h"
#include "support/scripted_participant.h"

namespace kolt {
namespace {

using namespace Setup_Controls;

// A seeded draw of small choices, with the choices written down as they are drawn so that a
// failing seed says what it ran.
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}
    int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& One_Of(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
    }
    void Note(const std::string& what) { notes_ << what << "; "; }
    // One of the controls, noted by what it means.
    struct Named {
        const char* Control;
        const char* Meaning;
    };
    const char* Option(const std::vector<Named>& options) {
        const Named& chosen = One_Of(options);
        Note(chosen.Meaning);
        return chosen.Control;
    }
    std::string Notes() const { return notes_.str(); }

  private:
    std::mt19937_64 engine_;
    std::ostringstream notes_;
};

// Keys that are neither 'd' nor 'k': letters, a digit, the space bar, Esc, Enter, Tab and
// Backspace.
const std::vector<int> Stray_Keys = {'x', 'a', 'S', '5', ' ', 27, 13, 9, 8};

struct Participant_Habits {
    int Wrong_Percent;
    int Stray_Percent;
    int Held_Percent;
    int Upper_Case_Percent;
    std::int64_t Latency_Ms;  // typical latency; each trial's varies around it
};

struct Random_Experiment : test::App_Run {
    explicit Random_Experiment(std::uint64_t seed) : App_Run(seed), draw(seed) {}

    // Fills the setup screen with drawn settings, now and then with an entry START must refuse,
    // and presses START.
    bool Set_Up_And_Start() {
        app.Open(Screen_Id::Setup);
        auto& setup = dynamic_cast<Setup_Screen&>(*app.Current());
        test::Setup_Choices choices;
        choices.N = draw.One_Of<int>({6, 8, 10, 12});
        draw.Note("N " + std::to_string(choices.N));
        choices.Order = draw.Option({{Consistent_First_Option, "consistent first"},
                                     {Inconsistent_First_Option, "inconsistent first"}});
        choices.Test_Blocks = draw.Option({{Two_Test_Blocks_Option, "2 test blocks"},
                                           {Four_Test_Blocks_Option, "4 test blocks"},
                                           {Six_Test_Blocks_Option, "6 test blocks"}});
        choices.Feedback = draw.Option({{No_Feedback_Option, "no feedback"},
                                        {Feedback_Option, "feedback"},
                                        {Feedback_From_Second_Pair_Option, "feedback later"}});
        choices.Run_Option = draw.Option(
            {{Trial_Type_Run_Option, "trial-type runs"}, {Sample_Run_Option, "sample runs"}});
        choices.Positions = draw.Option(
            {{Fixed_Positions_Option, "fixed positions"}, {Moving_Positions_Option, "moving"}});
        choices.Min_Percent = draw.One_Of<std::string>({"0", "50", "80", "95", "100"});
        choices.Max_Median = draw.One_Of<std::string>({"600", "1200", "2000", "3000"});
        choices.Max_Exposures = draw.One_Of<std::string>({"0", "1", "2", "3"});
        draw.Note("criteria " + choices.Min_Percent + " % " + choices.Max_Median + " ms " +
                  choices.Max_Exposures + " pairs");
        test::Fill_Setup(setup, choices);

        for (const char* list : {Trial_Type_Run_List, Sample_Run_List, Position_Run_List}) {
            const std::string item = draw.One_Of(Setup_Screen::List_Items(list));
            setup.Edit_Text(list, item);
            draw.Note(setup.Box_Label(list) + " \"" + item + "\"");
        }
        if (choices.Feedback != No_Feedback_Option) {
            const std::string delay = draw.One_Of<std::string>({"", "300", "1000", "2500"});
            setup.Edit_Text(Feedback_Message_Box, "Too Slow!");
            setup.Edit_Text(Feedback_Delay_Box, delay);
            draw.Note("feedback delay \"" + delay + "\"");
        }
        const auto maybe = [&](int percent, const char* control, const char* meaning) {
            if (!draw.Chance(percent)) return;
            setup.Click(control);
            draw.Note(meaning);
        };
        maybe(20, Training_Check, "training");
        maybe(25, Incompatible_Task_Check, "incompatible task");
        maybe(15, Incompatible_Task_Sequence_Check, "its sequence");
        maybe(25, No_Practice_Blocks_Option, "no practice");
        maybe(50, Raw_Summary_Option, "raw summary");
        raw_summary = setup[Raw_Summary_Option].Checked;

        // One seed in eight spoils an entry.
        refusal_planted = draw.Chance(12);
        if (refusal_planted) {
            const int spoil = draw.Below(4);
            if (spoil == 0) setup.Edit_Text(Min_Percent_Correct_Box, "eighty");
            if (spoil == 1) setup.Edit_Text(Setup_Screen::Target1_Box(3), "");
            if (spoil == 2) setup.Edit_Text(Max_Exposures_Box, "");
            if (spoil == 3) setup.Deselect_Option(choices.Positions);
            draw.Note(
                std::vector<std::string>{"spoilt: percent \"eighty\"", "spoilt: a target empty",
                                         "spoilt: no maximum of pairs",
                                         "spoilt: no positions"}[static_cast<std::size_t>(spoil)]);
        }
        habits = Draw_Habits();
        outside.alerts.shown.clear();
        return setup.Start_Experiment();
    }

    Participant_Habits Draw_Habits() {
        Participant_Habits drawn{draw.One_Of<int>({0, 5, 15, 40}), draw.One_Of<int>({0, 5, 15}),
                                 draw.One_Of<int>({0, 10, 30}), draw.One_Of<int>({0, 20}),
                                 draw.One_Of<std::int64_t>({300, 700, 1500, 2800})};
        draw.Note("participant: wrong " + std::to_string(drawn.Wrong_Percent) + " %, stray " +
                  std::to_string(drawn.Stray_Percent) + " %, held " +
                  std::to_string(drawn.Held_Percent) + " %, upper case " +
                  std::to_string(drawn.Upper_Case_Percent) + " %, about " +
                  std::to_string(drawn.Latency_Ms) + " ms");
        return drawn;
    }

    // One trial by the participant's habits; a key held down repeats until it is let go. Its
    // repeats come as the input system marks them, or unmarked in either form an X server
    // sends them, for the key rule to tell.
    void Answer_Trial(test::Scripted_Participant& participant) {
        const std::int64_t latency =
            habits.Latency_Ms / 2 + draw.Below(static_cast<int>(habits.Latency_Ms + 1));
        test::Trial_Script script;
        if (draw.Chance(habits.Stray_Percent))
            script.push_back({test::Choice::Key, latency / 3, draw.One_Of(Stray_Keys)});
        if (draw.Chance(habits.Wrong_Percent)) script.push_back({test::Choice::Wrong, latency / 2});
        script.push_back({test::Choice::Right, latency, 0, draw.Chance(habits.Upper_Case_Percent)});
        enum class Held { No, Marked, Presses_Alone, Release_And_Press };
        const Held held =
            !draw.Chance(habits.Held_Percent)
                ? Held::No
                : draw.One_Of<Held>({Held::Marked, Held::Presses_Alone, Held::Release_And_Press});
        if (held == Held::Presses_Alone || held == Held::Release_And_Press) {
            // The answer itself held down, from 0.7 to 2.2 s: past the trial's end and often
            // into the next trial.
            script.back().Held_Ms = 700 + draw.Below(1500);
            script.back().Held_Repeats = held == Held::Presses_Alone
                                             ? test::Repeats::Press_Only
                                             : test::Repeats::Release_And_Press;
        }
        const test::Seen_Trial seen = participant.Answer_Trial(script);
        answered_right_first.push_back(script.size() == 1);
        if (held == Held::Marked) {
            // Repeats the input system marks: from half a second on, every 33 ms, up to two
            // seconds, past the trial's end and often into the next trial.
            outside.time.Advance(500);
            const int repeats = 1 + draw.Below(45);
            for (int r = 0; r < repeats && app.Current(); ++r) {
                participant.Press(seen.Right_Key, true);
                outside.time.Advance(33);
            }
        }
    }

    // The block on the screen now, from its instructions to its feedback left.
    void Run_Block(Block_Screen& block) {
        ++blocks_run[block.Key()];
        test::Scripted_Participant participant(
            outside.time, [this] { return app.Current(); }, app.Run().Settings,
            test::Told_Rule(block.Key(), app.Run().Settings));
        participant.Start_Block(200 + draw.Below(4000));
        // No block has more than 48 trials.
        for (int trial = 1; trial <= 48; ++trial) {
            ASSERT_TRUE(participant.Wait_For([&] {
                return participant.Showing_Trial() || participant.Showing_Feedback();
            })) << "the block stopped before its feedback, at trial "
                << trial;
            if (participant.Showing_Feedback()) break;
            Answer_Trial(participant);
        }
        // A trial is correct when its first key was the right one: a key held down answers
        // nothing, so the participant answered every trial the block showed.
        std::vector<bool> judged_correct;
        const Block_State& state = app.Run().Block(block.Key());
        EXPECT_EQ(answered_right_first.size(), static_cast<std::size_t>(state.Trial_Number - 1));
        const auto& trials = state.Trials;
        for (std::size_t t = 1; t < trials.size() && t <= answered_right_first.size(); ++t)
            judged_correct.push_back(trials[t].Accuracy == "Correct");
        EXPECT_EQ(judged_correct, answered_right_first);
        answered_right_first.clear();
        participant.Leave_Feedback(300 + draw.Below(3000));
    }

    // Every screen after START up to the lock screen. A participant learns: from the fifth
    // block on, answers come right and quick, so that practice without a limit ends.
    void Run_To_Lock_Screen() {
        for (const char* button : {"Command4", "Command2", "Command3"})
            app.Current()->Click(button);
        for (int screen = 0; screen < 80; ++screen) {
            ASSERT_NE(app.Current(), nullptr);
            const std::string name = app.Current()->Name();
            if (name == "Form4") return;
            if (auto* block = dynamic_cast<Block_Screen*>(app.Current())) {
                if (Blocks_Run() == 4) habits = {0, 0, habits.Held_Percent, 0, 400};
                ASSERT_NO_FATAL_FAILURE(Run_Block(*block));
            } else if (name == "Form14" || name == "Form16") {
                outside.time.Advance(500 + draw.Below(3000));
                if (draw.Chance(50)) {
                    app.Current()->Key_Press({' ', true});  // a space bar held since the feedback
                    app.Current()->Key_Press({' ', false});
                } else {
                    app.Current()->Click("Command1");
                }
            } else {
                FAIL() << "an unexpected screen: " << name;
            }
        }
        FAIL() << "no lock screen after 80 screens";
    }

    int Blocks_Run() const {
        int blocks = 0;
        for (const auto& [key, runs] : blocks_run) blocks += runs;
        return blocks;
    }

    // Every file in the folder, by name.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(outside.files.Folder()))
            files[entry.path().filename().string()] =
                outside.files.Content(entry.path().filename().string());
        return files;
    }

    Draw draw;
    bool refusal_planted = false;
    bool raw_summary = false;
    Participant_Habits habits{};
    std::vector<bool> answered_right_first;  // the block's trials so far
    std::map<Block_Key, int> blocks_run;
};

// The first "nan", "inf" or "infinity" standing as a word of its own, in any case, or "".
std::string Not_A_Number_In(const std::string& text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto letter = [&](std::size_t at) {
        return at < lower.size() && std::isalpha(static_cast<unsigned char>(lower[at]));
    };
    for (const std::string word : {"nan", "inf", "infinity"})
        for (auto at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1))
            if ((at == 0 || !letter(at - 1)) && !letter(at + word.size()))
                return text.substr(at > 20 ? at - 20 : 0, 40);
    return "";
}

void Check_Files_Whole(Random_Experiment& run) {
    const auto files = run.Files();
    ASSERT_TRUE(files.contains(Data_File_Name));
    EXPECT_EQ(files.contains(Raw_Summary_File_Name), run.raw_summary);
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(text.ends_with("\r\n"));
        // Every CR begins a CR LF and every LF ends one.
        for (std::size_t at = 0; at < text.size(); ++at) {
            const bool lone_cr =
                text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
            const bool lone_lf = text[at] == '\n' && (at == 0 || text[at - 1] != '\r');
            if (lone_cr || lone_lf) {
                ADD_FAILURE() << "a line not ended by CR LF at byte " << at;
                break;
            }
        }
        EXPECT_EQ(Not_A_Number_In(text), "");
    }
    // One section for every block that ran, and nothing owed to any file.
    const std::string& data = files.at(Data_File_Name);
    for (const auto& [key, runs] : run.blocks_run)
        EXPECT_EQ(test::Count(data, std::string("\"") + Parameters_Of(key).Data_Title + "\"\r\n"),
                  static_cast<std::size_t>(runs))
            << Parameters_Of(key).Form_Name;
    EXPECT_TRUE(run.app.Run().Files.Files_With_Unwritten().empty());
}

std::uint64_t From_Environment(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : otherwise;
}

// The seeds are dealt to a few tests that can run side by side: seed s to shard s % Shards.
constexpr std::uint64_t Shards = 8;

class Random_Experiments : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(Random_Experiments, StartRefusesOrTheLockScreenComesWithEveryFileWhole) {
    std::uint64_t first = 1, runs = From_Environment("KOLT_RANDOM_RUNS", 320);
    if (std::getenv("KOLT_RANDOM_SEED")) first = From_Environment("KOLT_RANDOM_SEED", 1), runs = 1;
    ASSERT_GT(runs, 0u);
    std::map<std::string, int> outcomes;
    for (std::uint64_t seed = first; seed < first + runs; ++seed) {
        if (seed % Shards != GetParam()) continue;
        // Replay with KOLT_RANDOM_SEED=<seed>. The seed goes out before the run too, for a run
        // that ends the process (as the sanitizers do on a fault).
        std::fprintf(stderr, "random experiment, seed %llu\n",
                     static_cast<unsigned long long>(seed));
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random_Experiment run(seed);
        const bool started = run.Set_Up_And_Start();
        SCOPED_TRACE(run.draw.Notes());
        if (!started) {
            ++outcomes["refused"];
            ASSERT_FALSE(run.outside.alerts.shown.empty());
            EXPECT_TRUE(run.refusal_planted) << run.outside.alerts.shown.back().Text;
            EXPECT_EQ(run.outside.alerts.shown.back().Title, "Alert");
            EXPECT_TRUE(run.Files().empty());
            EXPECT_EQ(run.screens, std::vector<std::string>{"Form3"});
        } else {
            ++outcomes["ran"];
            EXPECT_FALSE(run.refusal_planted);
            run.Run_To_Lock_Screen();
            if (!::testing::Test::HasFailure()) Check_Files_Whole(run);
        }
        if (::testing::Test::HasFailure()) break;
    }
    // Both outcomes come up among a shard's default seeds.
    if (runs >= 320 && !::testing::Test::HasFailure()) {
        EXPECT_GT(outcomes["refused"], 0);
        EXPECT_GT(outcomes["ran"], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Random_Experiments, ::testing::Range<std::uint64_t>(0, Shards));

}  // namespace
}  // namespace kolt
