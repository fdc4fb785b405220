// The trial layout of an instruction text, in a check of the program's own (trial_process.h):
// it lays the text out as the instruction box would, at the box's width and in its font, then
// decodes the pictures the text names at the size the box draws them and hands them back. The
// answer carries them to the box that shows the text (Layout_Trial_Result::Pictures).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>

#include "platform/layout_trial.h"

namespace kolt {

// What a text may cost to lay out: the processor time of its layout (reading its pictures'
// sizes included), and the memory it may take beyond what the process held at start-up. The box
// lays out a text that came through once more, in the program, at no more than the cost the
// trial measured (one layout at the same width, ui/widgets/rich_text_box.h): with the trial's
// start-up, a text that came through is shown within about a second of "Load File" on a quiet
// computer (bench/load_file).
inline constexpr int Layout_Trial_Ms = 500;
inline constexpr std::size_t Layout_Trial_Bytes = 96 * 1024 * 1024;
// The clock stops a text's layout only at this many times its processor time: a busy computer
// gives the trial less of each second, and does not make a text that fits too slow.
inline constexpr int Layout_Trial_Clock_Factor = 4;
// What decoding a text's pictures at the size they are drawn may take: the processor time of
// one picture, and of all of them. A 24-megapixel progressive JPEG takes 0.6 to 0.8 s at a
// box's size here (up to 1.1 s at twice the size, on a screen of two device pixels a pixel), so
// one picture has room for a computer three times slower; a text whose pictures take longer is
// still answered within about 5 s.
inline constexpr int Trial_Picture_Ms = 3'500;
inline constexpr int Trial_Pictures_Ms = 4'500;
// The clock stops a picture's decoding only well past its processor time, so that a busy
// computer does not refuse an ordinary picture.
inline constexpr int Trial_Picture_Clock_Ms = 6'000;
// What decoders hold while they decode one picture of a text, beside the pictures' budget at
// the size they are drawn: a progressive JPEG of 24 megapixels keeps 72 MB of coefficients
// (144 MB without chroma subsampling); a decoder that cannot scale holds the picture at its own
// size, one picture's most.
inline constexpr std::size_t Layout_Trial_Decoder_Bytes = 160 * 1024 * 1024;

class Qt_Layout_Trial final : public Layout_Trial {
  public:
    explicit Qt_Layout_Trial(int limit_ms = Layout_Trial_Ms,
                             std::size_t limit_bytes = Layout_Trial_Bytes)
        : limit_ms_(limit_ms), limit_bytes_(limit_bytes) {}
    Layout_Trial_Result Try(const std::string& text, bool rich) override;
    // The window whose rich-text box the text is laid out for; without one, the box's width on
    // a window of 1024 by 768.
    void Set_View(QWidget* view) { view_ = view; }

  private:
    int limit_ms_;
    std::size_t limit_bytes_;
    QPointer<QWidget> view_;
};

// The hidden argument that starts the program as a text's trial, and the trial's own main()
// (Run_Trial_Main passes it what follows the flag).
inline constexpr const char* Layout_Trial_Flag = "--kolt-layout-trial";
int Run_Layout_Trial(int argc, char** argv);

}  // namespace kolt
