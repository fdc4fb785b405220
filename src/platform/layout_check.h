// A layout check of a researcher's text before a screen shows it. Laying out rich text can take
// minutes or fill the memory for files of a few kilobytes, in ways no reading of the text can
// foresee in full; the check lays the text out where its time and memory are bounded, so that
// only a text that came through reaches the screen.
#pragma once

#include <memory>
#include <string>

namespace kolt {

// A text whose picture cannot be shown (it cannot be read or decoded, or takes too much time or
// memory) is refused for that picture: the participant never sees an empty place the researcher
// did not see, and the alert names the picture, not the text, as what to mend. A text whose
// pictures each come through but together take longer than a text's pictures may is refused
// for them all, naming none.
enum class Layout_Check_Outcome {
    Fits,
    Too_Slow,
    Too_Much_Memory,
    Failed,
    Picture_Refused,
    Pictures_Too_Slow,
};

// The pictures a text's check decoded, for the box that shows the text. The side that shows
// them keeps their pixels; the core never looks into them, only hands them on with the text.
class Text_Pictures {
  public:
    virtual ~Text_Pictures() = default;
};

struct Layout_Check_Result {
    Layout_Check_Outcome Outcome = Layout_Check_Outcome::Fits;
    // Why a check failed; for a picture refused, what follows its name in the alert (why, and
    // what to do), for the researcher.
    std::string Reason;
    std::string Picture = {};  // the picture refused, as the text names it
    // Pictures_Too_Slow: how many pictures the text names, and the processor time they may take
    // together.
    int Pictures_Named = 0;
    int Pictures_Limit_Ms = 0;
    // Fits: what the text's pictures are shown with (none when the text names none).
    std::shared_ptr<const Text_Pictures> Pictures = {};
};

class Layout_Check {
  public:
    virtual ~Layout_Check() = default;
    // Lays the text out (as HTML when rich) as the instruction box would show it.
    virtual Layout_Check_Result Try(const std::string& text, bool rich) = 0;
};

}  // namespace kolt
