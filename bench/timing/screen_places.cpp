/*
 * Works out the pixel rectangles of the program's controls by building its screen models against a
 * virtual platform and scaling their twips to the window. The constructor fills in the
 * experiment's settings, walks the block successors to fix the run order and makes a model for
 * each block it meets. The place queries then read those models through Place_Of and change
 * nothing.
 */
#include "screen_places.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "block/block_screen.h"
#include "block/first_blocks.h"
#include "model/experiment.h"
#include "screens/instruction_screen.h"
#include "setup/setup_screen.h"
#include "support/virtual_platform.h"

namespace kolt::timing_bench {
namespace {

int Scaled(int twips, double scale) {
    return static_cast<int>(std::lround(twips * scale));
}

// The models are only looked at: no block of theirs ever ends.
class No_Ending final : public Block_Ending {
  public:
    Block_End_Plan Plan(Block_Key) const override { return {}; }
    void Block_Ended(Block_Key, Block_State&) override {}
};

}  // namespace

// The smaller of the two ratios keeps the whole layout visible, and half of what is left over goes
// on each side: a 4:3 layout in 1920 x 1080 is 1440 wide and starts at X 240.
Pixel_Rect Place_Of(const Screen& screen, const std::string& control, int window_width,
                    int window_height) {
    const double scale = std::min(static_cast<double>(window_width) / Screen_Width_Twips,
                                  static_cast<double>(window_height) / Screen_Height_Twips);
    Pixel_Rect place{(window_width - Scaled(Screen_Width_Twips, scale)) / 2,
                     (window_height - Scaled(Screen_Height_Twips, scale)) / 2, 0, 0};
    // Each frame's corner is rounded on its own, as each widget's place is.
    const Control* c = &screen[control];
    place.Width = std::max(1, Scaled(c->Place.Width, scale));
    place.Height = std::max(1, Scaled(c->Place.Height, scale));
    // Climbs from the control through its frames, adding each offset. Sixteen frames pass and a
    // seventeenth throws, so a loop cannot hang the bench. A container name the screen does not
    // have ends the climb.
    for (int depth = 0; c; ++depth) {
        if (depth > 16) throw std::logic_error(control + " lies in a loop of frames");
        place.X += Scaled(c->Place.Left, scale);
        place.Y += Scaled(c->Place.Top, scale);
        c = c->Container.empty() || !screen.Has(c->Container) ? nullptr : &screen[c->Container];
    }
    return place;
}

// Member order matters: the experiment is built on the platform and the screens on the experiment,
// so the screens are destroyed first.
struct Screen_Places::Models {
    test::Virtual_Platform outside;
    Experiment experiment{outside.platform, Program_Config{}};
    No_Ending ending;
    std::unique_ptr<Setup_Screen> setup;
    std::unique_ptr<Instruction_Screen> instructions;
    std::vector<std::unique_ptr<Block_Screen>> blocks;
};

Screen_Places::Screen_Places(int window_width, int window_height, int exemplars, int test_blocks)
    : models_(std::make_unique<Models>()), width_(window_width), height_(window_height) {
    Experiment_Settings& settings = models_->experiment.Settings;
    settings.Consistent_First = 1;
    settings.Number_Of_Samples = exemplars;
    settings.Number_Of_Test_Blocks = test_blocks;
    models_->setup = std::make_unique<Setup_Screen>(models_->experiment);
    models_->instructions = std::make_unique<Instruction_Screen>(models_->experiment);

    std::optional<Block_Key> next = First_Block_Screen(settings);
    // The count stops the walk should successors ever lead back to an earlier block.
    while (next && order_.size() < Block_Key_Count) {
        const Block_Key key = *next;
        order_.push_back(key);
        const Successor then = Parameters_Of(key).Next_If_Consistent_First;
        next = then.Kind == Successor_Kind::Block               ? std::optional(then.Block)
               : then.Kind == Successor_Kind::Practice_Criteria ? First_Test_Block(settings)
                                                                : std::nullopt;
    }
    // Indexed by key, with null left for blocks outside the run order, which Block() turns into an
    // exception.
    models_->blocks.resize(Block_Key_Count);
    for (const Block_Key key : order_)
        models_->blocks[static_cast<std::size_t>(key)] =
            std::make_unique<Block_Screen>(models_->experiment, key, models_->ending);
}

// Defined here because the unique_ptr needs Models complete to delete it.
Screen_Places::~Screen_Places() = default;

Setup_Places Screen_Places::Setup() const {
    const auto place = [&](const char* c) { return Place_Of(*models_->setup, c, width_, height_); };
    return {place("Read_File_Name"), place("Load_File_Button"), place("Start_Experiment")};
}

Instruction_Places Screen_Places::Instructions() const {
    const auto place = [&](const char* c) {
        return Place_Of(*models_->instructions, c, width_, height_);
    };
    return {place("Command4"), place("Command2"), place("Command3")};
}

Block_Places Screen_Places::Block(Block_Key block) const {
    const auto& model = models_->blocks.at(static_cast<std::size_t>(block));
    if (!model) throw std::logic_error("the bench runs no such block screen");
    const auto place = [&](const char* c) { return Place_Of(*model, c, width_, height_); };
    Block_Places p{place("Sample"), place("Target"),   place("Left_Res"), place("Instruct2"),
                   place("Label3"), place("Too_Slow"), place("Error_X")};
    // A box from Y 100, 80 high, over a message at Y 150 is cut to a height of 50.
    if (p.Red_X.Y < p.Too_Slow.Y && p.Red_X.Y + p.Red_X.Height > p.Too_Slow.Y)
        p.Red_X.Height = p.Too_Slow.Y - p.Red_X.Y;
    return p;
}

}  // namespace kolt::timing_bench
