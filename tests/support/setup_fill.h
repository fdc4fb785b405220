// Fills the setup screen as a researcher would, for tests that need a started experiment.
#pragma once

#include "setup/setup_screen.h"

namespace kolt::test {

struct Setup_Choices {
    int N = 6;
    const char* Samples = "Option14";      // word samples
    const char* Targets = "Option3";       // word targets
    const char* Order = "Option1";         // consistent first
    const char* Test_Blocks = "Option11";  // 6 test blocks
    const char* Feedback = "Option12";     // no feedback
    const char* Run_Option = "Option5";    // max run of trial types
    const char* Positions = "Option7";     // fixed positions
    std::string Min_Percent = "80";
    std::string Max_Median = "2000";
    std::string Max_Exposures = "3";
};

// Types the stimuli "s1_k", "s2_k", "t1_k", "t2_k" for k = 1..N, the two options, the criteria
// and the subject code, and selects the chosen options (null pointers select nothing).
void Fill_Setup(Setup_Screen& screen, const Setup_Choices& choices = {});

}  // namespace kolt::test
