/*
 * Builds each screen with its exits already wired, so a screen asks for the next one through a
 * callback that leads back to Open. Setup leads to the instruction and that to the first block; a
 * finished block goes through the shared block ending, which picks its successor. Unlocking the
 * lock screen ends the run.
 */
#include "app/app.h"

#include "app/block_flow.h"
#include "block/block_screen.h"
#include "screens/instruction_screen.h"
#include "screens/lock_screen.h"
#include "screens/practise_again_screen.h"
#include "screens/start_screen.h"
#include "setup/setup_screen.h"

namespace kolt {

// The block ending keeps a reference to experiment_, which is therefore declared before it and
// outlives it.
App::App(Platform& platform, Program_Config config)
    : experiment_(platform, std::move(config)),
      block_ending_(std::make_unique<Block_End>(
          experiment_, [this](const Next_Screen& next) { Open(next.Id, next.Block); })) {}

// Defined here because Block_Ending is an incomplete type in the header, where unique_ptr could
// not delete it.
App::~App() = default;

// Only the Block case reads `block`; for other screens the default passed by Open has no effect.
std::unique_ptr<Screen> App::Make_Screen(Screen_Id id, Block_Key block) {
    switch (id) {
        case Screen_Id::Setup: {
            auto setup = std::make_unique<Setup_Screen>(experiment_);
            setup->On_Started([this] { Open(Screen_Id::Instruction); });
            return setup;
        }
        case Screen_Id::Start: {
            auto start =
                std::make_unique<Start_Screen>(experiment_, experiment_.Config.Picture_Folder);
            start->On_Closed([this] { Open(Screen_Id::Setup); });
            return start;
        }
        case Screen_Id::Instruction: {
            auto instruction = std::make_unique<Instruction_Screen>(experiment_);
            instruction->On_Task_Started(
                [this](Block_Key first) { Open(Screen_Id::Block, first); });
            return instruction;
        }
        case Screen_Id::Block:
            return std::make_unique<Block_Screen>(experiment_, block, *block_ending_);
        case Screen_Id::Practise_Again_Practice:
        case Screen_Id::Practise_Again_Training: {
            auto again = std::make_unique<Practise_Again_Screen>(
                experiment_, id == Screen_Id::Practise_Again_Practice
                                 ? Practise_Again_Kind::Practice
                                 : Practise_Again_Kind::Training);
            again->On_Practise_Again([this](Block_Key next) { Open(Screen_Id::Block, next); });
            return again;
        }
        case Screen_Id::Lock: {
            auto lock = std::make_unique<Lock_Screen>(experiment_);
            lock->On_Unlocked([this] { Quit(); });
            return lock;
        }
    }
    return nullptr;
}

void App::Open(Screen_Id id, Block_Key block) {
    // This destroys the screen retired by the previous switch, so a handler must not call Open
    // twice before it returns.
    retired_ = std::move(current_);
    current_ = Make_Screen(id, block);
    if (!current_) {
        Quit();
        return;
    }
    // Loading comes after current_ is set and before the view is told, so the view receives a
    // loaded screen.
    current_->Load();
    if (on_screen_changed_) on_screen_changed_(*current_);
}

void App::Quit() {
    // No screen is destroyed here, so the lock screen's handler can still return into it.
    quitting_ = true;
    if (on_quit_) on_quit_();
}

}  // namespace kolt
