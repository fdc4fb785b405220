// A trial layout of a researcher's text before a screen shows it. Laying out rich text can take
// minutes or fill the memory for files of a few kilobytes, in ways no reading of the text can
// foresee in full; the trial lays the text out where its time and memory are bounded, so that
// only a text that came through reaches the screen.
#pragma once

#include <string>

namespace kolt {

enum class Layout_Trial_Outcome { Fits, Too_Slow, Too_Much_Memory, Failed };

struct Layout_Trial_Result {
    Layout_Trial_Outcome Outcome = Layout_Trial_Outcome::Fits;
    std::string Reason;  // why a trial failed, for the researcher
};

class Layout_Trial {
  public:
    virtual ~Layout_Trial() = default;
    // Lays the text out (as HTML when rich) as the instruction box would show it.
    virtual Layout_Trial_Result Try(const std::string& text, bool rich) = 0;
};

}  // namespace kolt
