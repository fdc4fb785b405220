// The layout check of an instruction text, in a process of the program's own (check_process.h):
// it lays the text out as the instruction box would, at the box's width and in its font, then
// decodes the pictures the text names at the size the box draws them, and hands them back only
// when the text and every picture came through. The answer carries them to the box that shows
// the text (Layout_Check_Result::Pictures).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>

#include "platform/layout_check.h"
#include "ui/checks/check_process.h"

namespace kolt {

// What a text may cost to lay out: the processor time of its layout (reading its pictures'
// sizes included), and the memory it may take beyond what the process held at start-up. The box
// lays out a text that came through once more, in the program, at no more than the cost the
// check measured (one layout at the same width, ui/widgets/rich_text_box.h): with the check's
// start-up, a text that came through is shown within about a second of "Load File" on a quiet
// computer (bench/load_file).
inline constexpr int Layout_Check_Ms = 500;
inline constexpr std::size_t Layout_Check_Bytes = std::size_t{96} * 1024 * 1024;
// The clock stops a text's layout only at this many times its processor time: a busy computer
// gives the check less of each second, and does not make a text that fits too slow.
inline constexpr int Layout_Check_Clock_Factor = 4;
// Each picture a text names may take as long to decode as a stimulus picture
// (Picture_Check_Ms, Picture_Check_Clock_Factor), and all of them together this much processor
// time: six 24-megapixel progressive JPEGs from a camera (9 MB each, drawn at 200 by 133) took
// 4.0 s of the check's processor time here, 4.9 s on one core (bench/load_file), so they have
// room on a computer twice slower.
inline constexpr int Instruction_Pictures_Ms = 12'000;
// What decoders hold while they decode one picture of a text, beside the pictures' budget at
// the size they are drawn: a progressive JPEG of 24 megapixels keeps 72 MB of coefficients
// (144 MB without chroma subsampling); a decoder that cannot scale holds the picture at its own
// size, one picture's most.
inline constexpr std::size_t Layout_Check_Decoder_Bytes = std::size_t{160} * 1024 * 1024;

class Qt_Layout_Check final : public Layout_Check {
  public:
    explicit Qt_Layout_Check(int limit_ms = Layout_Check_Ms,
                             std::size_t limit_bytes = Layout_Check_Bytes,
                             int pictures_ms = Instruction_Pictures_Ms,
                             int picture_ms = Picture_Check_Ms)
        : limit_ms_(limit_ms),
          limit_bytes_(limit_bytes),
          pictures_ms_(pictures_ms),
          picture_ms_(picture_ms) {}
    Layout_Check_Result Try(const std::string& text, bool rich) override;
    // The window whose rich-text box the text is laid out for; without one, the box's width on
    // a window of 1024 by 768.
    void Set_View(QWidget* view) { view_ = view; }

  private:
    int limit_ms_;
    std::size_t limit_bytes_;
    int pictures_ms_;
    int picture_ms_;  // each picture's own processor time
    QPointer<QWidget> view_;
};

// The hidden argument that starts the program as a text's check, and the check's own main()
// (Run_Check_Main passes it what follows the flag).
inline constexpr const char* Layout_Check_Flag = "--kolt-layout-check";
int Run_Layout_Check(int argc, char** argv);

}  // namespace kolt
