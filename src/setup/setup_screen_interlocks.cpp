// The setup screen's interlocks: what selecting an option or checking a box changes elsewhere
// on the screen, and the confirmation each check box asks for.
#include "setup/setup_screen.h"

namespace kolt {
namespace {

using namespace Setup_Controls;

// What each check box asks the researcher to confirm when it is checked; No unchecks it.
struct Check_Confirmation {
    const char* Check_Box;
    const char* Question;
};
const Check_Confirmation Check_Confirmations[] = {
    {Training_Check,
     "You have chosen the KOLT training option and thus the consistent practice block will be "
     "presented repeatedly until the participant acheives the percent-correct and median-latency "
     "criteria, or completes the maximum number of training/practice exposures. No test blocks "
     "will be presented! Are you sure you want to choose the training option?"},
    {Incompatible_Task_Check,
     "You have chosen the Incompatible-Task KOLT option, and thus for the inconsistent blocks the "
     "first half of the target stimuli will require consistent responses, but the second half of "
     "the targets will require inconsistent responses. Are you sure you want to choose the IT-KOLT "
     "option? (if you are not certain what to choose, please check the KOLT user-manual before "
     "proceeding)."},
    {Incompatible_Task_Sequence_Check,
     "You have chosen a trial sequence that was designed for the IT-KOLT, but may be used with the "
     "other KOLT options. The trial-sequence alternates, across successive trials, between the "
     "first half and the second half of the target stimuli, and without repeating the same "
     "trial-type. Choosing this trial sequence overrides the 'Max Run of Trial-Types/Samples' "
     "option. Are you sure you want to choose this trial sequence? (if you are not certain what to "
     "choose, please check the KOLT user-manual before proceeding)."},
};

}  // namespace

void Setup_Screen::Select_Option(const std::string& option_button) {
    Control& c = (*this)[option_button];
    if (c.Checked) return;
    for (auto& other : Controls())
        if (other.Kind == Control_Kind::Option_Button && other.Container == c.Container)
            other.Checked = false;
    c.Checked = true;
    Option_Clicked(option_button);
}

void Setup_Screen::Deselect_Option(const std::string& option_button) {
    (*this)[option_button].Checked = false;
}

void Setup_Screen::Set_Checked(const std::string& check_box, bool checked) {
    Control& c = (*this)[check_box];
    if (c.Checked == checked) return;
    c.Checked = checked;
    Check_Box_Clicked(check_box);
}

void Setup_Screen::Option_Clicked(const std::string& name) {
    Experiment_Settings& s = settings_;
    // A maximum run is of trial types or of samples, never both, and either one replaces the
    // incompatible task's own trial sequence.
    if (name == Trial_Type_Run_Option) {
        (*this)[Trial_Type_Run_List].Enabled = true;
        (*this)[Sample_Run_List].Enabled = false;
        s.Max_Run_Trial_Types_Option = 1;
        s.Max_Run_Samples_Option = 0;
        Set_Checked(Incompatible_Task_Sequence_Check, false);
    } else if (name == Sample_Run_Option) {
        (*this)[Sample_Run_List].Enabled = true;
        (*this)[Trial_Type_Run_List].Enabled = false;
        s.Max_Run_Samples_Option = 1;
        s.Max_Run_Trial_Types_Option = 0;
        Set_Checked(Incompatible_Task_Sequence_Check, false);
    } else if (name == Fixed_Positions_Option) {
        // Fixed positions have no run to limit.
        (*this)[Position_Run_List].Enabled = false;
        s.Fixed_Positions = 1;
    } else if (name == Moving_Positions_Option) {
        (*this)[Position_Run_List].Enabled = true;
        s.Fixed_Positions = 0;
    }
}

void Setup_Screen::Check_Box_Clicked(const std::string& name) {
    const auto set_enabled = [&](std::initializer_list<const char*> names, bool enabled) {
        for (const char* n : names) (*this)[n].Enabled = enabled;
    };
    const bool checked = (*this)[name].Checked;
    if (name == Training_Check) {
        // The training block runs alone: no incompatible task, no pair order, no test blocks.
        if (checked) {
            Set_Checked(Incompatible_Task_Check, false);
            for (const char* o : Training_Excluded_Options) Deselect_Option(o);
        }
        (*this)[Incompatible_Task_Check].Enabled = !checked;
        for (const char* o : Training_Excluded_Options) (*this)[o].Enabled = !checked;
    } else if (name == Incompatible_Task_Check) {
        // The incompatible task and the training block exclude each other.
        if (checked) Set_Checked(Training_Check, false);
        set_enabled({Training_Check}, !checked);
    } else if (name == Incompatible_Task_Sequence_Check) {
        // The incompatible task's sequence sets its own runs: the maximum runs no longer apply.
        if (checked) {
            Deselect_Option(Trial_Type_Run_Option);
            Deselect_Option(Sample_Run_Option);
            set_enabled(
                {Trial_Type_Run_Option, Sample_Run_Option, Trial_Type_Run_List, Sample_Run_List},
                false);
            settings_.Max_Run_Trial_Types_Option = 0;
            settings_.Max_Run_Samples_Option = 0;
        } else {
            set_enabled({Trial_Type_Run_Option, Sample_Run_Option}, true);
            Deselect_Option(Trial_Type_Run_Option);
            Deselect_Option(Sample_Run_Option);
        }
    } else {
        return;
    }
    // Checked still, unless the interlocks above unchecked it again.
    if (!(*this)[name].Checked) return;
    for (const auto& [check_box, question] : Check_Confirmations) {
        if (name != check_box) continue;
        const auto answer =
            experiment_.Outside.Alert_Boxes.Show("Alert", question, Alert_Buttons::Yes_No);
        if (answer == Alert_Answer::No) Set_Checked(name, false);
    }
}

}  // namespace kolt
