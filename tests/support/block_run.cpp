/*
 * Supplies what tests of a single block need: settings, the type of a trial read from its words, a
 * mixed answering script, the rule told for a block, and a block screen tied to a scripted
 * participant. When the block ends, the next screen is recorded instead of opened, and the data
 * writer is wrapped so that the order of the two steps can be compared. Open must come before
 * Screen or any act of the participant, since there is no screen until then.
 */
#include "support/block_run.h"

namespace kolt::test {

Experiment_Settings Block_Settings(int n) {
    Experiment_Settings s;
    s.Subject_Name = "P01";
    // All twelve rows are written, those past `n` with an empty text: for n = 6, row 6 holds
    // "s1_6" and row 7 holds "". Index 0 is not used.
    for (int k = 1; k <= 12; ++k) {
        const auto entry = [&](const char* prefix) -> Setting_Text {
            return k <= n ? prefix + std::to_string(k) : std::string();
        };
        const auto i = static_cast<std::size_t>(k);
        s.Sample1_Stimuli[i] = entry("s1_");
        s.Sample2_Stimuli[i] = entry("s2_");
        s.Target1_Stimuli[i] = entry("t1_");
        s.Target2_Stimuli[i] = entry("t2_");
    }
    s.Response1_Option = "similar";
    s.Response2_Option = "opposite";
    s.Consistent_First = 1;
    s.Word_Samples = 1;
    s.Word_Targets = 1;
    s.Min_Percent_Correct = 80;
    s.Max_Median_Latency = 2000;
    s.Max_Exposures = 3;
    s.Latency_Feedback_Mode = 0;
    s.Latency_Feedback_Delay = "1500";
    s.Latency_Feedback_Message = "Too Slow!";
    s.Consistent_Rule = "Choose similar for a pleasant word";
    s.Inconsistent_Rule = "Choose opposite for a pleasant word";
    s.Number_Of_Test_Blocks = 6;
    s.Number_Of_Samples = n;
    return s;
}

int Type_Seen(const Seen_Trial& seen) {
    // rfind from position 0 matches at the very start only. "s1_3" with "t2_5" gives type 2,
    // "s2_3" with "t1_5" gives type 3.
    const bool sample1 = seen.Sample.rfind("s1_", 0) == 0;
    const bool target1 = seen.Target.rfind("t1_", 0) == 0;
    return sample1 ? (target1 ? 1 : 2) : (target1 ? 3 : 4);
}

Trial_Script Mixed(int trial) {
    // The order of the tests decides trial 35, a multiple of both: it is answered wrong first.
    // Trial 3 is right at 430 ms, trial 7 at 807 ms after its stray key.
    if (trial % 5 == 0) return Wrong_Then_Right(300, 900 + trial);
    if (trial % 7 == 0) return Stray_Then_Right('x', 250, 800 + trial);
    return Right_After(400 + 10 * trial);
}

Answer_Rule Told_Rule(Block_Key key, const Experiment_Settings& settings) {
    switch (key) {
        case Block_Key::Incon_Prac:
        case Block_Key::Incon_Test1:
        case Block_Key::Incon_Test2:
        case Block_Key::Incon_Test3:
            return settings.Incompatible_Task == 1 ? Answer_Rule::Incompatible_Task
                                                   : Answer_Rule::Inconsistent;
        default:
            return Answer_Rule::Consistent;
    }
}

// The participant is built while there is no screen and the settings are still empty. That works
// because it asks for the screen through a callback and keeps a reference to experiment.Settings,
// which the body fills. Told_Rule reads the parameter instead, as it runs before that.
Block_Run::Block_Run(const Experiment_Settings& settings, Block_Key block_key, std::uint64_t seed)
    : outside(seed),
      experiment(outside.platform, Program_Config{}),
      key(block_key),
      participant(
          outside.time, [this] { return screen.get(); }, experiment.Settings,
          Told_Rule(block_key, settings), &outside.display),
      ending(
          experiment,
          [this](const Next_Screen& next) {
              opened.push_back(next);
              end_steps.emplace_back("open");
          },
          [this](Experiment& e, Block_Key block, Block_State& state) {
              end_steps.emplace_back("data");
              Write_Block_Records(e, block, state);
          }) {
    experiment.Settings = settings;
}

Block_Screen& Block_Run::Open() {
    screen = std::make_unique<Block_Screen>(experiment, key, ending);
    // Counted before Load, so markers the load itself writes belong to this opening.
    markers_at_open_ = outside.port.markers.size();
    screen->Load();
    return *screen;
}

std::vector<std::uint8_t> Block_Run::Codes_Since_Open() const {
    std::vector<std::uint8_t> codes;
    for (std::size_t i = markers_at_open_; i < outside.port.markers.size(); ++i)
        codes.push_back(outside.port.markers[i].Code);
    return codes;
}

}  // namespace kolt::test
