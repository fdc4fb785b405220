// The experiment the bench runs: the settings file it writes for the program to load, and
// how the bench tells the stimuli in it apart on the screen.
#pragma once

#include <string>

#include "options.h"

namespace kolt::timing_bench {

// The stimuli tell the bench what a trial is from how wide they are drawn: the first sets'
// words are short, the second sets' long, and so are the two response options (pictures, from
// their colour). A trial's correct key follows from the two sets and the side of the options.
// Drawn widths in pixels at 1024x768 that part short words from long ones (a short stimulus
// draws 40 to 70 pixels wide, a long one 150 to 300; "Same" about 130, "Different kinds" about
// 330). The program scales its layout and fonts whole into the screen, so do these.
inline constexpr int Long_Stimulus_Width = 110;
inline constexpr int Long_Option_Width = 220;
double Scale_From_1024x768(const Options& o);

// With --pictures: the stimulus pictures' size and the name of each, by set and number.
inline constexpr int Picture_Width = 1600;
inline constexpr int Picture_Height = 1200;
std::string Picture_Name(const char* set, int k);

// The settings file's name in the working folder, which the bench types into the setup
// screen.
inline constexpr const char* Settings_Name = "timing";

// The settings file: one record of the program's 75 settings items.
std::string Settings_Record(const Options& o);

}  // namespace kolt::timing_bench
