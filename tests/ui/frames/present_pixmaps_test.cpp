// Which pixmap a frame is drawn into, under the orders in which a server may report its
// pixmaps idle: at once (a server that copies), only once a later frame replaced them (one that
// flips), late, never, or out of order. A frame is never drawn into a pixmap the server has not
// let go of.
#include <gtest/gtest.h>

#include <vector>

#include "ui/frames/present_pixmaps.h"

namespace kolt {
namespace {

enum class Op {
    Draw,    // a frame is drawn: into `slot` (a new pixmap when `make`), or -1: none may be
    Send,    // `slot` presented with `serial`
    Idle,    // the server reports `slot` idle after `serial`
    Hold,    // a frame not reported yet, or one drawn ahead, holds `slot`
    Let_Go,  // and lets go of it
};
struct Step {
    Op op;
    int slot = -1;
    std::uint32_t serial = 0;
    bool make = false;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(Present_Pixmaps, FramesGoOnlyIntoPixmapsTheServerLetGoOf) {
    const Case cases[] = {
        {"a server that copies: one pixmap does, idle after each presentation",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Idle, 0, 1},
          {Op::Draw, 0},
          {Op::Send, 0, 2},
          {Op::Idle, 0, 2},
          {Op::Draw, 0}}},
        {"a server that flips: a pixmap is idle once the next one is on the screen",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Idle, 0, 1},
          {Op::Draw, 0},
          {Op::Send, 0, 3},
          {Op::Idle, 1, 2},
          {Op::Draw, 1}}},
        {"idle reports withheld: new pixmaps up to three, then none until one is let go of",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Draw, 2, 0, true},
          {Op::Send, 2, 3},
          {Op::Draw, -1},
          {Op::Idle, 1, 2},
          {Op::Draw, 1}}},
        {"idle reports out of order: the newest drawing among the idle ones",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Idle, 1, 2},
          {Op::Idle, 0, 1},
          {Op::Draw, 1}}},
        {"a late report of an earlier presentation leaves a pixmap presented again busy",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Idle, 1, 2},
          {Op::Draw, 1},
          {Op::Send, 1, 3},
          {Op::Idle, 1, 2},
          {Op::Draw, 2, 0, true},
          {Op::Send, 2, 4},
          {Op::Idle, 0, 1},
          {Op::Draw, 0}}},
        {"a held pixmap is not drawn into, idle or not, until every hold is let go of",
         {{Op::Draw, 0, 0, true},
          {Op::Hold, 0},
          {Op::Draw, 1, 0, true},
          {Op::Hold, 1},
          {Op::Hold, 1},
          {Op::Draw, 2, 0, true},
          {Op::Send, 2, 1},
          {Op::Draw, -1},
          {Op::Let_Go, 1},
          {Op::Draw, -1},
          {Op::Let_Go, 1},
          {Op::Idle, 2, 1},
          {Op::Draw, 2},
          {Op::Hold, 2},
          {Op::Draw, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Present_Pixmaps pixmaps(3);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            const auto slot = static_cast<std::size_t>(s.slot);
            switch (s.op) {
                case Op::Draw: {
                    const auto choice = pixmaps.For_Drawing();
                    if (s.slot < 0) {
                        EXPECT_FALSE(choice);
                        break;
                    }
                    ASSERT_TRUE(choice);
                    EXPECT_EQ(choice->Slot, slot);
                    EXPECT_EQ(choice->Make, s.make);
                    ASSERT_FALSE(pixmaps.Busy(choice->Slot));
                    pixmaps.Drawn(choice->Slot);
                    break;
                }
                case Op::Send:
                    pixmaps.Sent(slot, s.serial);
                    break;
                case Op::Idle:
                    pixmaps.Idle(slot, s.serial);
                    break;
                case Op::Hold:
                    pixmaps.Hold(slot);
                    break;
                case Op::Let_Go:
                    pixmaps.Let_Go(slot);
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace kolt
