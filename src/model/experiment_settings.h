// The experiment's settings: written by the setup screen (its loading, its click handling,
// START, and the settings file) and only read after START.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kolt {

// A text that is unset until first assigned: it compares equal to the empty text but is
// written to a file as nothing.
using Setting_Text = std::optional<std::string>;

inline std::string Text_Of(const Setting_Text& text) {
    return text.value_or(std::string());
}

// Twelve texts indexed from 1 (entry 0 unused).
using Stimulus_List = std::array<Setting_Text, 13>;

inline constexpr const char* Default_Rule_Text =
    "During the next phase the previously correct and wrong answers are reversed. Please try to "
    "avoid the red X";

struct Experiment_Settings {
    Setting_Text Subject_Name;
    Stimulus_List Sample1_Stimuli;
    Stimulus_List Sample2_Stimuli;
    Setting_Text Response1_Option;
    Setting_Text Response2_Option;
    Stimulus_List Target1_Stimuli;
    Stimulus_List Target2_Stimuli;
    int Consistent_First = 0;
    int Inconsistent_First = 0;
    int Word_Samples = 0;
    int Picture_Samples = 0;
    int Word_Targets = 0;
    int Picture_Targets = 0;
    double Min_Percent_Correct = 0;
    double Max_Median_Latency = 0;
    std::int16_t Max_Exposures = 0;
    int Latency_Feedback_Mode = 0;
    int Number_Of_Test_Blocks = 0;
    int Training_Block = 0;
    int Incompatible_Task = 0;
    int Incompatible_Task_Sequence = 0;
    std::optional<int> Number_Of_Samples;
    Setting_Text Consistent_Rule;
    Setting_Text Inconsistent_Rule;
    Setting_Text Latency_Feedback_Message;
    Setting_Text Latency_Feedback_Delay;
    Setting_Text Max_Run_Trial_Types_Text;
    Setting_Text Max_Run_Samples_Text;
    Setting_Text Max_Position_Run_Text;
    int No_Practice_Blocks = 0;
    int Produce_Raw_Summary = 0;
    std::int16_t Max_Run_Setting = 0;
    int Max_Run_Trial_Types_Option = 0;
    int Max_Run_Samples_Option = 0;
    int Fixed_Positions = 0;
    int Max_Position_Run = 0;
};

// The number of exemplars per set, for the code that runs only after START has decided it.
inline int Number_Of_Samples_Of(const Experiment_Settings& s) {
    return s.Number_Of_Samples.value_or(6);
}

}  // namespace kolt
