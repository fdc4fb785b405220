// The running program as the core sees it: the experiment, the one visible screen, and the
// switching from one screen to the next. The view follows the current screen.
#pragma once

#include <functional>
#include <memory>

#include "model/block_key.h"
#include "model/experiment.h"
#include "model/screen.h"

namespace kolt {

class Block_Ending;

enum class Screen_Id {
    Start,                    // Form2
    Setup,                    // Form3
    Instruction,              // Form1
    Block,                    // one of the nine block screens, named by its Block_Key
    Practise_Again_Practice,  // Form14
    Practise_Again_Training,  // Form16
    Lock,                     // Form4
};

class App {
  public:
    App(Platform& platform, Program_Config config);
    ~App();

    Experiment& Run() { return experiment_; }
    Screen* Current() { return current_.get(); }

    // Closes the current screen and opens the next one. The closed screen stays alive until
    // the next switch, so a handler of it may finish after asking for the switch.
    void Open(Screen_Id id, Block_Key block = Block_Key::Con_Prac);
    // Ends the program.
    void Quit();
    bool Quitting() const { return quitting_; }

    void On_Screen_Changed(std::function<void(Screen&)> handler) {
        on_screen_changed_ = std::move(handler);
    }
    void On_Quit(std::function<void()> handler) { on_quit_ = std::move(handler); }

  private:
    std::unique_ptr<Screen> Make_Screen(Screen_Id id, Block_Key block);

    Experiment experiment_;
    // What follows every block: its records, then the next screen.
    std::unique_ptr<Block_Ending> block_ending_;
    std::unique_ptr<Screen> current_;
    std::unique_ptr<Screen> retired_;
    bool quitting_ = false;
    std::function<void(Screen&)> on_screen_changed_;
    std::function<void()> on_quit_;
};

}  // namespace kolt
