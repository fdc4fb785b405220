// Where the program's controls stand in its full-screen windows, taken from the core's own
// screen models and laid out as the view lays them out, so that the bench clicks and looks
// where the program really draws.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/block_key.h"
#include "model/screen.h"

namespace kolt::timing_bench {

struct Pixel_Rect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool Meets(const Pixel_Rect& other) const {
        return X < other.X + other.Width && other.X < X + Width && Y < other.Y + other.Height &&
               other.Y < Y + Height;
    }
    bool operator==(const Pixel_Rect&) const = default;
};

inline int Centre_X(const Pixel_Rect& r) {
    return r.X + r.Width / 2;
}
inline int Centre_Y(const Pixel_Rect& r) {
    return r.Y + r.Height / 2;
}

// A control's place in a window of the given size: the screen's 4:3 layout is scaled whole
// into the window and centred, and a control inside a frame is placed from the frame's corner.
Pixel_Rect Place_Of(const Screen& screen, const std::string& control, int window_width,
                    int window_height);

// The controls the bench clicks on the setup screen.
struct Setup_Places {
    Pixel_Rect File_Name, Load_File, Start_Experiment;
};

// The instruction screen's buttons, in the order they are clicked.
struct Instruction_Places {
    Pixel_Rect Set_Up_Sequences, Prepare_Screen, Start_Task;
};

// The parts of a block screen the bench looks at.
struct Block_Places {
    Pixel_Rect Sample, Target, Left_Option, Space_Prompt, Percent_Caption, Too_Slow;
    Pixel_Rect Red_X;  // the part of its box above the too-slow message, which it reaches into
};

// The screens the bench works on, built as the program builds them.
class Screen_Places {
  public:
    Screen_Places(int window_width, int window_height, int exemplars, int test_blocks);
    ~Screen_Places();
    Screen_Places(const Screen_Places&) = delete;
    Screen_Places& operator=(const Screen_Places&) = delete;

    Setup_Places Setup() const;
    Instruction_Places Instructions() const;
    // Only for the blocks of Block_Order().
    Block_Places Block(Block_Key block) const;

    // The block screens in the order the experiment runs them when every practice block
    // meets its criteria, consistent blocks first.
    const std::vector<Block_Key>& Block_Order() const { return order_; }

  private:
    struct Models;
    std::unique_ptr<Models> models_;
    int width_;
    int height_;
    std::vector<Block_Key> order_;
};

}  // namespace kolt::timing_bench
