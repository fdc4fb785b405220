/*
 * Enters a whole setup through the screen's own edits and clicks, so the interlocks act as they
 * would for a person. It starts nothing; rows past N stay untouched.
 */
#include "support/setup_fill.h"

namespace kolt::test {

void Fill_Setup(Setup_Screen& screen, const Setup_Choices& c) {
    const auto k = [](int i) { return std::to_string(i); };
    screen.Edit_Text("Subject_Name_Box", "P01");
    for (int r = 1; r <= c.N; ++r) {
        screen.Edit_Text(Setup_Screen::Sample1_Box(r), "s1_" + k(r));
        screen.Edit_Text(Setup_Screen::Sample2_Box(r), "s2_" + k(r));
        screen.Edit_Text(Setup_Screen::Target1_Box(r), "t1_" + k(r));
        screen.Edit_Text(Setup_Screen::Target2_Box(r), "t2_" + k(r));
    }
    screen.Edit_Text("Response1_text_box", "similar");
    screen.Edit_Text("Response2_text_box", "opposite");
    screen.Edit_Text("Min_Percent_Correct_Box", c.Min_Percent);
    screen.Edit_Text("Max_Median_Latency_Box", c.Max_Median);
    screen.Edit_Text("Max_Exposures_Box", c.Max_Exposures);
    // Clicked in this fixed order after the texts. A null choice is skipped, which leaves that
    // group as the load set it.
    for (const char* option :
         {c.Samples, c.Targets, c.Order, c.Test_Blocks, c.Feedback, c.Run_Option, c.Positions})
        if (option) screen.Click(option);
}

}  // namespace kolt::test
